#include "soak_driver.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <thread>

#include "plu_records.h"
#include "vanddll.h"

namespace soak {

namespace {

// A stretch of calls with one trace setting ends before its log would be
// rotated twice.
constexpr size_t kStretchBytes = 600 * 1024;
constexpr unsigned kHangUps = 4;
constexpr unsigned kBurstPerMille = 80;
// Longer than the peer takes to go away once the call began.
constexpr uint32_t kHeldBackMs = 400;

const char* KindName(vandsim::FaultKind kind) { return vandsim::faultName(kind); }

uint32_t StreamOf(const std::string& name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

}  // namespace

SoakDriver::SoakDriver(SoakLink& link, uint32_t seed, unsigned calls, unsigned seconds)
    : link_(link), seed_(seed), stream_(StreamOf(link.Name())), calls_(calls),
      bound_(std::chrono::seconds(seconds)),
      perMille_(static_cast<unsigned>(EnvNumber("VANDDLL_SOAK_PER_MILLE", static_cast<long>(link.FaultPerMille())))) {}

std::string SoakDriver::Run() {
    const auto start = std::chrono::steady_clock::now();
    const int descriptorsBefore = OpenDescriptors();
    Dice seeding(seed_, stream_, 0xFFFFFFFFu);
    for (unsigned r = kFirstRecord; r <= kLastRecord; ++r) {
        model_[r] = RandomPlu(seeding);
        link_.engine.putRecord(kScale, kPluFile, r, model_[r]);
    }
    std::string why = link_.Open();
    if (!why.empty()) return why;
    descriptorsOpen_ = OpenDescriptors();
    confirmsBase_ = link_.Status().confirmCount;

    for (unsigned i = 0; i < calls_ && why.empty(); ++i) {
        if (std::chrono::steady_clock::now() - start > bound_) {
            tally_.capped = true;
            break;
        }
        if (stretchCalls_ >= stretchLength_ || audit_.Bytes() > kStretchBytes) {
            why = EndStretch();
            if (!why.empty()) break;
            Dice dice(seed_, stream_, 0x80000000u + i);
            StartStretch(dice);
        }
        // The hang-ups spread evenly over the calls.
        const bool hangUp = link_.HangsUp() && (i + 1) % (calls_ / (kHangUps + 1) + 1) == 0 &&
                            tally_.hangUps < kHangUps;
        why = Step(i, hangUp);
    }
    if (why.empty()) why = EndStretch();
    link_.Close();
    if (why.empty() && OpenDescriptors() != descriptorsBefore)
        why = std::to_string(OpenDescriptors() - descriptorsBefore) + " descriptors more at the end than before";
    tally_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return why;
}

void SoakDriver::StartStretch(Dice& dice) {
    stretchCalls_ = 0;
    stretchLength_ = static_cast<unsigned>(dice.Between(20, 80));
    traced_ = dice.PerMille(800);
    if (traced_) setdebug(1, dice.PerMille(600), dice.PerMille(300), dice.PerMille(700));
}

// With the trace off again (which writes what was queued), the log holds
// what the calls traced; the descriptors are those of the open link alone.
std::string SoakDriver::EndStretch() {
    if (traced_) setdebug(0, 0, 0, 0);
    traced_ = false;
    size_t checked = 0;
    std::string why = audit_.CheckLog(&checked);
    if (!why.empty()) return "the trace log: " + why;
    tally_.traceLines += checked;
    const int now = OpenDescriptors();
    if (now != descriptorsOpen_)
        return std::to_string(now) + " descriptors open where the link holds " + std::to_string(descriptorsOpen_);
    return "";
}

std::string SoakDriver::Perform(const Call& call, const std::vector<Drawn>& faults, bool* spoiled, int* code) {
    const uint32_t before = link_.Requests();
    for (const Drawn& d : faults) link_.AddFault(before + d.offset, d.fault);
    const size_t traceFrom = audit_.Count();
    const Outcome out = RunCall(call, link_);
    const uint32_t made = link_.Requests() - before;
    link_.ClearFaults();

    uint32_t lateMs = 0;
    CallHits seen;
    std::ostringstream hit;
    unsigned hits = 0;
    for (const Drawn& d : faults) {
        if (d.offset > made) continue;
        ++hits;
        hit << (hits == 1 ? "" : ", ") << "+" << d.offset << ' ' << KindName(d.fault.kind);
        if (d.fault.value != 0) hit << '=' << d.fault.value;
        if (d.fault.lateMs > lateMs) lateMs = d.fault.lateMs;
        if (d.fault.kind == vandsim::FaultKind::ShortLine) seen.shortLines = d.fault.value;
    }
    seen.lateAnswer = lateMs != 0 && link_.AnswersNameNoRecord();
    ++tally_.calls;
    tally_.faults += hits;
    ++tally_.codes[out.code];
    switch (call.op) {
    case Call::Op::Read: ++tally_.reads; break;
    case Call::Op::Write: ++tally_.writes; break;
    default: ++tally_.specials; break;
    }
    *code = out.code;
    *spoiled = hits != 0 || call.hangUp;

    std::string why = CheckCall(call, out, link_, model_, seen);
    // The confirmation of a clrgt goes out unanswered; what the call after
    // it sent came behind it, so once that was answered the scale has it.
    const unsigned confirms = out.after.confirmCount - confirmsBase_;
    const bool confirmed = call.op == Call::Op::Clear && out.code == 0;
    if (why.empty() && !call.hangUp && made != 0 && confirms < confirmsSent_)
        why = std::to_string(confirmsSent_ - confirms) + " confirmation of a clrgt before it never reached the scale";
    if (why.empty() && confirms > confirmsSent_ + (confirmed ? 1 : 0))
        why = "the scale got a confirmation that no clrgt sent";
    if (confirmed) ++confirmsSent_;
    // Lost with a peer that went away.
    if (call.hangUp) confirmsSent_ = confirms;
    if (why.empty() && traced_) why = CheckTrace(call, out.code, audit_.From(traceFrom));
    if (why.empty() && out.code != 0 && !*spoiled && !previousSpoiled_) why = "it failed without a fault";
    previousSpoiled_ = *spoiled;
    // A reply held back past the time-out would meet the next call, which
    // could take it for its own: the protocol numbers nothing. It is let
    // arrive (and be purged) first.
    if (lateMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(lateMs + 50));
    if (why.empty()) return "";
    std::ostringstream s;
    s << call.Describe() << "; code " << out.code << "; " << made << " requests; faults: "
      << (hits != 0 ? hit.str() : std::string("none")) << ": " << why;
    return s.str();
}

std::string SoakDriver::Step(unsigned index, bool hangUp) {
    Dice dice(seed_, stream_, index);
    const Call call = PlanCall(dice, model_, link_, hangUp);
    std::vector<Drawn> faults;
    if (hangUp) {
        // A reply held back in the middle of the transfer: the peer goes away
        // while the library waits for it.
        const unsigned n = call.op == Call::Op::Read ? call.Records() : static_cast<unsigned>(call.lines.size());
        faults.push_back({2 + dice.Below(n > 3 ? n - 2 : 1), {vandsim::FaultKind::Delay, kHeldBackMs, 1, 0, 0}});
    } else {
        unsigned total = 0, bursts = 0;
        for (const FaultDraw& f : link_.Faults()) {
            total += f.weight;
            bursts += f.burstWeight;
        }
        const unsigned room = call.RequestRoom();
        for (uint32_t k = 1; k <= room; ++k) {
            if (!dice.PerMille(perMille_)) continue;
            uint32_t pick = dice.Below(total);
            for (const FaultDraw& f : link_.Faults()) {
                if (pick < f.weight) {
                    faults.push_back({k, f});
                    break;
                }
                pick -= f.weight;
            }
        }
        // Single faults seldom end a call: the exchanges repeat. A run of one
        // fault on requests that follow each other does, now and then.
        if (dice.PerMille(kBurstPerMille)) {
            uint32_t pick = dice.Below(bursts);
            const uint32_t from = 1 + dice.Below(room / 2);
            const uint32_t length = static_cast<uint32_t>(dice.Between(2, 5));
            for (const FaultDraw& f : link_.Faults()) {
                if (pick >= f.burstWeight) {
                    pick -= f.burstWeight;
                    continue;
                }
                faults.erase(std::remove_if(faults.begin(), faults.end(),
                                            [&](const Drawn& d) { return d.offset >= from && d.offset < from + length; }),
                             faults.end());
                for (uint32_t k = from; k < from + length; ++k) faults.push_back({k, f});
                break;
            }
        }
    }
    bool spoiled = false;
    int code = 0;
    std::string why = Perform(call, faults, &spoiled, &code);
    if (hangUp) {
        ++tally_.hangUps;
        const std::string back = link_.ComeBack();
        if (why.empty() && !back.empty()) why = call.Describe() + ": " + back;
    }
    ++stretchCalls_;
    if (!why.empty()) return "call " + std::to_string(index) + " (" + why + ")";
    if (code == 0 && !hangUp) return "";

    // The next call works: a read with nothing spoiled.
    const Call probe = ProbeCall(dice);
    ++tally_.probes;
    why = Perform(probe, {}, &spoiled, &code);
    if (why.empty() && code != 0) why = probe.Describe() + ": code " + std::to_string(code);
    previousSpoiled_ = false;
    return why.empty() ? "" : "the call after call " + std::to_string(index) + " (" + why + ")";
}

std::string SoakDriver::Summary() const {
    std::ostringstream s;
    s << "soak " << link_.Name() << ": " << tally_.calls << " calls in " << static_cast<int>(tally_.seconds + 0.5)
      << " s (" << tally_.reads << " reads, " << tally_.writes << " writes, " << tally_.specials
      << " special commands, " << tally_.hangUps << " hang-ups, " << tally_.probes << " of them probes after a failure), "
      << tally_.faults << " faults injected, " << tally_.traceLines << " trace lines checked; codes";
    for (const auto& c : tally_.codes) s << ' ' << c.first << ':' << c.second;
    s << "; seed " << seed_;
    if (tally_.capped) s << "; stopped by the time bound";
    return s.str();
}

}  // namespace soak
