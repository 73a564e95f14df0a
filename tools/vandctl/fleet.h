// SPDX-License-Identifier: MIT
// The parts of push and pull that know nothing of scales: the addresses of a
// fleet as the command line or a hosts file gives them, and a list of jobs
// run on a bounded number of threads.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The UDP port of a scale whose address names none: the port the scales,
// the examples and the trace dissector use.
constexpr unsigned kDefaultScalePort = 4001;
// Bounds of one command: addresses in a list or file, threads at once.
constexpr size_t kMaxScales = 4096;
constexpr unsigned kMaxJobs = 64;

enum class ScaleLink { Udp, Serial, Gateway };

// A scale of a fleet: a UDP host and port, or a scale number on a serial
// line, Direct or through a gateway box (host is then the device).
struct ScaleAddress {
    std::string host;
    unsigned port = 0;
    ScaleLink link = ScaleLink::Udp;
    int scale = -1;  // on a serial line: the scale's number
    std::string text() const {
        return link == ScaleLink::Udp ? host + ":" + std::to_string(port) : host + "#" + std::to_string(scale);
    }
};

// DEVICE:S[,S...]: the scales (0-255, each once) on one serial line,
// appended to out as above; link says how the line is reached.
bool ParseLineScales(const std::string& text, ScaleLink link, std::vector<ScaleAddress>* out, std::string* why);

// Indices of scales grouped by what carries them: each UDP scale alone, the
// scales of one serial device together, in the order given.
std::vector<std::vector<size_t>> LinkGroups(const std::vector<ScaleAddress>& scales);

// HOST or HOST:PORT; HOST is an IPv4 address or a name (letters, digits,
// '-', '.', '_', at most 253). false with why set when it is not.
bool ParseScaleAddress(const std::string& text, ScaleAddress* out, std::string* why);

// HOST[:PORT],HOST[:PORT],... appended to out; no empty entries, no address
// twice, at most kMaxScales in out.
bool ParseScaleList(const std::string& list, std::vector<ScaleAddress>* out, std::string* why);

// A hosts file's text: one address a line, blanks around it ignored, '#'
// starts a comment, empty lines skipped; appended to out as above. why names
// the line that is wrong.
bool ParseHostsText(const std::string& text, std::vector<ScaleAddress>* out, std::string* why);

// Runs job(0) ... job(count - 1), each once, on at most threads threads at
// a time (at least one), and returns when all have ended. After each job,
// done(n) is called with the number of jobs ended so far (1 to count), one
// call at a time. An exception thrown by a job ends no other job: the first
// is thrown again once all have ended.
void RunJobs(size_t count, unsigned threads, const std::function<void(size_t)>& job,
             const std::function<void(size_t)>& done = nullptr);
