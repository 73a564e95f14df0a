// SPDX-License-Identifier: MIT
// The simulated scale on a line: a thread that waits on one transport (a pty
// it creates, a serial device, or a UDP socket), feeds the engine what
// arrives and sends the engine's replies, each after its delay. Built on a
// GatewayBox instead, it serves the box on a pty or a serial device:
//
//     vandsim::Engine engine{{5}};
//     vandsim::GatewayBox box{engine};         // scale 5 on line 1
//     vandsim::SimServer server{box};
//     std::string pty = server.startPty();
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "vandsim/engine.h"
#include "vandsim/gateway_box.h"
#include "vandsim/reply_source.h"

namespace vandsim {

class SimServer {
public:
    // The engine is shared, not owned: several servers may serve one engine.
    explicit SimServer(Engine& engine);
    // Serves a gateway box (shared, not owned) instead of the Direct scales:
    // serial transports only, startUdp() throws.
    explicit SimServer(GatewayBox& box);
    // Serves another source of replies (a replayed log; shared, not owned):
    // UDP only when the source serves it, a serial line otherwise.
    explicit SimServer(ReplySource& source);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Each start runs the loop on a new thread and throws std::runtime_error
    // when the transport cannot be set up. One start per server object.

    // Creates a pty pair in raw mode and serves its master side; returns the
    // slave's path, which the library opens as its serial port.
    std::string startPty();
    // Serves an open serial device (switched to non-blocking); the descriptor
    // stays the caller's and is not closed.
    void startFd(int fd);
    // Serves UDP on address:port (port 0: a free one); returns the port. A
    // second socket on another port sends the replies that a fault sends from
    // elsewhere.
    uint16_t startUdp(const std::string& address, uint16_t port);

    // Ends the loop and closes what the server opened; replies still waiting
    // for their delay are dropped. Safe to call twice; not from the callback.
    void stop();
    bool running() const { return running_; }

    // The engine served (through the box for a gateway server); not for a
    // server of another source, which has none.
    Engine& engine() { return *engine_; }
    // The engine's frame log, the box's for a gateway server, or the source's.
    std::vector<std::string> frameLog() const {
        return source_ != nullptr ? source_->frameLog() : box_ != nullptr ? box_->frameLog() : engine_->frameLog();
    }
    const std::string& slavePath() const { return slavePath_; }
    uint16_t port() const { return port_; }
    uint16_t otherPort() const { return otherPort_; }

    // Why the loop ended by itself (a read error on the device), or empty.
    std::string failure() const;
    // Called on the server thread when the loop ends by itself.
    void setOnFailure(std::function<void(const std::string&)> callback) { onFailure_ = std::move(callback); }
    // Writes "<- hex" for the bytes received and "-> hex" for each reply sent;
    // a gateway server writes "<- " with each frame log line and "-> " with
    // each reply as text.
    void setEcho(std::FILE* out) { echo_ = out; }

private:
    void begin();
    void run();
    void fail(const std::string& why);
    void closeAll();

    Engine* engine_ = nullptr;
    GatewayBox* box_ = nullptr;
    ReplySource* source_ = nullptr;
    int serial_ = -1;  // pty master or the caller's device
    bool ownsSerial_ = false;
    int slave_ = -1;  // kept open so that the master never sees a hang-up
    int udp_ = -1;
    int udpOther_ = -1;
    int wake_[2] = {-1, -1};
    std::string slavePath_;
    uint16_t port_ = 0;
    uint16_t otherPort_ = 0;
    std::thread thread_;
    std::atomic<bool> running_{false};
    mutable std::mutex lock_;
    std::string failure_;
    std::function<void(const std::string&)> onFailure_;
    std::FILE* echo_ = nullptr;
};

}  // namespace vandsim
