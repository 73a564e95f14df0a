// SPDX-License-Identifier: MIT
// The trace log reader on any bytes, with small limits: it never keeps more
// than the limits allow, counts every line once, and reads the input fed in
// pieces exactly as it reads it whole.
//
// Input: byte 0 the size of the pieces less one (1 to 256 bytes); the rest
// is the log.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "trace_log.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

tracelog::Limits SmallLimits() {
    tracelog::Limits l;
    l.maxLine = 300;
    l.maxFrame = 40;
    l.maxRequests = 4;
    l.maxAttempts = 3;
    l.maxReplies = 2;
    l.maxRecords = 3;
    l.maxErrors = 2;
    l.maxRecordLength = 50;
    l.maxExchangeBytes = 4096;
    return l;
}

void CheckBounds(const tracelog::Exchange& e, const tracelog::Limits& l) {
    Check(e.requests.size() <= l.maxRequests && e.records.size() <= l.maxRecords && e.errors.size() <= l.maxErrors);
    Check(e.description.size() <= l.maxRecordLength);
    for (const std::string& r : e.records) Check(r.size() <= l.maxRecordLength);
    for (const tracelog::Request& r : e.requests) {
        Check(r.attempts.size() <= l.maxAttempts && r.header.size() <= l.maxFrame);
        Check(r.header.hidden.size() == r.header.size());
        for (const tracelog::Attempt& a : r.attempts) {
            Check(a.replies.size() <= l.maxReplies && a.frame.size() <= l.maxFrame);
            Check(a.frame.hidden.size() == a.frame.size());
            for (const tracelog::Reply& rep : a.replies) {
                Check(rep.frame.size() <= l.maxFrame && rep.frame.hidden.size() == rep.frame.size());
                Check(rep.record.size() <= l.maxRecordLength);
            }
        }
    }
}

// What must come out alike however the input is cut into pieces.
struct Digest {
    std::vector<std::string> lines;
    void add(const tracelog::Exchange& e) {
        std::string s = e.description + '|' + std::to_string(e.result) + '|' + std::to_string(e.requests.size()) +
                        '|' + std::to_string(e.retries) + '|' + std::to_string(e.startMs);
        for (const std::string& r : e.records) s += '|' + r;
        lines.push_back(s);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = static_cast<size_t>(data[0]) + 1;
    const char* log = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    const tracelog::Limits limits = SmallLimits();

    Digest whole, pieces;
    tracelog::Stats wholeStats;
    for (const tracelog::Exchange& e : tracelog::ReadAll(std::string_view(log, n), &wholeStats, limits)) {
        CheckBounds(e, limits);
        whole.add(e);
    }
    tracelog::Reader reader([&](const tracelog::Exchange& e) { pieces.add(e); }, limits);
    for (size_t at = 0; at < n; at += piece) reader.feed(log + at, n - at < piece ? n - at : piece);
    reader.endFile();
    reader.finish();
    const tracelog::Stats& s = reader.stats();
    Check(pieces.lines == whole.lines);
    Check(s.lines == wholeStats.lines && s.foreignLines == wholeStats.foreignLines &&
          s.libraryLines == wholeStats.libraryLines && s.exchanges == wholeStats.exchanges);
    Check(s.libraryLines + s.foreignLines + s.continuations == s.lines);
    Check(s.exchanges == whole.lines.size());
    uint64_t newlines = 0;
    for (size_t i = 0; i < n; ++i) newlines += log[i] == '\n';
    Check(s.lines == newlines + (n > 0 && log[n - 1] != '\n' ? 1 : 0));
    return 0;
}
