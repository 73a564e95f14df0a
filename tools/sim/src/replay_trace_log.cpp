// SPDX-License-Identifier: MIT
// The replay script of a trace log, from the exchanges that the trace log
// reader finds in it: every send of a request frame becomes a step, with the
// reads that followed it as the reply's pieces.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "trace_log.h"
#include "vandsim/replay_log.h"

namespace vandsim {
namespace {

// Leaves the flags empty when nothing is hidden. Otherwise they are brought to the length of the
// bytes, with missing ones counted as shown, so that the two vectors match.
LoggedBytes loggedBytes(const tracelog::Frame& frame) {
    LoggedBytes out;
    out.bytes.assign(frame.bytes.begin(), frame.bytes.end());
    if (!frame.hidden.empty()) {
        out.hidden = frame.hidden;
        out.hidden.resize(out.bytes.size(), false);
    }
    return out;
}

// Returns false and leaves out unset for a link without a replay counterpart, so the caller must
// test the result first.
bool linkOf(tracelog::Link link, ReplayLink& out) {
    switch (link) {
    case tracelog::Link::Serial: out = ReplayLink::Serial; return true;
    case tracelog::Link::Udp: out = ReplayLink::Udp; return true;
    case tracelog::Link::Gateway: out = ReplayLink::Gateway; return true;
    default: return false;
    }
}

// Takes the exchanges one by one through add, appends their steps to the script and counts what it
// leaves out. finish turns the counts into notes and belongs after the last add. The script is
// held by reference and must outlive the builder.
class ScriptBuilder {
public:
    explicit ScriptBuilder(ReplayScript& script) : script_(script) {}

    void add(const tracelog::Exchange& ex) {
        ReplayLink link;
        if (!linkOf(ex.link, link)) {
            // Without a link, an exchange with requests is reported as such, while one with just
            // an operation counts as a command without frames. One with neither is passed over.
            if (!ex.requests.empty()) ++unknownLink_;
            else if (!ex.operation.empty()) ++withoutFrames_;
            return;
        }
        if (ex.droppedRequests != 0) ++droppedParts_;
        const size_t before = script_.steps.size();
        for (const tracelog::Request& request : ex.requests) {
            if (request.droppedAttempts != 0) ++droppedParts_;
            // Each attempt becomes a step of its own. A request that was sent twice and answered
            // the second time is thus replayed as silence first and the reply after it.
            for (const tracelog::Attempt& attempt : request.attempts) addAttempt(ex, link, attempt);
        }
        // An unchanged step count shows that no attempt of this exchange could be used.
        if (script_.steps.size() == before && !ex.operation.empty()) ++withoutFrames_;
    }

    void finish() {
        auto note = [this](size_t count, const char* what) {
            if (count != 0) script_.notes.push_back(std::to_string(count) + " " + what);
        };
        note(unknownLink_, "exchange(s) of a link the log does not name: left out");
        note(droppedParts_, "exchange(s) longer than the reader keeps: their last requests left out");
        note(cutRequests_, "request(s) cut short in the log: left out, so they get silence and a report");
        note(cutReplies_, "reply(ies) cut short in the log: served as far as shown");
        note(withoutFrames_,
             "command(s) without a frame in the log (refused before sending, or logged without "
             "setdebug 1 1 1 1): nothing to replay for them");
    }

private:
    void addAttempt(const tracelog::Exchange& ex, ReplayLink link, const tracelog::Attempt& attempt) {
        if (attempt.frame.empty()) return;
        // A live request is compared at its full length, so one that is cut short in the log could
        // not match.
        if (attempt.frame.cut) {
            ++cutRequests_;
            return;
        }
        ReplayStep step;
        step.link = link;
        step.request = loggedBytes(attempt.frame);
        step.logLine = static_cast<unsigned>(ex.firstMessage);
        for (const tracelog::Reply& reply : attempt.replies) {
            if (reply.frame.empty()) continue;
            // A cut reply is still served, unlike a cut request; the count only leads to a note.
            if (reply.frame.cut) ++cutReplies_;
            // One such verdict marks the whole step. It matters when a hidden checksum is rebuilt,
            // which must then come out wrong as it did in the recording.
            if (reply.verdict == "bad checksum") step.badChecksum = true;
            ReplayPiece piece;
            // Limits the delay to between 0 and one day before the conversion, since a negative
            // value would wrap to a huge unsigned one: -5 becomes 0.
            piece.atMs = reply.delayMs <= 0 ? 0u : reply.delayMs > 86400000 ? 86400000u : uint32_t(reply.delayMs);
            piece.bytes = loggedBytes(reply.frame);
            step.reply.push_back(std::move(piece));
        }
        script_.steps.push_back(std::move(step));
    }

    ReplayScript& script_;
    size_t unknownLink_ = 0, droppedParts_ = 0, cutRequests_ = 0, cutReplies_ = 0, withoutFrames_ = 0;
};

}  // namespace

// Feeds all files in the given order to one reader, so an exchange may begin in one file and end
// in the next. On a file error it returns false, and steps read before it may already be in the
// script.
bool loadReplayScript(const std::vector<std::string>& paths, ReplayScript& script, std::string& error) {
    ScriptBuilder builder(script);
    tracelog::Reader reader([&builder](const tracelog::Exchange& ex) { builder.add(ex); });
    std::vector<char> chunk(64 * 1024);
    for (const std::string& path : paths) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        size_t n = 0;
        while ((n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) reader.feed(chunk.data(), n);
        const bool failed = std::ferror(file) != 0;
        // errno is saved at once because fclose may change it.
        const int why = errno;
        std::fclose(file);
        if (failed) {
            error = path + ": " + std::strerror(why);
            return false;
        }
        // The next file carries on where this one ended, as a log does after its rotation.
        reader.endFile();
    }
    // The reader finishes first, so that an exchange it hands over at the end is still counted
    // before the builder writes its notes.
    reader.finish();
    builder.finish();
    if (reader.stats().foreignLines != 0)
        script.notes.push_back(std::to_string(reader.stats().foreignLines) + " line(s) not the library's: skipped");
    return true;
}

bool loadReplayScript(const std::string& path, ReplayScript& script, std::string& error) {
    return loadReplayScript(std::vector<std::string>{path}, script, error);
}

}  // namespace vandsim
