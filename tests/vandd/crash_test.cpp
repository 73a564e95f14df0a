// SPDX-License-Identifier: MIT
// The vandd program killed with SIGKILL at random moments while it writes
// to faulty simulated scales, and started again each time: after every kill
// each line the database calls stored is on its scale, and at the end every
// file is one job, done, with every scale holding every record. Seeded
// (VANDD_CRASH_SEED, default 1) and bounded: 20 rounds.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "db.h"
#include "price_text.h"
#include "service_fixture.h"
#include "vandsim/faults.h"

namespace vandd_test {
namespace {

// Runs the real vandd program as a child process against four simulated scales kept in the test
// process, so the scales survive each kill while the program does not. Each round starts vandd,
// renames one price file into its hot folder, kills it after a random pause and compares its
// database with the scales. A last run is left to finish, then the job counts and every record are
// checked. The rounds share one data directory, log and fleet, so unfinished work passes from one
// start to the next.
constexpr unsigned kRounds = 20, kScales = 4, kLines = 30;

// Only stderr goes to the log, opened for appending so that it gathers the lines of all starts. If
// exec fails, _exit ends the child without running the exit handlers or flushing the buffers it
// copied from the test.
pid_t StartVandd(const std::string& config, const std::string& log) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(fd, 2);
        execl(VANDD_PATH, "vandd", "--config", config.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Counts over the whole log, so the start of round 2 is seen when this reaches 3.
unsigned Starts(const std::string& log) {
    std::ifstream in(log);
    unsigned n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(" vandd started: ") != std::string::npos;
    return n;
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Every line the database calls stored is on its scale; the count checked.
size_t CheckStored(const std::string& db, vandsim::Fleet& fleet, const std::map<std::string, unsigned>& instance) {
    // Goes one way only: a line may be on a scale before the database says so, but not the
    // reverse. The caller has reaped the program first, so nothing else writes the database.
    vandd::Db d;
    d.open(db);
    vandd::Stmt q(d,
                  "SELECT l.scale, l.line, j.text FROM lines l JOIN jobs j ON j.id = l.job_id "
                  "WHERE l.outcome = 'stored'");
    size_t checked = 0;
    while (q.step()) {
        const std::string scale = q.text(0);
        const std::vector<std::string> lines = vandd::SplitLines(q.text(2));
        // Line numbers in the database count from 1, the vector from 0.
        std::string line = lines.at(static_cast<size_t>(q.integer(1) - 1));
        // The job text keeps the scale number 00 from the file, while the scale holds the line
        // under its own number, so the two digits are replaced before comparing.
        line.replace(2, 2, "01");
        const unsigned record = static_cast<unsigned>(vandd::RecordOf(line));
        EXPECT_EQ(fleet.engine(instance.at(scale)).record(kScale, kPluFile, record), Service::Stored(line))
            << scale << " record " << record << " is called stored and the scale lacks it";
        ++checked;
    }
    return checked;
}

class Crash : public Service {};

TEST_F(Crash, KilledAtAnyMomentNothingIsLostAndNothingClaimed) {
    const char* seedText = std::getenv("VANDD_CRASH_SEED");
    const uint32_t seed = seedText != nullptr ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 1;
    std::mt19937 random(seed);
    vandsim::FleetConfig fc;
    fc.count = kScales;
    fc.scales = {kScale};
    // Slower replies stretch the writing out, so more kills land in the middle of it.
    fc.replyDelayMs = 2;
    fc.faultSeed = seed;
    std::string error;
    for (const char* text : {"silence:p=0.02", "truncated:p=0.02"}) {
        vandsim::FaultRule rule;
        ASSERT_TRUE(vandsim::parseFaultRule(text, rule, error)) << error;
        fc.faults.push_back(rule);
    }
    vandsim::Fleet fleet(fc);
    const std::vector<uint16_t> ports = fleet.start("127.0.0.1");
    dir = Scratch("crash");
    const std::string config = dir + "/vandd.toml";
    std::ofstream(config) << ConfigText(dir + "/data", ports);
    std::map<std::string, unsigned> instance;
    for (unsigned k = 0; k < kScales; ++k) instance["s" + std::to_string(k)] = k;
    const std::string log = dir + "/vandd.log", db = dir + "/data/vandd.db";

    size_t kills = 0, checked = 0;
    for (unsigned round = 0; round < kRounds; ++round) {
        const pid_t pid = StartVandd(config, log);
        // A failed fork gives -1, and kill with -1 would signal every process the user may signal,
        // so the round must not go on.
        ASSERT_GT(pid, 0);
        // Started: its hot folder watches from here on.
        ASSERT_TRUE(WaitFor([&] { return Starts(log) == round + 1; }));
        std::string text;
        // Rounds use separate records: round 2 writes records 201 to 230 at prices 2001 to 2030.
        // With more than 100 lines a round would overwrite records of the next.
        for (unsigned i = 1; i <= kLines; ++i) text += PluLine(0, round * 100 + i, round * 1000 + i) + "\r\n";
        const std::string name = "prices-" + std::to_string(round) + ".txt";
        std::ofstream(dir + "/data/.writing") << text;
        // Renaming within one file system is atomic, so the hot folder never shows a half-written
        // file.
        ASSERT_EQ(std::rename((dir + "/data/.writing").c_str(), (dir + "/data/incoming/" + name).c_str()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 400)(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ++kills;
        // Looks at all rounds so far, so a line stored early is counted again after each later
        // kill.
        if (Exists(db)) checked += CheckStored(db, fleet, instance);
    }
    // The last start lets everything finish.
    const pid_t pid = StartVandd(config, log);
    for (unsigned round = 0; round < kRounds; ++round) {
        const std::string report = dir + "/data/done/prices-" + std::to_string(round) + ".txt.report.json";
        EXPECT_TRUE(WaitFor([&] { return Exists(report); })) << report;
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    checked += CheckStored(db, fleet, instance);

    vandd::Db d;
    d.open(db);
    vandd::Stmt jobs(d, "SELECT count(*), sum(state = 'done') FROM jobs");
    ASSERT_TRUE(jobs.step());
    EXPECT_EQ(jobs.integer(0), kRounds) << "one job per file, none lost, none twice";
    EXPECT_EQ(jobs.integer(1), kRounds);
    vandd::Stmt sent(d, "SELECT count(*) FROM targets WHERE lines_sent = ?");
    sent.bind(1, int64_t{kLines});
    ASSERT_TRUE(sent.step());
    // One target row per job and scale: 20 times 4 is 80, each with all 30 lines sent.
    EXPECT_EQ(sent.integer(0), kRounds * kScales);
    for (unsigned k = 0; k < kScales; ++k)
        for (unsigned round = 0; round < kRounds; ++round)
            for (unsigned i = 1; i <= kLines; ++i)
                ASSERT_EQ(fleet.engine(k).record(kScale, kPluFile, round * 100 + i),
                          Stored(PluLine(kScale, round * 100 + i, round * 1000 + i)))
                    << "scale " << k << " round " << round << " line " << i;
    std::printf("crash safety: seed %u, %u rounds, %zu kills, %zu stored lines checked against the scales, %u records\n",
                seed, kRounds, kills, checked, kRounds * kScales * kLines);
}

}  // namespace
}  // namespace vandd_test
