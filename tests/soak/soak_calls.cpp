#include "soak_calls.h"

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "plu_records.h"
#include "support/result_codes.h"
#include "interface/scale_link_app.h"
#include "vanddll.h"

namespace soak {

namespace {

// Room the header asks of a read buffer for n PLU records: n lines and the NUL.
size_t ReadRoom(unsigned n) { return n * (kPluLineLength + 2) + 1; }
// Bytes behind that room, which no read may touch.
constexpr size_t kGuardBytes = 512;

unsigned RangeLength(Dice& dice, bool long_) {
    if (long_) return static_cast<unsigned>(dice.Between(20, 35));
    const uint32_t r = dice.Below(100);
    if (r < 70) return static_cast<unsigned>(dice.Between(1, 6));
    if (r < 95) return static_cast<unsigned>(dice.Between(7, 15));
    return static_cast<unsigned>(dice.Between(16, 30));
}

vandsim::Bytes FreshPlu(Dice& dice, const vandsim::Bytes& old) {
    for (;;) {
        vandsim::Bytes data = RandomPlu(dice);
        if (data != old) return data;
    }
}

// Lines the command must pass over: another scale, the other mode letter, a
// record outside the range (one the soak watches, so a wrong store shows).
std::string LineToPassOver(Dice& dice, const Call& call) {
    const vandsim::Bytes data = RandomPlu(dice);
    const unsigned inRange = call.Low() + dice.Below(call.Records());
    switch (dice.Below(3)) {
    case 0:
        return PluLine(call.mode, kScale - 1, inRange, data);
    case 1:
        return PluLine(call.mode == 'S' ? 'T' : 'S', kScale, inRange, data);
    default: {
        // Next to the range when there is room, else a scale of no concern.
        const unsigned record = call.High() < kLastRecord ? call.High() + 1 : call.Low() - 1;
        if (record < kFirstRecord) return PluLine(call.mode, kScale - 1, inRange, data);
        return PluLine(call.mode, kScale, record, data);
    }
    }
}

void PlanWrite(Dice& dice, const PluModel& model, Call& call) {
    std::vector<unsigned> records, left;
    for (unsigned r = call.Low(); r <= call.High(); ++r) (dice.PerMille(850) ? records : left).push_back(r);
    if (records.empty()) {
        records.push_back(left.back());
        left.pop_back();
    }
    if (dice.PerMille(150)) {
        for (size_t i = records.size() - 1; i > 0; --i) std::swap(records[i], records[dice.Below(static_cast<uint32_t>(i + 1))]);
    }
    const std::string end = dice.PerMille(100) ? "\n" : "\r\n";
    for (unsigned r : records) {
        if (dice.PerMille(80)) call.text += LineToPassOver(dice, call) + end;
        call.lines.push_back({r, FreshPlu(dice, model.at(r)), call.text.size()});
        call.text += PluLine(call.mode, kScale, r, call.lines.back().data) + end;
    }
    if (!left.empty() && dice.PerMille(150)) {
        // A short line ends the command: what follows is never sent.
        call.text += dice.PerMille(500) ? end : "ab" + end;
        for (unsigned r : left) call.text += PluLine(call.mode, kScale, r, RandomPlu(dice)) + end;
    } else if (dice.PerMille(100)) {
        call.text.resize(call.text.size() - end.size());  // the last line without its end
    }
}

std::string SixDigits(Dice& dice) {
    std::string p;
    // No zeros: "00 00 00" could stand for anything in a rendered frame.
    for (int i = 0; i < 6; ++i) p.push_back(static_cast<char>('1' + dice.Below(9)));
    return p;
}

std::string Printable(const std::string& s, size_t n) {
    std::string out;
    for (char c : s.substr(0, n)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) {
            out.push_back(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02x>", u);
            out += hex;
        }
    }
    return out;
}

}  // namespace

unsigned Call::RequestRoom() const {
    const unsigned n = op == Op::Read ? Records() : op == Op::Write ? static_cast<unsigned>(lines.size()) + 4 : 2;
    return 3 * (n + 3);
}

std::string Call::Describe() const {
    std::ostringstream s;
    switch (op) {
    case Op::Read: s << "plr " << mode << ' ' << kScale << ' ' << first << ' ' << last; break;
    case Op::Write:
        s << "plw " << mode << ' ' << kScale << ' ' << first << ' ' << last << " (" << lines.size()
          << " lines of its own, " << text.size() << " bytes)";
        break;
    case Op::Block: s << "bloq " << mode << ' ' << kScale; break;
    case Op::Clear: s << "clrgt " << mode << ' ' << kScale << ' ' << value; break;
    case Op::Password: s << "pass " << mode << ' ' << kScale; break;
    }
    if (hangUp) s << ", the pty's peer gone after " << hangUpAfterMs << " ms";
    return s.str();
}

Call PlanCall(Dice& dice, const PluModel& model, const SoakLink& link, bool hangUp) {
    Call call;
    call.hangUp = hangUp;
    call.mode = dice.PerMille(200) ? 'T' : 'S';
    const uint32_t r = dice.Below(100);
    if (hangUp) {
        call.op = r < 50 ? Call::Op::Read : Call::Op::Write;
        call.hangUpAfterMs = static_cast<unsigned>(dice.Between(60, 120));
    } else {
        call.op = r < 45 ? Call::Op::Read
                 : r < 82 ? Call::Op::Write
                 : r < 88 ? Call::Op::Block
                 : r < 94 ? Call::Op::Clear
                          : Call::Op::Password;
    }
    if (call.op == Call::Op::Read || call.op == Call::Op::Write) {
        const unsigned n = RangeLength(dice, hangUp);
        const unsigned first = kFirstRecord + dice.Below(kLastRecord - kFirstRecord + 2 - n);
        call.first = first;
        call.last = first + n - 1;
        if (dice.PerMille(100)) std::swap(call.first, call.last);
    }
    if (call.op == Call::Op::Write) PlanWrite(dice, model, call);
    if (call.op == Call::Op::Clear) call.value = dice.Between(0, link.MaxClearValue());
    if (call.op == Call::Op::Password) call.password = SixDigits(dice);
    return call;
}

Call ProbeCall(Dice& dice) {
    Call call;
    call.first = call.last = kFirstRecord + dice.Below(kLastRecord - kFirstRecord + 1);
    return call;
}

namespace {

// The library's word on each line of a write, as the flows give it.
class Reports final : public LineObserver {
public:
    Reports(const std::string& text, std::vector<LineReport>& out) : text_(text), out_(out) {}
    void OnLine(const char* line, size_t length, LineOutcome outcome, int32_t code) override {
        out_.push_back({static_cast<size_t>(line - text_.c_str()), length, outcome, code});
    }

private:
    const std::string& text_;
    std::vector<LineReport>& out_;
};

}  // namespace

Outcome RunCall(const Call& call, SoakLink& link) {
    Outcome out;
    out.before = link.Status();
    if (call.op == Call::Op::Read) out.buffer.assign(ReadRoom(call.Records()) + kGuardBytes, kUntouched);
    std::thread peer;
    if (call.hangUp) {
        peer = std::thread([&link, &call] {
            std::this_thread::sleep_for(std::chrono::milliseconds(call.hangUpAfterMs));
            link.HangUp();
        });
    }
    const int mode = call.mode;
    switch (call.op) {
    case Call::Op::Read:
        out.code = plr(mode, static_cast<int>(kScale), static_cast<int>(call.first), static_cast<int>(call.last),
                       out.buffer.data(), 0);
        break;
    case Call::Op::Write: {
        // The export's own flows report to an observer set on the library's
        // link, as libvand's write does.
        Reports reports(call.text, out.reports);
        theApp().lineObserver = &reports;
        out.code = plw(mode, static_cast<int>(kScale), static_cast<int>(call.first), static_cast<int>(call.last),
                       call.text.c_str());
        theApp().lineObserver = nullptr;
        break;
    }
    case Call::Op::Block: out.code = bloq(mode, static_cast<int>(kScale)); break;
    case Call::Op::Clear: out.code = clrgt(mode, static_cast<int>(kScale), call.value); break;
    case Call::Op::Password: out.code = pass(mode, static_cast<int>(kScale), call.password.c_str()); break;
    }
    if (peer.joinable()) peer.join();
    out.after = link.Status();
    return out;
}

namespace {

// The read buffer holds the lines of the first records of the range, each
// for its own record (cut short where the box cut it), and nothing past the
// room the header asks for. Code 0 means all of them, except where an answer
// came after the time-out through a gateway: an end frame of the attempt
// before, come late, cannot be told from the end of this one and ends the
// read early.
std::string CheckRead(const Call& call, const Outcome& out, const PluModel& model, const CallHits& hits,
                      size_t* lines) {
    const std::vector<char>& b = out.buffer;
    const size_t room = ReadRoom(call.Records());
    for (size_t i = room; i < b.size(); ++i)
        if (b[i] != kUntouched)
            return "the read wrote past the room of its range, at byte " + std::to_string(i) + ": " +
                   Printable(std::string(b.data(), b.size()), room + 80);
    *lines = 0;
    if (b[0] == kUntouched) {
        // Nothing written at all: no record came.
        for (size_t i = 0; i < room; ++i)
            if (b[i] != kUntouched) return "the buffer was written behind an untouched start";
        return "";
    }
    const void* nul = std::memchr(b.data(), '\0', room);
    if (nul == nullptr) return "the text has no terminating NUL within the room of its range";
    const std::string text(b.data(), static_cast<const char*>(nul));
    size_t at = 0;
    unsigned record = call.Low();
    while (at < text.size()) {
        if (record > call.High()) return "more lines than records: " + Printable(text.substr(at), 80);
        std::string want = PluLine(call.mode, kScale, record, model.at(record)) + "\r\n";
        const std::string cut = want.substr(0, hits.shortLines) + "\r\n";
        if (hits.shortLines != 0 && text.compare(at, cut.size(), cut) == 0) want = cut;
        if (text.compare(at, want.size(), want) != 0)
            return "line " + std::to_string(record - call.Low() + 1) + " is not record " + std::to_string(record) +
                   ": got \"" + Printable(text.substr(at, want.size()), 80) + "\" instead of \"" +
                   Printable(want, 80) + "\"";
        at += want.size();
        ++record;
    }
    *lines = record - call.Low();
    if (out.code == 0 && *lines != call.Records() && !hits.lateAnswer)
        return "code 0 with " + std::to_string(*lines) + " of " + std::to_string(call.Records()) + " lines";
    return "";
}

const char* OutcomeName(LineOutcome o) {
    switch (o) {
    case LineOutcome::Sent: return "sent";
    case LineOutcome::Skipped: return "skipped";
    case LineOutcome::Refused: return "refused";
    case LineOutcome::Failed: return "failed";
    }
    return "?";
}

// What a write's reports tell, line by line, against the scale's file. The
// write's own lines went to the scale in the order of the text, each until
// its own answer took it: a line reported sent is stored; one refused or
// not taken up (no report) is not; a failed one may be either, since a reply
// spoiled after the scale stored the record fails the line all the same.
// Records before the failing line hold their new data, records after it
// their old. Code 0 means every line was sent. Where an answer came late
// through a gateway (after the time-out, or a copy after the answer), it
// arrives after a later frame went out and names no frame: a line it meets
// before that frame's own answer is taken by it, so only "old or new", and
// nothing stored that was not taken up, hold then.
std::string CheckWrite(const Call& call, const Outcome& out, SoakLink& link, PluModel& model, bool lateAnswer) {
    bool oldSeen = false;
    std::vector<vandsim::Bytes> now;
    for (const WriteLine& l : call.lines) {
        const vandsim::Bytes held = link.engine.record(kScale, kPluFile, l.record);
        const bool written = held == l.data;
        const std::string which = "record " + std::to_string(l.record);
        if (!written && held != model.at(l.record))
            return which + " holds neither its old nor its new data: " + vandsim::hexLine(held) + " | new " +
                   vandsim::hexLine(l.data) + " | old " + vandsim::hexLine(model.at(l.record));
        now.push_back(held);
        const LineReport* report = nullptr;
        for (const LineReport& r : out.reports)
            if (r.at == l.at) report = &r;
        if (report == nullptr) {
            if (written) return which + " was stored, but its line was never taken up";
        } else if (report->outcome != LineOutcome::Sent && report->outcome != LineOutcome::Failed && written) {
            return which + " was stored, but its line was reported " + OutcomeName(report->outcome);
        }
        if (lateAnswer) continue;
        if (report != nullptr && report->outcome == LineOutcome::Sent && !written)
            return which + " was reported sent, but the scale does not hold it";
        if (out.code == 0 && (report == nullptr || report->outcome != LineOutcome::Sent))
            return "code 0, but the line of " + which + " was not reported sent";
        if (written && oldSeen) return which + " was stored after a line before it was not";
        if (!written && out.code == 0) return "code 0, but " + which + " was not stored";
        oldSeen = oldSeen || !written;
    }
    for (size_t i = 0; i < call.lines.size(); ++i) model[call.lines[i].record] = now[i];
    return "";
}

std::string CheckStatus(const Call& call, const Outcome& out) {
    const vandsim::ScaleStatus& b = out.before;
    const vandsim::ScaleStatus& a = out.after;
    const bool special = call.op == Call::Op::Block || call.op == Call::Op::Clear || call.op == Call::Op::Password;
    if (call.op != Call::Op::Block && a.blockCount != b.blockCount) return "the scale was blocked";
    if (call.op != Call::Op::Clear && a.clearCount != b.clearCount) return "the scale's totals were cleared";
    if (call.op != Call::Op::Password && a.password != b.password) return "the scale's password changed";
    if (!special || out.code != 0) return "";
    if (call.op == Call::Op::Block && (!a.blocked || a.blockCount == b.blockCount))
        return "code 0, but the scale was not blocked";
    if (call.op == Call::Op::Clear && (a.clearCount == b.clearCount || a.lastClearValue != call.value))
        return "code 0, but the totals were not cleared with " + std::to_string(call.value);
    if (call.op == Call::Op::Password && a.password != call.password) return "code 0, but the password was not taken";
    return "";
}

}  // namespace

std::string CheckCall(const Call& call, const Outcome& out, SoakLink& link, PluModel& model, const CallHits& hits) {
    if (!IsHeaderCode(out.code)) return "code " + std::to_string(out.code) + " is none of the header's";
    // A peer that goes away may end a call in ways no fault of the line does.
    if (!call.hangUp && !link.Ends(out.code))
        return "code " + std::to_string(out.code) + " is none that the link's exchanges end with";
    std::string why;
    if (call.op == Call::Op::Read) {
        size_t lines = 0;
        why = CheckRead(call, out, model, hits, &lines);
    } else if (call.op == Call::Op::Write) {
        why = CheckWrite(call, out, link, model, hits.lateAnswer);
    }
    if (why.empty()) why = CheckStatus(call, out);
    if (!why.empty()) return why;
    // Nothing else of the file changed: neither records outside the command
    // nor the lines it had to pass over.
    for (unsigned r = kFirstRecord - 1; r <= kLastRecord + 1; ++r) {
        const vandsim::Bytes held = link.engine.record(kScale, kPluFile, r);
        const auto m = model.find(r);
        const bool same = m != model.end() ? held == m->second : held == vandsim::Bytes(held.size(), 0);
        if (!same) return "record " + std::to_string(r) + " changed without a line of the command for it";
    }
    return "";
}

std::string CheckTrace(const Call& call, int code, const std::vector<std::string>& messages) {
    static const char kExit[] = "|Exit ExeCmd with code ";
    int exits = 0;
    for (const std::string& m : messages) {
        const size_t at = m.find(kExit);
        if (at != std::string::npos) {
            ++exits;
            const int traced = std::atoi(m.c_str() + at + sizeof kExit - 1);
            if (traced != code)
                return "the trace says code " + std::to_string(traced) + ", the call returned " + std::to_string(code);
        }
        if (call.op == Call::Op::Password) {
            const std::string& p = call.password;
            const std::string pairs = p.substr(0, 2) + " " + p.substr(2, 2) + " " + p.substr(4, 2);
            if (m.find(p) != std::string::npos || m.find(pairs) != std::string::npos)
                return "the password stands in the trace: " + Printable(m, 120);
        }
    }
    if (exits != 1) return std::to_string(exits) + " exit lines of ExeCmd in the call's trace";
    return "";
}

}  // namespace soak
