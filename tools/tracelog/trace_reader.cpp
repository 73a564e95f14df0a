// SPDX-License-Identifier: MIT
// The log cut into lines, within the line limit however the chunks fall,
// each line taken as the library's or skipped and counted.
#include <cstring>
#include <string>

#include "reader_state.h"

namespace tracelog {

void Reader::State::take(std::string_view line, bool longLine) {
    State& s = *this;
    ++s.stats.lines;
    if (longLine) ++s.stats.longLines;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    TraceLine l;
    if (SplitTraceLine(line, &l)) {
        ++s.stats.libraryLines;
        s.lastWasLibrary = true;
        s.lastBreaks = StartsWith(l.text, "buffer rebut ");
        s.line(l, s.clock(l));
        return;
    }
    // The library's own texts may hold a line break: a write line keeps its
    // CR LF, a system message ends in one, a gateway record carries its
    // check digits behind its CR LF.
    if (s.lastWasLibrary && (line.empty() || s.lastBreaks)) {
        ++s.stats.continuations;
        s.lastBreaks = false;
        return;
    }
    ++s.stats.foreignLines;
    s.lastWasLibrary = false;
}

Reader::Reader(Sink sink, Limits limits) : state_(new State(std::move(sink), limits)) {}

Reader::~Reader() { delete state_; }

const Stats& Reader::stats() const { return state_->stats; }

void Reader::feed(const char* data, size_t size) {
    State& s = *state_;
    const char* p = data;
    const char* end = data + size;
    while (p < end) {
        const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* stop = nl != nullptr ? nl : end;
        if (!s.partial.empty() || s.partialLong || nl == nullptr) {
            // Joined with what came before, within the line limit.
            const size_t room = s.limits.maxLine > s.partial.size() ? s.limits.maxLine - s.partial.size() : 0;
            const size_t take = static_cast<size_t>(stop - p);
            if (take > room) s.partialLong = true;
            s.partial.append(p, take < room ? take : room);
            if (nl == nullptr) return;
            std::string joined;
            joined.swap(s.partial);
            const bool longLine = s.partialLong;
            s.partialLong = false;
            s.take(joined, longLine);
        } else {
            size_t n = static_cast<size_t>(stop - p);
            const bool longLine = n > s.limits.maxLine;
            if (longLine) n = s.limits.maxLine;
            s.take(std::string_view(p, n), longLine);
        }
        p = nl + 1;
    }
}

void Reader::endFile() {
    State& s = *state_;
    ++s.stats.files;
    if (!s.partial.empty() || s.partialLong) {
        std::string joined;
        joined.swap(s.partial);
        const bool longLine = s.partialLong;
        s.partialLong = false;
        ++s.stats.cutLines;
        s.take(joined, longLine);
    }
    s.lastWasLibrary = false;
}

void Reader::finish() {
    State& s = *state_;
    if (!s.partial.empty() || s.partialLong) endFile();
    s.flush();
}

std::vector<Exchange> ReadAll(std::string_view text, Stats* stats, Limits limits) {
    std::vector<Exchange> out;
    Reader reader([&](const Exchange& e) { out.push_back(e); }, limits);
    reader.feed(text.data(), text.size());
    reader.endFile();
    reader.finish();
    if (stats != nullptr) *stats = reader.stats();
    return out;
}

}  // namespace tracelog
