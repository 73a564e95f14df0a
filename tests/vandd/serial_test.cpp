// SPDX-License-Identifier: MIT
// The scales of one serial line, Direct and behind a gateway box, share
// their link's worker: vand-sim on a pty, a write job to two scales of the
// line and a verify that reads them back.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "service_fixture.h"

namespace vandd_test {
namespace {

// Runs the daemon against the vand-sim program on a pseudo-terminal, once as a plain serial line
// and once behind a gateway, with two scales each time. StartSim forks the simulator and polls its
// output for the pty's path, which then goes into both scales' links. Each pass writes three
// records to both scales and verifies them with a second job. Sim's destructor ends the process
// and waits for it, so none is left behind.
struct Sim {
    pid_t pid = -1;
    std::string pty;
    ~Sim() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Starts vand-sim with args and waits for its "pty: PATH" line.
void StartSim(Sim& sim, const std::string& dir, const std::vector<std::string>& args) {
    const std::string out = dir + "/sim.out";
    sim.pid = fork();
    if (sim.pid == 0) {
        // Runs in the child alone: its standard output goes to a file that the parent can poll.
        freopen(out.c_str(), "w", stdout);
        std::vector<char*> argv{const_cast<char*>(VANDSIM_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(VANDSIM_PATH, argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied
        // from the test process.
        _exit(127);
    }
    ASSERT_TRUE(WaitFor([&] {
        std::ifstream in(out);
        std::string line;
        if (!std::getline(in, line) || line.rfind("pty: ", 0) != 0) return false;
        sim.pty = line.substr(5);
        return true;
    }));
}

TEST_F(Service, TheScalesOfASerialLineTakeTheirTurns) {
    struct Case {
        const char* link;       // before the pty's path
        const char* query;
        std::vector<std::string> sim;
        int first, second;      // the scales' numbers
    };
    const Case cases[] = {
        {"serial://", "?baud=9600", {"--pty", "--scale", "5", "--scale", "6"}, 5, 6},
        {"gateway://", "?line=1", {"--gateway", "--pty", "--line", "1:1,2"}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // Scratch empties the folder, so the last pass's sim.out cannot be read as this
        // simulator's path.
        dir = Scratch("serial");
        Sim sim;
        StartSim(sim, dir, c.sim);
        const std::string path = dir + "/vandd.toml";
        std::ofstream(path) << "[service]\ndata_dir = \"" << dir << "/data\"\n[jobs]\ntimeout_ms = 500\nretries = 1\n"
                            << "[[scale]]\nname = \"a\"\nlink = \"" << c.link << sim.pty << c.query
                            << "\"\nnumber = " << c.first << "\ngroups = [\"shop\"]\n"
                            << "[[scale]]\nname = \"b\"\nlink = \"" << c.link << sim.pty << c.query
                            << "\"\nnumber = " << c.second << "\ngroups = [\"shop\"]\n";
        std::string error;
        ASSERT_TRUE(vandd::LoadConfig(path, config, error)) << error;
        daemon = std::make_unique<vandd::Daemon>(config, "");
        daemon->start();
        vandd::JobRequest w;
        w.kind = "write";
        // Scale 0 in a line stands for every target, so the same text serves scales 5 and 6, then
        // 1 and 2.
        for (unsigned i = 1; i <= 3; ++i) w.text += PluLine(0, i, 200 + i) + "\r\n";
        const vandd::JobView written = Finished(Submit(w));
        EXPECT_EQ(written.state, "done");
        for (const char* scale : {"a", "b"}) EXPECT_EQ(Of(written, scale).linesSent, 3u) << scale;
        vandd::JobRequest v;
        v.kind = "verify";
        v.verifiesJob = written.id;
        const vandd::JobView report = Finished(Submit(v));
        for (const char* scale : {"a", "b"}) {
            EXPECT_EQ(Of(report, scale).state, "done") << scale;
            EXPECT_EQ(Of(report, scale).differences, nlohmann::json::array()) << scale;
        }
        // Stops the daemon while the pty still exists, since sim is destroyed at the end of the
        // loop body. The framework's own call later finds no daemon and does nothing.
        TearDown();
    }
}

}  // namespace
}  // namespace vandd_test
