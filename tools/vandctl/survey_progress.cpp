// SPDX-License-Identifier: MIT
#include "survey_progress.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "vanddll.h"

namespace {

const char kLogName[] = "DezavOdod.log";
const char kOldLogName[] = "DezavOdod.old";

// What the trace has said so far: the address last read and the gateway line
// selected for it (-1 without a selection), and the selections seen.
struct Polling {
    int address = -1;
    int line = -1;
    int selections = 0;
};

// Reads what the log gained since the last call, line by line.
class LogFollower {
public:
    explicit LogFollower(std::string path) : path_(std::move(path)) {
        std::ifstream f(path_, std::ios::binary | std::ios::ate);
        if (f) offset_ = static_cast<std::streamoff>(f.tellg());
    }

    void Update(Polling* polling) {
        std::ifstream f(path_, std::ios::binary | std::ios::ate);
        if (!f) return;
        const std::streamoff size = f.tellg();
        if (size < offset_) {
            // Rotated: the lines before went to the old file.
            offset_ = 0;
            partial_.clear();
        }
        if (size == offset_) return;
        f.seekg(offset_);
        std::string more(static_cast<size_t>(size - offset_), '\0');
        f.read(&more[0], static_cast<std::streamsize>(more.size()));
        more.resize(static_cast<size_t>(f.gcount()));
        offset_ += static_cast<std::streamoff>(more.size());
        partial_ += more;
        size_t start = 0;
        for (size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1)
            Take(partial_.substr(start, end - start), polling);
        partial_.erase(0, start);
    }

private:
    static void Take(const std::string& line, Polling* polling) {
        if (line.find("|Execute SetLin") != std::string::npos) {
            ++polling->selections;
            return;
        }
        const size_t at = line.find("|CFG T ");
        if (at == std::string::npos) return;
        int scale = 0, type = 0;
        if (std::sscanf(line.c_str() + at + 7, "%d %d", &scale, &type) != 2 || type != 4) return;
        polling->address = scale;
        polling->line = polling->selections - 1;
    }

    std::string path_;
    std::streamoff offset_ = 0;
    std::string partial_;
};

void Show(const char* name, const Polling& p, Polling* shown) {
    if (p.address < 0 || (p.address == shown->address && p.line == shown->line)) return;
    *shown = p;
    if (p.line >= 0)
        std::fprintf(stderr, "\r%s: gateway line %d, scale %d   ", name, p.line, p.address);
    else
        std::fprintf(stderr, "\r%s: reading address %d   ", name, p.address);
    std::fflush(stderr);
}

}  // namespace

int RunSurveyShowingProgress(const char* name, const std::function<int()>& call, bool traceOn) {
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) return call();
    std::string dir = here;
    if (!traceOn) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vandctl-survey.XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr || chdir(pattern.c_str()) != 0) return call();
        dir = pattern;
        // The information lines carry the line selections of a gateway.
        setdebug(1, 1, 0, 0);
    }

    LogFollower follower(dir + "/" + kLogName);
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    int result = 0;
    std::thread worker([&] {
        const int r = call();
        std::lock_guard<std::mutex> hold(m);
        result = r;
        done = true;
        cv.notify_all();
    });

    Polling polling, shown;
    for (bool finished = false; !finished;) {
        {
            std::unique_lock<std::mutex> hold(m);
            finished = cv.wait_for(hold, std::chrono::milliseconds(250), [&] { return done; });
        }
        follower.Update(&polling);
        Show(name, polling, &shown);
    }
    worker.join();
    if (polling.address >= 0) std::fputc('\n', stderr);

    if (!traceOn) {
        setdebug(0, 0, 0, 0);
        if (chdir(here) != 0) std::fprintf(stderr, "vandctl: cannot return to %s\n", here);
        std::remove((dir + "/" + kLogName).c_str());
        std::remove((dir + "/" + kOldLogName).c_str());
        rmdir(dir.c_str());
    }
    return result;
}
