// SPDX-License-Identifier: MIT
// The hot folder as a back office uses it: files written under a temporary
// name and renamed in, and files that must not be taken.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "service_fixture.h"

namespace vandd_test {
namespace {

// Drives the hot folder through the file system alone: the tests put entries into incoming, wait
// for a report in done or failed, then look at the report and at the simulated scale's records.
// The fixture starts the service over a fleet of its own for each test. The helpers here look at
// the entry itself, so a symbolic link counts as present whatever it points at, and read and write
// bytes unchanged.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A file that can't be opened gives an empty string.
std::string Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, closed at the end of the statement, so the file is complete before a
// caller renames it.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class HotFolder : public Service {
protected:
    void SetUp() override {
        vandsim::FleetConfig fc;
        fc.scales = {kScale};
        fleet = std::make_unique<vandsim::Fleet>(fc);
        Start(::testing::UnitTest::GetInstance()->current_test_info()->name(), fleet->start("127.0.0.1"),
              "");
        // Built from dir, so it has to follow Start.
        incoming = dir + "/data/incoming/";
    }
    std::string In(const char* sub, const std::string& name) { return dir + "/data/" + sub + "/" + name; }
    std::unique_ptr<vandsim::Fleet> fleet;
    std::string incoming;
};

// Records 1 and 2 at prices 101 and 102, under scale number 0; the scale stores them under kScale.
std::string Prices() { return PluLine(0, 1, 101) + "\r\n" + PluLine(0, 2, 102) + "\r\n"; }

TEST_F(HotFolder, ARenamedFileIsTakenAndReportedATemporaryOneIsNot) {
    Write(incoming + ".prices.txt", Prices());
    Write(incoming + "prices.txt.tmp", Prices());
    // Two rescans see the temporary files and leave them.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(Exists(incoming + ".prices.txt"));
    EXPECT_TRUE(Exists(incoming + "prices.txt.tmp"));
    // The same bytes are now taken, so only the name had held them back. The other temporary file
    // stays where it is.
    ASSERT_EQ(std::rename((incoming + ".prices.txt").c_str(), (incoming + "prices.txt").c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return Exists(In("done", "prices.txt.report.txt")) && Exists(In("done", "prices.txt")); }));
    EXPECT_EQ(Text(In("done", "prices.txt")), Prices());
    const nlohmann::json report = nlohmann::json::parse(Text(In("done", "prices.txt.report.json")));
    EXPECT_EQ(report["state"], "done");
    EXPECT_EQ(report["file"], "prices.txt");
    EXPECT_EQ(report["scales"][0]["lines_sent"], 2);
    EXPECT_NE(Text(In("done", "prices.txt.report.txt")).find("s0: done, 2 lines stored"), std::string::npos);
    EXPECT_EQ(fleet->engine(0).record(kScale, kPluFile, 2), Stored(PluLine(kScale, 2, 102)));
}

TEST_F(HotFolder, AFileStillGrowingIsNotTaken) {
    FILE* f = std::fopen((incoming + "growing.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (unsigned i = 1; i <= 25; ++i) {
        std::fprintf(f, "%s\r\n", PluLine(0, i, 100 + i).c_str());
        // Without the flush the lines would wait in the buffer and the file would not be seen to
        // grow. 25 lines at 100 ms keep it growing for about 2.5 seconds.
        std::fflush(f);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(Exists(incoming + "growing.txt")) << "taken after " << i << " lines";
    }
    std::fclose(f);
    ASSERT_TRUE(WaitFor([&] { return Exists(In("done", "growing.txt.report.json")); }));
    const nlohmann::json report = nlohmann::json::parse(Text(In("done", "growing.txt.report.json")));
    // All 25 lines in one report show the file was taken whole, after the last write.
    EXPECT_EQ(report["scales"][0]["lines_sent"], 25);
}

TEST_F(HotFolder, FilesThatMustNotBeTakenGoToFailedWithTheReason) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const std::string outside = dir + "/outside.txt";
    Write(outside, Prices());
    // The binary case gives its length, 6, because a string built from the bare literal would end
    // at the zero byte, after 4 characters.
    const Case cases[] = {
        {"link.txt", [&](const std::string& p) { ASSERT_EQ(symlink(outside.c_str(), p.c_str()), 0); }, "symbolic link"},
        {"large.txt", [&](const std::string& p) { Write(p, std::string(5000, 'S')); }, "larger than 4000 bytes"},
        {"binary.txt", [&](const std::string& p) { Write(p, std::string("S 01\0\x01", 6)); }, "not a text file"},
        {"folder", [&](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }, "not a regular file"},
        {"nogroup.txt", [&](const std::string& p) { Write(p, "# group: nowhere\r\n" + Prices()); }, "no scale or group"},
        {"bad..name.txt", [&](const std::string& p) { Write(p, Prices()); }, "not a plain file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made outside incoming and renamed in, so no entry is judged half-made. The rename also
        // frees the temporary name for the next case, and moves a link or folder as it is.
        const std::string temporary = dir + "/data/.making";
        c.make(temporary);
        ASSERT_EQ(std::rename(temporary.c_str(), (incoming + c.name).c_str()), 0);
    }
    // Checked only after all are in place, so each must be refused with the others around it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = In("failed", std::string(c.name) + ".report.json");
        ASSERT_TRUE(WaitFor([&] { return Exists(report); }));
        EXPECT_TRUE(Exists(In("failed", c.name)));
        EXPECT_FALSE(Exists(incoming + c.name));
        EXPECT_NE(Text(report).find(c.reason), std::string::npos) << Text(report);
    }
    // The link was moved, not followed: what it pointed at is untouched.
    EXPECT_EQ(Text(outside), Prices());
    // A fresh engine shows what record 1 holds before any write. Three of the cases carry a price
    // of 101 for it, which would show here had one been sent.
    EXPECT_EQ(fleet->engine(0).record(kScale, kPluFile, 1), vandsim::Engine({kScale}).record(kScale, kPluFile, 1));
}

}  // namespace
}  // namespace vandd_test
