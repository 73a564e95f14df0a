// SPDX-License-Identifier: MIT
// The service the API tests run against: the real Daemon, configured from
// a TOML file as vandd is, over simulated scales in this process, with a
// scale password planted where the daemon reads it.
#pragma once

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "config.h"
#include "daemon.h"
#include "http_fixture.h"
#include "vandsim/fleet.h"

class HttpBackend {
public:
    static constexpr unsigned kScales = 3;
    static constexpr unsigned kNumber = 5;

    explicit HttpBackend(unsigned lines = 20, uint32_t replyDelayMs = 0) : lines_(lines), delay_(replyDelayMs) {}
    ~HttpBackend() {
        if (daemon_) daemon_->stop();
        daemon_.reset();
        if (fleet_) fleet_->stop();
    }

    bool Start(std::string& error) {
        vandsim::FleetConfig fleet;
        fleet.count = kScales;
        fleet.scales = {kNumber};
        fleet.replyDelayMs = delay_;
        fleet_ = std::make_unique<vandsim::Fleet>(fleet);
        const std::vector<uint16_t> ports = fleet_->start("127.0.0.1");
        const std::string path = dir_.path() + "/vandd.toml";
        std::ofstream(dir_.path() + "/scale-password") << password() << "\n";
        std::ofstream toml(path);
        toml << "[service]\ndata_dir = \"" << dir_.path() << "/data\"\npassword_file = \"" << dir_.path()
             << "/scale-password\"\n[jobs]\ntimeout_ms = 500\nretry_min = 1\n";
        for (unsigned k = 0; k < kScales; ++k)
            toml << "[[scale]]\nname = \"" << scaleName(k) << "\"\nlink = \"udp://127.0.0.1:" << ports[k]
                 << "\"\nnumber = " << kNumber << "\nmode = \"S\"\ngroups = [\"" << groupName() << "\"]\n";
        toml.close();
        vandd::Config config;
        std::string password;
        if (!vandd::LoadConfig(path, config, error) || !vandd::LoadPassword(config, password, error)) return false;
        try {
            daemon_ = std::make_unique<vandd::Daemon>(config, password);
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
        daemon_->start();
        return true;
    }

    vandd::Service& service() { return *daemon_; }
    vandsim::Engine& scaleFiles(unsigned k) { return fleet_->engine(k); }
    std::string scaleName(unsigned k) const { return "deli-" + std::to_string(k + 1); }
    std::string groupName() const { return "deli"; }
    size_t targetsOfGroup() const { return kScales; }
    // PLU lines for records 1 to lines, as a shop-wide file: each scale takes
    // them under its own number.
    std::string priceText() const {
        std::string text;
        char line[128];
        for (unsigned r = 1; r <= lines_; ++r) {
            std::snprintf(line, sizeof line, "S %02u %06u 1 1 %-24s %06u 05 %08u 2 1 1 1\r\n", kNumber, r,
                          ("ITEM " + std::to_string(r)).c_str(), 1000 + r, 100 + r);
            text += line;
        }
        return text;
    }
    // Six digits, as the scales take it; not a figure any response has.
    std::string password() const { return "914273"; }

    // Until every job has ended (a job here ends: the scales answer).
    void Settle() {
        for (;;) {
            bool running = false;
            for (const vandd::JobView& job : daemon_->jobs()) running = running || job.ended.empty();
            if (!running) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    TempDir dir_;
    unsigned lines_;
    uint32_t delay_;
    std::unique_ptr<vandsim::Fleet> fleet_;
    std::unique_ptr<vandd::Daemon> daemon_;
};
