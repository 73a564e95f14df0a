// SPDX-License-Identifier: MIT
#include "replay_service.h"

#include <cstdio>
#include <exception>

namespace vandsim {
namespace {

int refuse(const std::string& what) {
    std::fprintf(stderr, "vand-sim: %s\n", what.c_str());
    return 1;
}

}  // namespace

// Checks the log against the options first, so a mismatch is refused before a server exists. It
// then creates one Replay per link and starts the servers on it.
int startReplay(const ReplayOptions& o, ReplayService& service,
                const std::function<void(const std::string&)>& onFailure) {
    ReplayScript script;
    std::string error;
    if (!loadReplayScript(o.logPaths, script, error)) return refuse(error);
    // Messages name the log by its last file, the current one of a rotated log.
    const std::string logName = o.logPaths.empty() ? std::string() : o.logPaths.back();
    // The notes say what was left out of the script; they do not stop the replay.
    if (!o.quiet)
        for (const std::string& note : script.notes) std::fprintf(stderr, "vand-sim: %s: %s\n", logName.c_str(), note.c_str());
    bool serial = false, gateway = false, udp = false;
    for (const ReplayStep& step : script.steps) {
        serial = serial || step.link == ReplayLink::Serial;
        gateway = gateway || step.link == ReplayLink::Gateway;
        udp = udp || step.link == ReplayLink::Udp;
    }
    if (!serial && !gateway && !udp)
        return refuse(logName + ": no exchange with its bytes in the log (the library logs them with setdebug 1 1 1 1)");
    // Both kinds of session would need the same serial transport, and only one Replay is made for
    // it below.
    if (serial && gateway)
        return refuse(logName + ": the log holds Direct and gateway sessions of a serial line; replay one at a time");
    const bool serialGiven = o.pty || o.deviceFd >= 0;
    if (serialGiven && !serial && !gateway) return refuse(logName + ": the log holds no serial session");
    if (o.udp && !udp) return refuse(logName + ": the log holds no UDP session");

    try {
        // The reference stays valid when the vector grows, because the vector holds pointers and
        // the Replay itself does not move.
        auto add = [&](ReplayLink link) -> Replay& {
            service.replays.push_back(std::make_unique<Replay>(script, link, o.speed));
            Replay& replay = *service.replays.back();
            // The stream and the secrets setting are in place before a server can pass the first
            // request on.
            replay.setReportStream(stderr);
            replay.showSecretsInFile(o.showSecrets);
            if (!o.quiet)
                std::fprintf(stderr, "vand-sim: replaying %zu %s exchanges of %s at speed %g\n", replay.steps(),
                             replayLinkName(link), logName.c_str(), o.speed);
            return replay;
        };
        auto serve = [&](Replay& replay) -> SimServer& {
            service.servers.push_back(std::make_unique<SimServer>(replay));
            SimServer& server = *service.servers.back();
            server.setOnFailure(onFailure);
            if (!o.quiet) server.setEcho(stderr);
            return server;
        };
        if (serial || gateway) {
            // The check above has ruled out both being true, so this picks the one that the log
            // holds.
            Replay& replay = add(serial ? ReplayLink::Serial : ReplayLink::Gateway);
            if (!o.frameLog.empty() && !replay.openFrameLog(o.frameLog, error)) return refuse(error);
            // A pty is the default when no device is given. With both a pty and a device, the two
            // servers share one Replay, so a step used through one is gone for the other.
            if (o.pty || o.deviceFd < 0) {
                std::printf("pty: %s\n", serve(replay).startPty().c_str());
                // Output to a pipe is buffered, so without the flush a waiting program would not
                // see the path while the server runs.
                std::fflush(stdout);
            }
            if (o.deviceFd >= 0) {
                serve(replay).startFd(o.deviceFd);
                std::printf("device: %s\n", o.devicePath.c_str());
                std::fflush(stdout);
            }
        }
        // A recorded UDP session is served even if it was not asked for, then on the loopback
        // address with port 0, which lets the system choose a free port. The line printed below
        // shows the port that startUdp returned.
        if (udp) {
            Replay& replay = add(ReplayLink::Udp);
            // A log of both links keeps the serial requests in the frame log named.
            const std::string frames = o.frameLog.empty() || !(serial || gateway) ? o.frameLog : o.frameLog + ".udp";
            if (!frames.empty() && !replay.openFrameLog(frames, error)) return refuse(error);
            const std::string address = o.udp ? o.udpAddress : "127.0.0.1";
            const uint16_t port = serve(replay).startUdp(address, o.udp ? o.udpPort : 0);
            std::printf("udp: %s:%u\n", address.c_str(), port);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        // A server may already be running when a later transport fails, so all are stopped before
        // the error status is returned.
        service.stop();
        return refuse(e.what());
    }
    return 0;
}

}  // namespace vandsim
