// SPDX-License-Identifier: MIT
// vand-sim --replay: reads a trace log and serves what it recorded, a serial
// (Direct or gateway) session on a pty or a device, a UDP session on a
// socket.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vandsim/replay.h"
#include "vandsim/replay_log.h"
#include "vandsim/server.h"

namespace vandsim {

struct ReplayOptions {
    std::vector<std::string> logPaths;  // read as one log, in order
    double speed = 1.0;
    bool pty = false;
    int deviceFd = -1;  // an open serial device, or -1
    std::string devicePath;
    bool udp = false;
    std::string udpAddress;
    uint16_t udpPort = 0;
    std::string frameLog;
    bool showSecrets = false;
    bool quiet = false;
};

struct ReplayService {
    std::vector<std::unique_ptr<Replay>> replays;
    std::vector<std::unique_ptr<SimServer>> servers;

    // Servers first: they feed the replays until they stop.
    void stop() {
        servers.clear();
        replays.clear();
    }
};

// Reads the log and starts a server for each link it recorded, printing the
// transport lines as the simulator does; 0 once serving, else the status to
// exit with (1: the log or a transport cannot be used).
int startReplay(const ReplayOptions& options, ReplayService& service,
                const std::function<void(const std::string&)>& onFailure);

}  // namespace vandsim
