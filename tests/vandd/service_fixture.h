// SPDX-License-Identifier: MIT
// The service in this process against simulated scales in this process: a
// configuration written as a user writes it, a fresh data folder per test,
// and the scales' own records to hold the service's word against.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config.h"
#include "daemon.h"
#include "vandsim/engine.h"
#include "vandsim/fleet.h"
#include "vandsim/seed.h"

namespace vandd_test {

constexpr unsigned kScale = 1;
constexpr unsigned kPluFile = 1;

inline std::string PluLine(unsigned scale, unsigned record, unsigned price) {
    char name[32], line[128];
    std::snprintf(name, sizeof name, "ITEM %u", record);
    std::snprintf(line, sizeof line, "S %02u %06u 0 0 %-24s %06u 01 00000205 1 0 0 0", scale, record, name, price);
    return line;
}

inline std::string Scratch(const std::string& name) {
    const std::string dir = std::string(VANDD_SCRATCH) + "/" + name;
    (void)std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    return dir;
}

// Waits for what the service does on its own threads; false after a
// minute, which no test comes near.
inline bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 6000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// The configuration text for scales "s0", "s1", ... on the ports, all in
// group "shop".
inline std::string ConfigText(const std::string& dataDir, const std::vector<uint16_t>& ports,
                              const std::string& extra = "") {
    std::string text = "[service]\ndata_dir = \"" + dataDir +
                       "\"\n[jobs]\nretry_min = 1\nretry_max = 1\ntimeout_ms = 200\nretries = 0\n"
                       "[status]\nprobe_interval = 1\n[hot_folder]\nrescan = 1\nmax_file_size = 4000\n" + extra;
    for (size_t i = 0; i < ports.size(); ++i)
        text += "[[scale]]\nname = \"s" + std::to_string(i) + "\"\nlink = \"udp://127.0.0.1:" +
                std::to_string(ports[i]) + "\"\nnumber = " + std::to_string(kScale) + "\ngroups = [\"shop\"]\n";
    return text;
}

class Service : public ::testing::Test {
protected:
    void TearDown() override {
        if (daemon) daemon->stop();
        daemon.reset();
    }
    // Starts the service on the ports.
    void Start(const std::string& name, const std::vector<uint16_t>& ports, const std::string& extra = "",
               const std::string& password = "") {
        dir = Scratch(name);
        const std::string path = dir + "/vandd.toml";
        FILE* f = std::fopen(path.c_str(), "w");
        const std::string text = ConfigText(dir + "/data", ports, extra);
        std::fputs(text.c_str(), f);
        std::fclose(f);
        std::string error;
        ASSERT_TRUE(vandd::LoadConfig(path, config, error)) << error;
        daemon = std::make_unique<vandd::Daemon>(config, password);
        daemon->start();
    }
    int64_t Submit(vandd::JobRequest r) {
        if (r.targets.empty()) r.targets = {"shop"};
        const vandd::Outcome<int64_t> o = daemon->submit(r);
        EXPECT_TRUE(o) << o.failure.code << ": " << o.failure.message;
        return o ? *o.value : -1;
    }
    vandd::JobView Finished(int64_t id) {
        EXPECT_TRUE(WaitFor([&] { return !daemon->job(id)->ended.empty(); })) << "job " << id << " did not end";
        return *daemon->job(id);
    }
    static const vandd::TargetView& Of(const vandd::JobView& j, const std::string& scale) {
        for (const vandd::TargetView& t : j.scales)
            if (t.scale == scale) return t;
        throw std::runtime_error("no target " + scale);
    }
public:
    // What the line stores, as the simulated scale holds it.
    static vandsim::Bytes Stored(const std::string& line) {
        vandsim::Engine e({kScale});
        std::string error;
        EXPECT_TRUE(vandsim::storeSeedLine(e, kPluFile, line, error)) << error;
        return e.record(kScale, kPluFile, static_cast<unsigned>(std::stoul(line.substr(5, 6))));
    }

protected:
    std::string dir;
    vandd::Config config;
    std::unique_ptr<vandd::Daemon> daemon;
};

}  // namespace vandd_test
