// SPDX-License-Identifier: MIT
// A store of the chain "north" for a test: a vandd in this process over its
// own simulated scales (all in group "shop"), on the test's broker. CHAIN
// adds to its [chain] section (credentials); MAX_BODY, when not 0, bounds
// the jobs it takes.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "mosquitto_broker.h"
#include "store_link.h"

namespace vandd_test {

struct ChainStore {
    ChainStore(const std::string& dir, const std::string& name, uint16_t broker, vandsim::Fleet& fleet,
               const std::string& chain = "", size_t maxBody = 0) {
        const std::string path = dir + "/" + name + ".toml";
        std::string text = ConfigText(dir + "/" + name, fleet.ports(),
                                      "[chain]\nhost = \"127.0.0.1\"\nport = " + std::to_string(broker) +
                                          "\nchain = \"north\"\nstore = \"" + name + "\"\n" + chain);
        if (maxBody != 0)
            text.replace(0, std::string("[service]\n").size(),
                         "[service]\nmax_body = " + std::to_string(maxBody) + "\n");
        std::ofstream(path) << text;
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
