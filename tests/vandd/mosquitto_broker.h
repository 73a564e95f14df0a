// SPDX-License-Identifier: MIT
// A real mosquitto broker for a test: on 127.0.0.1 at a free port, with its
// own configuration file in the test's folder, ended by its process id.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "service_fixture.h"
#include "support/free_port.h"

namespace vandd_test {


inline bool Accepts(uint16_t port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

class Broker {
public:
    // extra: more lines of mosquitto.conf (password_file, acl_file, ...).
    // persistent: sessions, their queued messages and retained ones kept in
    // the folder when the broker stops, and found there when it starts again.
    explicit Broker(const std::string& dir, const std::string& extra = "allow_anonymous true\n",
                    bool persistent = false)
        : dir_(dir) {
        port_ = FreePort();
        conf_ = dir + "/mosquitto.conf";
        std::ofstream(conf_) << "listener " << port_ << " 127.0.0.1\n"
                             << (persistent ? "persistence true\npersistence_location " + dir + "/\n"
                                            : std::string("persistence false\n"))
                             << "log_dest file " << dir << "/mosquitto.log\n"
                             // Started by root it would turn into user mosquitto, who cannot write here.
                             << "user " << getpwuid(geteuid())->pw_name << "\n"
                             << extra;
        start();
    }
    ~Broker() { stop(); }
    // Again on the same port, with the same configuration.
    void start() {
        pid_ = fork();
        if (pid_ == 0) {
            execl(MOSQUITTO_PATH, "mosquitto", "-c", conf_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        EXPECT_TRUE(WaitFor([&] { return Accepts(port_); })) << "mosquitto did not start; see " << dir_ << "/mosquitto.log";
    }
    // As an operator stops it: what persists is saved.
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    uint16_t port() const { return port_; }

private:
    std::string dir_, conf_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace vandd_test
