// One call of the soak: what it asks of the library, the call itself, and the
// invariants checked once it returned, against the simulated scale's files
// and the soak's own record of what each file must hold.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/line_report.h"
#include "soak_links.h"
#include "soak_random.h"
#include "vandsim/wire.h"

namespace soak {

// What every record of the PLU file must hold, as far as the soak knows.
using PluModel = std::map<unsigned, vandsim::Bytes>;

struct WriteLine {
    unsigned record;
    vandsim::Bytes data;
    size_t at = 0;  // where the line starts in the call's text
};

struct Call {
    enum class Op { Read, Write, Block, Clear, Password } op = Op::Read;
    char mode = 'S';
    unsigned first = 0, last = 0;  // as the export gets them: in either order
    bool hangUp = false;           // the pty's peer goes away during the call
    unsigned hangUpAfterMs = 0;
    // Write: the lines for the command's own records, in the order of the
    // text; the text also holds lines that must be passed over.
    std::vector<WriteLine> lines;
    std::string text;
    int value = 0;
    std::string password;

    unsigned Low() const { return first < last ? first : last; }
    unsigned High() const { return first < last ? last : first; }
    unsigned Records() const { return High() - Low() + 1; }
    // The requests a call may make, at most, with its repeats: where its
    // faults are drawn.
    unsigned RequestRoom() const;
    std::string Describe() const;
};

// A call drawn at random; hangUp asks for a long transfer that the peer
// interrupts.
Call PlanCall(Dice& dice, const PluModel& model, const SoakLink& link, bool hangUp);
// A read of one record, which must succeed.
Call ProbeCall(Dice& dice);

// What the library reported of one line of a write's text.
struct LineReport {
    size_t at, length;  // in the call's text, the line end included
    LineOutcome outcome;
    int code;
};

// What a call left behind: its result, the caller's read buffer and the
// library's report on each line of a write.
struct Outcome {
    int code = 0;
    std::vector<char> buffer;
    std::vector<LineReport> reports;
    vandsim::ScaleStatus before, after;
};

// Buffers are filled with this before a read: whatever the library did not
// write shows.
constexpr char kUntouched = static_cast<char>(0xA5);

Outcome RunCall(const Call& call, SoakLink& link);

// The faults that hit a call, as far as the checks must know them.
struct CallHits {
    // An answer came late (after the time-out, or a copy after the answer)
    // on a link whose answers name no record: a read may take the end of the
    // attempt before for its own, a write line the ACK of an earlier one.
    bool lateAnswer = false;
    // The box cut its record lines to this many characters (0: it did not).
    unsigned shortLines = 0;
};

// The invariants of the call's effects: "" when all hold. model follows the
// scale's files where the call was allowed to change them.
std::string CheckCall(const Call& call, const Outcome& outcome, SoakLink& link, PluModel& model, const CallHits& hits);

// The call's share of the trace: its one exit line with its code, and no
// password in clear.
std::string CheckTrace(const Call& call, int code, const std::vector<std::string>& messages);

}  // namespace soak
