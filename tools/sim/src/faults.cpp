// SPDX-License-Identifier: MIT
#include "vandsim/faults.h"

#include <cerrno>
#include <cstdlib>

namespace vandsim {
namespace {

// Turns fault descriptions into rules and decides which rules strike a given request. A text is
// cut into name, value and trigger and checked piece by piece, and a plan later tests its rules
// against the request number or a random draw. A second way in maps a band of record numbers
// straight to fault kinds, through the same table that holds the names.
struct KindName {
    FaultKind kind;
    const char* name;
};

// The order matters: magicFault picks entries by position, so moving one of those up to other-port
// changes which record number triggers which fault.
const KindName kKindNames[] = {
    {FaultKind::Silence, "silence"},         {FaultKind::BadChecksum, "checksum"},
    {FaultKind::Nack, "nack"},               {FaultKind::OtherScale, "other-scale"},
    {FaultKind::OtherRecord, "other-record"}, {FaultKind::Garbage, "garbage"},
    {FaultKind::Truncated, "truncated"},     {FaultKind::Delay, "delay"},
    {FaultKind::Duplicate, "duplicate"},     {FaultKind::OtherPort, "other-port"},
    {FaultKind::Endless, "endless"},         {FaultKind::NoCrLf, "no-crlf"},
    {FaultKind::DoubleAck, "double-ack"},    {FaultKind::AckStorm, "ack-storm"},
    {FaultKind::Late, "late"},               {FaultKind::PastRange, "past-range"},
    {FaultKind::ShortLine, "short-line"},
};

bool takesValue(FaultKind kind) {
    switch (kind) {
    case FaultKind::Delay:
    case FaultKind::OtherRecord:
    case FaultKind::Endless:
    case FaultKind::DoubleAck:
    case FaultKind::AckStorm:
    case FaultKind::PastRange:
    case FaultKind::ShortLine: return true;
    default: return false;
    }
}

// Digits are checked by hand because strtoull would also take blanks and signs. The limit of 10
// characters rules out overflow there, and the range test then refuses 4294967296. On failure
// value stays untouched.
bool parseNumber(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (v > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool parseChance(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // The end test refuses trailing text such as "0.5x", and a NaN fails both comparisons. Here
    // value is overwritten even when the result is false.
    return errno == 0 && end == text.c_str() + text.size() && value >= 0.0 && value <= 1.0;
}

}  // namespace

const char* faultName(FaultKind kind) {
    for (const KindName& k : kKindNames)
        if (k.kind == kind) return k.name;
    return "?";
}

uint32_t defaultFaultValue(FaultKind kind) {
    switch (kind) {
    case FaultKind::Delay:
        return 500;
    case FaultKind::OtherRecord:
        return 257;  // both record bytes differ
    case FaultKind::Endless:
        return 1000;  // well beyond any frame or buffer of the exchange
    case FaultKind::AckStorm:
        return 16;
    case FaultKind::ShortLine:
        return 20;  // a PLU line ends within its name
    default:
        return 0;
    }
}

// For example, "delay=300@2-4" gives kind Delay, value 300 and requests 2 to 4. On failure error
// is set and rule may be partly filled.
bool parseFaultRule(const std::string& text, FaultRule& rule, std::string& error) {
    rule = FaultRule{};
    std::string head = text;
    std::string trigger;
    // The trigger is cut off before the value is looked for, so the '=' in ":p=0.25" is not
    // mistaken for the start of a value. The trigger keeps its first character, which tells the
    // forms apart below.
    const size_t at = text.find_first_of("@:");
    if (at != std::string::npos) {
        head = text.substr(0, at);
        trigger = text.substr(at);
    }
    std::string name = head;
    std::string value;
    const size_t eq = head.find('=');
    if (eq != std::string::npos) {
        name = head.substr(0, eq);
        value = head.substr(eq + 1);
    }
    bool known = false;
    for (const KindName& k : kKindNames) {
        if (name == k.name) {
            rule.kind = k.kind;
            known = true;
        }
    }
    if (!known) {
        error = "unknown fault \"" + name + "\"";
        return false;
    }
    // The default goes in first, so a kind given without '=' still has a value.
    rule.value = defaultFaultValue(rule.kind);
    if (eq != std::string::npos) {
        if (!takesValue(rule.kind)) {
            error = "fault \"" + name + "\" takes no value";
            return false;
        }
        if (!parseNumber(value, rule.value)) {
            error = "bad value \"" + value + "\" in fault \"" + text + "\"";
            return false;
        }
    }
    if (trigger.empty() || trigger == "@*") {
        rule.trigger = FaultRule::Trigger::Every;
        return true;
    }
    if (trigger.compare(0, 3, ":p=") == 0) {
        rule.trigger = FaultRule::Trigger::Chance;
        if (!parseChance(trigger.substr(3), rule.chance)) {
            error = "bad probability in fault \"" + text + "\" (0 to 1)";
            return false;
        }
        return true;
    }
    if (trigger[0] == '@') {
        const std::string range = trigger.substr(1);
        const size_t dash = range.find('-');
        rule.trigger = FaultRule::Trigger::Range;
        bool ok = dash == std::string::npos
                      ? parseNumber(range, rule.first)
                      : parseNumber(range.substr(0, dash), rule.first) &&
                            parseNumber(range.substr(dash + 1), rule.last);
        if (dash == std::string::npos) rule.last = rule.first;
        // Requests count from 1, so 0 could never match. "@5" becomes the range 5 to 5, while
        // "@4-2" and "@3-" are refused.
        if (!ok || rule.first == 0 || rule.last < rule.first) {
            error = "bad request number in fault \"" + text + "\" (counted from 1)";
            return false;
        }
        return true;
    }
    error = "bad trigger in fault \"" + text + "\"";
    return false;
}

// The base number itself is not magic: base + 1 is silence, base + 2 is checksum, and so on up to
// OtherPort. The kinds of the gateway box lie beyond that band.
bool magicFault(uint32_t record, FaultKind& kind) {
    const uint32_t count = static_cast<uint32_t>(FaultKind::OtherPort) + 1;
    if (record <= kMagicRecordBase || record > kMagicRecordBase + count) return false;
    kind = kKindNames[record - kMagicRecordBase - 1].kind;
    return true;
}

// Returns every rule that hits, in the order of the plan, rather than stopping at the first. Each
// chance rule takes one draw per call whether it hits or not, so adding or moving such a rule
// shifts the draws of the others.
std::vector<FaultRule> FaultPlan::select(uint32_t n) {
    std::vector<FaultRule> hits;
    for (const FaultRule& rule : rules_) {
        bool hit = false;
        switch (rule.trigger) {
        case FaultRule::Trigger::Every:
            hit = true;
            break;
        case FaultRule::Trigger::Range:
            hit = n >= rule.first && n <= rule.last;
            break;
        case FaultRule::Trigger::Chance:
            // The raw 32-bit draw keeps a seed's choices the same with every
            // standard library (the distributions are not pinned down).
            hit = static_cast<double>(random_()) < rule.chance * 4294967296.0;
            break;
        }
        if (hit) hits.push_back(rule);
    }
    return hits;
}

}  // namespace vandsim
