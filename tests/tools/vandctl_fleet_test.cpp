// SPDX-License-Identifier: MIT
// vandctl push and pull as a user runs them, against a fleet of simulated
// UDP scales in this process: what the report says reached each scale is
// what each scale stored.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vandsim/engine.h"
#include "vandsim/faults.h"
#include "vandsim/fleet.h"
#include "vandsim/gateway_box.h"
#include "vandsim/server.h"
#include "vandsim/seed.h"
#include "vandctl_run.h"

namespace {

constexpr unsigned kScale = 5;
constexpr unsigned kPluFile = 1;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The value after "key": in one object of the report; the objects are flat
// but for the arrays and objects they name, so the first match is the one.
long Number(const std::string& object, const std::string& key) {
    const size_t at = object.find("\"" + key + "\":");
    if (at == std::string::npos) return -999;
    return std::strtol(object.c_str() + at + key.size() + 3, nullptr, 10);
}

std::string After(const std::string& object, const std::string& key) {
    const size_t at = object.find("\"" + key + "\":");
    return at == std::string::npos ? "" : object.substr(at + key.size() + 3);
}

std::set<long> Numbers(const std::string& object, const std::string& key) {
    std::set<long> all;
    const std::string rest = After(object, key);
    if (rest.empty() || rest[0] != '[') return {-999};
    const std::string items = rest.substr(1, rest.find(']') - 1);
    std::istringstream in(items);
    for (std::string item; std::getline(in, item, ',');) all.insert(std::stol(item));
    return all;
}

vandsim::FaultRule Rule(const std::string& text) {
    vandsim::FaultRule r;
    std::string error;
    EXPECT_TRUE(vandsim::parseFaultRule(text, r, error)) << error;
    return r;
}

std::string PluLine(unsigned record) {
    char name[32];
    std::snprintf(name, sizeof name, "ITEM %u", record);
    char line[96];
    std::snprintf(line, sizeof line, "S %02u %06u 0 0 %-24s %06u 01 00000205 1 0 0 0", kScale, record, name,
                  100 + record);
    return line;
}

std::string AddressList(const std::vector<uint16_t>& ports) {
    std::string list;
    for (uint16_t p : ports) list += (list.empty() ? "" : ",") + std::string("127.0.0.1:") + std::to_string(p);
    return list;
}

// text in the SCALE column of a run whose addresses are all dotted.
std::string Padded(const std::string& text) { return text + std::string(text.size() < 22 ? 22 - text.size() : 0, ' '); }

TEST(VandctlPush, EveryScaleGetsWhatTheReportSays) {
    constexpr unsigned kScales = 16, kSilent = 3, kRefusing = 7, kRefusesThird = 11;
    constexpr unsigned kLines = 6, kFirstRecord = 201;
    vandsim::FleetConfig config;
    config.count = kScales;
    config.scales = {kScale};
    config.instanceFaults = {{kSilent, Rule("silence")},
                             {kRefusing, Rule("nack")},
                             // A datagram refused is sent again; four refusals in a row
                             // refuse the record, the third line of the text.
                             {kRefusesThird, Rule("nack@3-6")}};
    vandsim::Fleet fleet(config);
    const std::vector<uint16_t> ports = fleet.start("127.0.0.1");

    const std::string dir = Scratch("push");
    std::string text;
    for (unsigned i = 0; i < kLines; ++i) text += PluLine(kFirstRecord + i) + "\r\n";
    std::ofstream(dir + "/prices.txt", std::ios::binary) << text;

    const CtlRun r = Vandctl({"push", "--udp", AddressList(ports), "--file", dir + "/prices.txt", "--timeout", "100",
                           "--retries", "0", "--json"});
    fleet.stop();
    EXPECT_EQ(r.status, 6) << r.out;  // some scales succeeded, others not
    const std::vector<std::string> objects = Lines(r.out);
    ASSERT_EQ(objects.size(), kScales + 1) << r.out;

    // What a line stores, and what a record never written holds.
    vandsim::Engine expected({kScale}), blank({kScale});
    std::string error;
    for (unsigned i = 0; i < kLines; ++i)
        ASSERT_TRUE(vandsim::storeSeedLine(expected, kPluFile, PluLine(kFirstRecord + i), error)) << error;

    for (unsigned k = 0; k < kScales; ++k) {
        SCOPED_TRACE("scale " + std::to_string(k) + ": " + objects[k]);
        const std::string& o = objects[k];
        EXPECT_EQ(Number(o, "port"), ports[k]);
        std::set<long> sent;
        long code = 0, stop = 0;
        if (k == kSilent) {
            code = 3, stop = 1;
        } else if (k == kRefusing) {
            code = 8, stop = 1;
        } else if (k == kRefusesThird) {
            code = 8, stop = 3, sent = {1, 2};
        } else {
            for (long i = 1; i <= long(kLines); ++i) sent.insert(i);
        }
        EXPECT_EQ(Number(o, "code"), code);
        EXPECT_EQ(Numbers(o, "sent_lines"), sent);
        EXPECT_EQ(Number(o, "sent"), long(sent.size()));
        EXPECT_EQ(Number(o, "failed"), stop != 0 ? 1 : 0);
        // Sent without a reply, or refused by the scale: unconfirmed, never
        // counted as refused by the library.
        EXPECT_EQ(Number(o, "unconfirmed"), stop != 0 ? 1 : 0);
        EXPECT_EQ(Number(o, "refused"), 0);
        EXPECT_EQ(Number(o, "not_tried"), stop != 0 ? long(kLines) - stop : 0);
        if (stop != 0) {
            const std::string stopped = After(o, "stopped");
            EXPECT_EQ(Number(stopped, "line"), stop);
            EXPECT_EQ(Number(stopped, "code"), code);
            EXPECT_NE(stopped.find("\"outcome\":\"unconfirmed\""), std::string::npos);
        } else {
            EXPECT_EQ(After(o, "stopped"), "null}");
        }
        // The scale's own word: a record is there exactly when its line was sent.
        for (unsigned i = 0; i < kLines; ++i) {
            const unsigned record = kFirstRecord + i;
            const vandsim::Engine& want = sent.count(i + 1) ? expected : blank;
            EXPECT_EQ(fleet.engine(k).record(kScale, kPluFile, record), want.record(kScale, kPluFile, record))
                << "record " << record;
        }
    }
    const std::string& summary = objects[kScales];
    EXPECT_EQ(Number(summary, "scales"), long(kScales)) << summary;
    EXPECT_EQ(Number(summary, "succeeded"), long(kScales - 3)) << summary;
    EXPECT_EQ(Number(summary, "failed"), 3) << summary;
}

TEST(VandctlPull, EachScaleItsFileWrittenWhole) {
    constexpr unsigned kScales = 3, kSilent = 2;
    const std::vector<std::string> seeded = {PluLine(1), PluLine(2), PluLine(3)};
    vandsim::FleetConfig config;
    config.count = kScales;
    config.scales = {kScale};
    for (const std::string& line : seeded) config.seedLines.push_back({kPluFile, line});
    config.instanceFaults = {{kSilent, Rule("silence")}};
    vandsim::Fleet fleet(config);
    const std::vector<uint16_t> ports = fleet.start("127.0.0.1");

    const std::string out = Scratch("pull") + "/read";
    auto fileOf = [&](unsigned k) { return out + "/127.0.0.1_" + std::to_string(ports[k]) + ".txt"; };
    // A file from an earlier pull: a read that fails leaves it as it was.
    Scratch("pull/read");
    std::ofstream(fileOf(kSilent)) << "earlier\n";

    const CtlRun r = Vandctl({"pull", "--udp", AddressList(ports), "--op", "plr", "--scale", std::to_string(kScale),
                           "--first", "1", "--last", "3", "--out", out, "--timeout", "100", "--retries", "0",
                           "--json"});
    fleet.stop();
    EXPECT_EQ(r.status, 6) << r.out;  // some scales succeeded, others not
    const std::vector<std::string> objects = Lines(r.out);
    ASSERT_EQ(objects.size(), kScales + 1) << r.out;
    std::string want;
    for (const std::string& line : seeded) want += line + "\r\n";
    for (unsigned k = 0; k < kScales; ++k) {
        SCOPED_TRACE(objects[k]);
        EXPECT_EQ(Number(objects[k], "port"), ports[k]);
        if (k == kSilent) {
            EXPECT_EQ(Number(objects[k], "code"), 3);
            EXPECT_EQ(After(objects[k], "file"), "null}");
            EXPECT_EQ(FileText(fileOf(k)), "earlier\n");
        } else {
            EXPECT_EQ(Number(objects[k], "code"), 0);
            EXPECT_EQ(Number(objects[k], "records"), 3);
            EXPECT_EQ(FileText(fileOf(k)), want);
        }
        struct stat st {};
        EXPECT_NE(stat((fileOf(k) + ".new").c_str(), &st), 0) << "the file written first is left";
    }
    EXPECT_EQ(Number(objects[kScales], "succeeded"), 2);
}

// What stands at a scale's file decides how it is written: a regular file is
// replaced and keeps its mode, anything else is left as it is and the scale
// fails with the reason.
TEST(VandctlPull, ReplacesOnlyARegularFileAndKeepsItsMode) {
    vandsim::FleetConfig config;
    config.count = 3;
    config.scales = {kScale};
    config.seedLines.push_back({kPluFile, PluLine(1)});
    vandsim::Fleet fleet(config);
    const std::vector<uint16_t> ports = fleet.start("127.0.0.1");

    const std::string out = Scratch("pull_targets");
    auto fileOf = [&](unsigned k) { return out + "/127.0.0.1_" + std::to_string(ports[k]) + ".txt"; };
    std::ofstream(fileOf(0)) << "earlier\n";
    ASSERT_EQ(chmod(fileOf(0).c_str(), 0640), 0);
    ASSERT_EQ(mkdir(fileOf(1).c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(fileOf(2).c_str(), 0644), 0);

    const CtlRun r = Vandctl({"pull", "--udp", AddressList(ports), "--op", "plr", "--scale", std::to_string(kScale),
                              "--first", "1", "--last", "1", "--out", out, "--json"});
    fleet.stop();
    EXPECT_EQ(r.status, 6) << r.out;  // some scales succeeded, others not
    const std::vector<std::string> objects = Lines(r.out);
    ASSERT_EQ(objects.size(), 4u) << r.out;
    struct stat st {};
    EXPECT_EQ(FileText(fileOf(0)), PluLine(1) + "\r\n");
    ASSERT_EQ(stat(fileOf(0).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    for (unsigned k : {1u, 2u}) {
        SCOPED_TRACE(objects[k]);
        EXPECT_NE(objects[k].find("\"ok\":false"), std::string::npos);
        EXPECT_NE(objects[k].find("is not a regular file"), std::string::npos);
        ASSERT_EQ(stat(fileOf(k).c_str(), &st), 0);
        EXPECT_TRUE(k == 1 ? S_ISDIR(st.st_mode) : S_ISFIFO(st.st_mode));
        EXPECT_NE(stat((fileOf(k) + ".new").c_str(), &st), 0) << "nothing is left beside it";
    }
}

// The options that shape a run: each a row of what it prints and what
// reaches the scales (the second scale is silent in the runs that fail).
TEST(VandctlPush, OptionsOfARun) {
    vandsim::FleetConfig config;
    config.count = 2;
    config.scales = {kScale};
    config.instanceFaults = {{1, Rule("silence")}};
    vandsim::Fleet fleet(config);
    const std::vector<uint16_t> ports = fleet.start("127.0.0.1");
    const std::string good = "127.0.0.1:" + std::to_string(ports[0]);
    const std::string dir = Scratch("options");
    const std::string file = dir + "/prices.txt";
    // Lines 1, 2 and 4 are for scale 5 within 1..300; 3 is another scale's, 5 past the range.
    std::string other = PluLine(7);
    other[3] = '6';
    std::ofstream(file, std::ios::binary) << PluLine(1) << "\r\n"
                                          << PluLine(2) << "\r\n"
                                          << other << "\r\n"
                                          << PluLine(3) << "\r\n"
                                          << PluLine(400) << "\r\n";
    const std::vector<std::string> push = {"push", "--file", file, "--last", "300", "--timeout", "100",
                                           "--retries", "0"};
    auto with = [&](std::vector<std::string> extra, const std::string& scales) {
        std::vector<std::string> args = push;
        args.push_back("--udp");
        args.push_back(scales);
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const std::string both = good + ",127.0.0.1:" + std::to_string(ports[1]);

    // Nothing is sent for a dry run: each scale and the file's lines it would get.
    CtlRun r = Vandctl(with({"--dry-run"}, both));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"SCALE                 WOULD SEND",
                                                      Padded(good) + "3 of 5 lines: 1-2,4",
                                                      Padded("127.0.0.1:" + std::to_string(ports[1])) +
                                                          "3 of 5 lines: 1-2,4"}));
    EXPECT_EQ(fleet.engine(0).counters().requests + fleet.engine(1).counters().requests, 0u);

    // Quiet: nothing when every scale succeeded, the failed scale's row alone otherwise.
    r = Vandctl(with({"-q"}, good));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    r = Vandctl(with({"--quiet"}, both));
    EXPECT_EQ(r.status, 6) << "one scale of two succeeded";
    ASSERT_EQ(Lines(r.out).size(), 2u) << r.out;
    EXPECT_EQ(Lines(r.out)[1].rfind("127.0.0.1:" + std::to_string(ports[1]) + " ", 0), 0u) << r.out;

    // Every scale's trace in one file, each line led by its address.
    const std::string trace = dir + "/trace.txt";
    r = Vandctl(with({"--trace", trace}, both));
    EXPECT_EQ(r.status, 6);
    std::set<std::string> sources;
    for (const std::string& line : Lines(FileText(trace))) sources.insert(line.substr(0, line.find(' ')));
    EXPECT_EQ(sources, (std::set<std::string>{good, "127.0.0.1:" + std::to_string(ports[1])}));
    fleet.stop();
}

// A long host name widens the SCALE column: every row's counts stay under
// their heading.
TEST(VandctlPush, ALongHostNameKeepsTheColumns) {
    const std::string dir = Scratch("wide");
    std::ofstream(dir + "/prices.txt", std::ios::binary) << PluLine(1) << "\r\n";
    const std::string name = "a-scale-at-the-far-end-of-the-shop-floor.invalid";
    const CtlRun r = Vandctl({"push", "--udp", name + ",127.0.0.1:9", "--file", dir + "/prices.txt"});
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 3u) << r.out;
    const size_t sentEnd = lines[0].find("SENT") + 4;
    for (size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(lines[i].find_first_of(' ', lines[i].find_first_not_of(' ', lines[i].find(' '))), sentEnd);
    }
}

// Ctrl-C: the scales not begun are not, the report says so for each, and
// the exit status is 130.
TEST(VandctlPull, InterruptedRunReportsEachScale) {
    constexpr unsigned kScales = 20;
    vandsim::FleetConfig config;
    config.count = kScales;
    config.scales = {kScale};
    for (unsigned k = 0; k < kScales; ++k) config.instanceFaults.push_back({k, Rule("silence")});
    vandsim::Fleet fleet(config);
    const std::vector<uint16_t> ports = fleet.start("127.0.0.1");
    const std::string dir = Scratch("interrupted");
    const std::string trace = dir + "/trace.txt";
    // The interrupt comes once the first scale is under way (its trace has
    // begun); one scale at a time, each a second, leaves most not begun.
    const std::string command = Quoted(VANDCTL_PATH) + " pull --jobs 1 --timeout 1000 --retries 0 --json --udp " +
                                AddressList(ports) + " --scale 5 --first 1 --last 1 --out " + Quoted(dir + "/read") +
                                " --trace " + Quoted(trace) + " > " + Quoted(dir + "/out") + " 2>/dev/null & p=$!; " +
                                "while [ ! -s " + Quoted(trace) + " ]; do sleep 0.05; done; kill -INT $p; wait $p; " +
                                "echo $? > " + Quoted(dir + "/status");
    ASSERT_EQ(std::system(("sh -c " + Quoted(command)).c_str()), 0);
    fleet.stop();
    EXPECT_EQ(FileText(dir + "/status"), "130\n");
    const std::vector<std::string> objects = Lines(FileText(dir + "/out"));
    ASSERT_EQ(objects.size(), kScales + 1);
    size_t notBegun = 0;
    for (unsigned k = 0; k < kScales; ++k) {
        EXPECT_EQ(Number(objects[k], "port"), ports[k]);
        if (objects[k].find("interrupted before it began") != std::string::npos) ++notBegun;
    }
    EXPECT_GT(notBegun, 0u);
    EXPECT_EQ(Number(objects[kScales], "succeeded"), 0);
}

// Scales on serial lines, Direct and through a gateway box: each scale of a
// line gets the file's lines for its own number, and is read back by pull.
TEST(VandctlPush, ScalesOnSerialLines) {
    vandsim::Engine direct{{1, 2}}, boxed{{3, 4}};
    vandsim::SimServer line{direct};
    vandsim::GatewayBox box{boxed};
    vandsim::SimServer boxLine{box};
    const std::string directPty = line.startPty(), boxPty = boxLine.startPty();
    const std::string dir = Scratch("serial");
    std::string text;
    std::vector<std::string> lines;
    for (unsigned scale = 1; scale <= 4; ++scale) {
        lines.push_back(PluLine(10 + scale).replace(2, 2, "0" + std::to_string(scale)));
        text += lines.back() + "\r\n";
    }
    std::ofstream(dir + "/prices.txt", std::ios::binary) << text;

    CtlRun r = Vandctl({"push", "--serial", directPty + ":1,2", "--gateway", boxPty + ":3,4", "--file",
                        dir + "/prices.txt", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(Lines(r.out).size(), 5u) << r.out;
    EXPECT_NE(Lines(r.out)[3].find(boxPty + "#3"), std::string::npos) << r.out;
    EXPECT_NE(Lines(r.out)[3].find("1 of 4 lines: 3"), std::string::npos) << r.out;

    r = Vandctl({"push", "--serial", directPty + ":1,2", "--gateway", boxPty + ":3,4", "--file",
                 dir + "/prices.txt", "--json", "--timeout", "1000", "--retries", "1"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> objects = Lines(r.out);
    ASSERT_EQ(objects.size(), 5u) << r.out;
    for (unsigned k = 0; k < 4; ++k) {
        SCOPED_TRACE(objects[k]);
        EXPECT_EQ(Number(objects[k], "scale"), long(k + 1));
        EXPECT_EQ(Numbers(objects[k], "sent_lines"), std::set<long>{long(k + 1)});
        vandsim::Engine want({k + 1});
        std::string error;
        ASSERT_TRUE(vandsim::storeSeedLine(want, kPluFile, lines[k], error)) << error;
        const vandsim::Engine& held = k < 2 ? direct : boxed;
        EXPECT_EQ(held.record(k + 1, kPluFile, 11 + k), want.record(k + 1, kPluFile, 11 + k));
    }

    r = Vandctl({"pull", "--serial", directPty + ":2", "--scale", "0", "--first", "12", "--last", "12", "--out",
                 dir + "/read", "--timeout", "1000", "--retries", "1"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string device = directPty.substr(directPty.rfind('/') + 1);
    EXPECT_EQ(FileText(dir + "/read/" + device + "_2.txt"), lines[1] + "\r\n");
    line.stop();
    boxLine.stop();
}

TEST(VandctlPush, UsageErrorsSendNothing) {
    vandsim::FleetConfig config;
    config.scales = {kScale};
    vandsim::Fleet fleet(config);
    const std::string address = "127.0.0.1:" + std::to_string(fleet.start("127.0.0.1")[0]);
    const std::string dir = Scratch("usage");
    const std::string file = dir + "/prices.txt";
    std::ofstream(file, std::ios::binary) << PluLine(9) << "\r\n";
    std::ofstream(dir + "/nameless.txt", std::ios::binary) << "no mode here\r\n";
    std::ofstream(dir + "/hosts", std::ios::binary) << "# scales\n" << address << "\nbad host\n";
    const std::vector<std::vector<std::string>> cases = {
        {"push", "--udp", address},
        {"push", "--file", file},
        {"push", "--udp", address, "--file", file, "--op", "plr"},
        {"push", "--udp", address, "--file", dir + "/nameless.txt"},
        {"push", "--udp", address + "," + address, "--file", file},
        {"push", "--udp", "127.0.0.1:0", "--file", file},
        {"push", "--hosts", dir + "/hosts", "--file", file},
        {"push", "--udp", address, "--file", file, "--jobs", "65"},
        {"push", "--udp", address, "--file", file, "--timeout", "99"},
        {"push", "--serial", "/dev/null", "--file", file},
        {"push", "--serial", "/dev/null:256", "--file", file},
        {"push", "--serial", "/dev/null:1,1", "--file", file},
        {"push", "--serial", "/dev/null:1", "--gateway", "/dev/null:2", "--file", file},
        {"pull", "--udp", address, "--scale", "5", "--out", dir},
        {"pull", "--udp", address, "--first", "1", "--last", "2", "--out", dir},
        {"pull", "--udp", address, "--op", "plw", "--scale", "5", "--first", "1", "--last", "2", "--out", dir},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        EXPECT_EQ(Vandctl(args).status, 2) << shown;
    }
    fleet.stop();
    EXPECT_EQ(fleet.engine(0).counters().requests, 0u);
}

}  // namespace
