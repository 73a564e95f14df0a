// SPDX-License-Identifier: MIT
// vandctl's texts under a UTF-8 locale and others, against a simulated scale
// in this process: what the user types is what the scale stores, in its own
// code page and in its own columns; what the scale holds comes back as the
// user's text; a character the scale cannot hold is refused before anything
// is sent.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vandsim/engine.h"
#include "vandsim/fleet.h"
#include "vandsim/seed.h"
#include "vandctl_run.h"

namespace {

constexpr unsigned kScale = 5;
constexpr unsigned kPluFile = 1;

// PLU record 4 named by name (n characters) at price 001500, as typed.
std::string PluLine(const std::string& name, size_t n) {
    return "S 05 000004 1 1 " + name + std::string(24 - n, ' ') + " 001500 05 00000211 0 1 0 0";
}

const std::string kUtf8Name = "CAF\xC3\x89 CR\xC3\x88ME";  // "CAFÉ CRÈME"
const std::string kCp1252Name = "CAF\xC9 CR\xC8ME";

// What the scale holds for it: the name in the scale's code page (850: É
// 0x90, È 0xD4), every field in its own place.
vandsim::Bytes StoredRecord() {
    vandsim::Engine scale({kScale});
    std::string error;
    EXPECT_TRUE(vandsim::storeSeedLine(scale, kPluFile, PluLine("CAF\x90 CR\xD4ME", 10), error)) << error;
    return scale.record(kScale, kPluFile, 4);
}

class OneScale : public ::testing::Test {
protected:
    void SetUp() override {
        config.scales = {kScale};
        fleet = std::make_unique<vandsim::Fleet>(config);
        address = "127.0.0.1:" + std::to_string(fleet->start("127.0.0.1")[0]);
    }
    void TearDown() override { fleet->stop(); }
    vandsim::Engine& engine() { return fleet->engine(0); }
    std::vector<std::string> Link(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--udp", address, "--timeout", "1000", "--retries", "0"});
        return args;
    }
    vandsim::FleetConfig config;
    std::unique_ptr<vandsim::Fleet> fleet;
    std::string address;
};

TEST_F(OneScale, Utf8InIsStoredInTheScalesCodePageAndComesBackAsUtf8) {
    const std::string utf8 = PluLine(kUtf8Name, 10);
    CtlRun r = Vandctl("C.UTF-8", Link({"plw", "S", "5", "4", "4", utf8}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(engine().record(kScale, kPluFile, 4), StoredRecord());

    // Standard output in the locale's text; JSON in UTF-8 with the name one field.
    r = Vandctl("C.UTF-8", Link({"plr", "S", "5", "4", "4"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, utf8 + "\r\n");
    r = Vandctl("C.UTF-8", Link({"--json", "plr", "S", "5", "4", "4"}));
    EXPECT_NE(r.out.find("\"lines\":[\"" + utf8 + "\"]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"flag_bits45\":1,\"name\":\"" + kUtf8Name + "\",\"price\":1500,"), std::string::npos) << r.out;

    // Under a locale that is not UTF-8 the bytes are the scale's; JSON is UTF-8 still.
    r = Vandctl("C", Link({"plr", "S", "5", "4", "4"}));
    EXPECT_EQ(r.out, PluLine(kCp1252Name, 10) + "\r\n");
    r = Vandctl("C", Link({"--json", "plr", "S", "5", "4", "4"}));
    EXPECT_NE(r.out.find("\"" + kUtf8Name + "\""), std::string::npos) << r.out;
}

TEST_F(OneScale, ACharacterTheScaleCannotHoldIsRefusedWithItsLineAndColumn) {
    const std::string dir = Scratch("text-refused");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"L with stroke", {"plw", "S", "5", "4", "4", PluLine("CAF\xC3\x89 \xC5\x81ODZ", 9)},
         "plw buffer: line 1, column 22: '\xC5\x81' (U+0141) is not in the scales' code page (Windows-1252)"},
        {"CJK, second line of a file", {"plw", "S", "5", "3", "4", "@" + dir + "/two.txt"},
         "(" + dir + "/two.txt): line 2, column 19: '\xE4\xB8\xAD' (U+4E2D)"},
        {"Windows-1252 bytes given as UTF-8", {"plw", "S", "5", "4", "4", PluLine(kCp1252Name, 10)},
         "line 1, column 20: the byte 0xC9 is not UTF-8"},
        {"after a command that would run",
         {"bloq", "S", "5", "--", "caw", "S", "5", "7", "7", "S 05 07 \xE2\x82\xAC\xC5\x81"},
         "caw buffer: line 1, column 10: '\xC5\x81'"},
    };
    std::ofstream(dir + "/two.txt", std::ios::binary)
        << "S 05 000003 0 0 PEARS                    000995 01 00000205 1 0 0 0\r\n"
        << PluLine("AB\xE4\xB8\xAD", 3) << "\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CtlRun r = Vandctl("C.UTF-8", Link(c.args));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(engine().counters().requests, 0u) << "a refused text sent something";
}

TEST_F(OneScale, RawKeepsTheBytes) {
    // Windows-1252 bytes, which a UTF-8 locale refuses, go as they are.
    const std::string cp1252 = PluLine(kCp1252Name, 10);
    CtlRun r = Vandctl("C.UTF-8", Link({"--raw", "plw", "S", "5", "4", "4", cp1252}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(engine().record(kScale, kPluFile, 4), StoredRecord());
    r = Vandctl("C.UTF-8", Link({"--raw", "plr", "S", "5", "4", "4"}));
    EXPECT_EQ(r.out, cp1252 + "\r\n");
    // In JSON each byte as the code point of its value.
    r = Vandctl("C.UTF-8", Link({"--raw", "--json", "plr", "S", "5", "4", "4"}));
    EXPECT_NE(r.out.find("\"CAF\\u00c9 CR\\u00c8ME\""), std::string::npos) << r.out;
    // Under a locale that is not UTF-8 the same bytes pass without --raw.
    r = Vandctl("C", Link({"plw", "S", "5", "4", "4", cp1252}));
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(OneScale, PushAndPullFilesInTheLocalesText) {
    const std::string dir = Scratch("text-fleet");
    // As a Windows editor saves UTF-8: with the byte order mark.
    std::ofstream(dir + "/prices.txt", std::ios::binary) << "\xEF\xBB\xBF" << PluLine(kUtf8Name, 10) << "\r\n";
    std::ofstream(dir + "/bad.txt", std::ios::binary) << PluLine("\xC5\x81ODZ", 4) << "\r\n";
    CtlRun r = Vandctl("C.UTF-8", {"push", "--udp", address, "--file", dir + "/bad.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(dir + "/bad.txt: line 1, column 17: '\xC5\x81' (U+0141)"), std::string::npos) << r.err;
    EXPECT_EQ(engine().counters().requests, 0u);

    r = Vandctl("C.UTF-8", {"push", "--udp", address, "--file", dir + "/prices.txt"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(engine().record(kScale, kPluFile, 4), StoredRecord());

    const std::string file = "/127.0.0.1_" + address.substr(address.find(':') + 1) + ".txt";
    r = Vandctl("C.UTF-8",
                {"pull", "--udp", address, "--scale", "5", "--first", "4", "--last", "4", "--out", dir + "/utf8"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(FileText(dir + "/utf8" + file), PluLine(kUtf8Name, 10) + "\r\n");
    r = Vandctl("C.UTF-8", {"pull", "--raw", "--udp", address, "--scale", "5", "--first", "4", "--last", "4", "--out",
                            dir + "/raw"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(FileText(dir + "/raw" + file), PluLine(kCp1252Name, 10) + "\r\n");
}

}  // namespace
