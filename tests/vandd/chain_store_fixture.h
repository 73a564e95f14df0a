// SPDX-License-Identifier: MIT
// A store of the chain "north" for a test: a vandd in this process over its
// own simulated scales (all in group "shop"), on the test's broker.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "mosquitto_broker.h"
#include "store_link.h"

namespace vandd_test {

struct ChainStore {
    ChainStore(const std::string& dir, const std::string& name, uint16_t broker, vandsim::Fleet& fleet) {
        const std::string path = dir + "/" + name + ".toml";
        std::ofstream(path) << ConfigText(dir + "/" + name, fleet.ports(),
                                          "[chain]\nhost = \"127.0.0.1\"\nport = " + std::to_string(broker) +
                                              "\nchain = \"north\"\nstore = \"" + name + "\"\n");
        std::string error;
        EXPECT_TRUE(vandd::LoadConfig(path, config, error)) << error;
        daemon = std::make_unique<vandd::Daemon>(config, "");
        daemon->start();
        link = std::make_unique<vandd::chain::StoreLink>(*daemon);
        link->start();
        EXPECT_TRUE(WaitFor([&] { return link->subscribed(); })) << name << " did not subscribe";
    }
    ~ChainStore() {
        link->stop();
        daemon->stop();
    }
    vandd::Config config;
    std::unique_ptr<vandd::Daemon> daemon;
    std::unique_ptr<vandd::chain::StoreLink> link;
};

inline std::unique_ptr<vandsim::Fleet> ChainScales(unsigned count) {
    vandsim::FleetConfig fc;
    fc.count = count;
    fc.scales = {kScale};
    auto fleet = std::make_unique<vandsim::Fleet>(fc);
    fleet->start("127.0.0.1");
    return fleet;
}

}  // namespace vandd_test
