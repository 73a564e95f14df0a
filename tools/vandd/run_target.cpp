// SPDX-License-Identifier: MIT
#include "run_target.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <set>

#include "clock.h"
#include "price_text.h"
#include "record_fields.h"
#include "record_json.h"

namespace vandd {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Runs one job against one scale and reports whether it is done, failed, stopped or worth another
// try. RunTarget picks the routine by the job's kind; each sends the password first where one is
// set, then makes its library calls, whose code and duration go through Timed to the context.
// Writes and verifies share Plan, so both work on the same choice of lines. Progress and results
// go into the target and the store. FromCode and IsLinkFailure decide between retry and failure.
double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// An empty message is replaced by the library's text for the code.
RunResult Result(RunResult::Kind kind, int code, std::string message = "") {
    RunResult r;
    r.kind = kind;
    r.code = code;
    r.message = message.empty() ? vand_strerror(code) : message;
    return r;
}

// Done on success; another try for a link failure; failed otherwise.
RunResult FromCode(int code) {
    if (code == VAND_OK) return Result(RunResult::Kind::Done, code);
    return Result(IsLinkFailure(code) ? RunResult::Kind::Retry : RunResult::Kind::Failed, code);
}

// The starting values matter: if no report arrives for the line, the outcome stays "not tried" and
// RunWrite falls back on the code of the call itself.
struct OneLine {
    vand_line_outcome outcome = VAND_LINE_NOT_TRIED;
    int code = VAND_OK;
};

extern "C" void OnLine(void* user, const vand_line_report* report, const char*, size_t) {
    OneLine* one = static_cast<OneLine*>(user);
    // RunWrite sends one line a call, so its report is the one with index 0.
    if (report->line == 0) {
        one->outcome = report->outcome;
        one->code = report->code;
    }
}

// The library call is usually written as the code argument, so it has finished before the time is
// measured here. t0 must be taken in a statement before it.
int Timed(RunContext& c, int code, Clock::time_point t0) {
    c.exchanged(code, MsSince(t0));
    return code;
}

RunResult Password(RunContext& c) {
    // No password counts as done without an exchange, so callers can treat any result other than
    // Done as a reason to end the run.
    if (c.password == nullptr || c.password->empty()) return Result(RunResult::Kind::Done, VAND_OK);
    const auto t0 = Clock::now();
    return FromCode(Timed(c, vand_send_password(c.handle, c.scale->mode, c.scale->number, c.password->c_str()), t0));
}

std::vector<PlannedLine> Plan(const RunContext& c) {
    std::vector<PlannedLine> plan = PlanLines(c.job->text, c.scale->mode, c.scale->number);
    const int first = c.job->params.value("first", -1), last = c.job->params.value("last", -1);
    std::vector<PlannedLine> out;
    // A present but empty onlyLines selects nothing, while an absent one selects everything; the
    // test in the loop therefore looks at onlyLines itself and not at the set's size.
    const std::set<int64_t> only = c.target->onlyLines ? std::set<int64_t>(c.target->onlyLines->begin(), c.target->onlyLines->end())
                                                       : std::set<int64_t>{};
    for (PlannedLine& p : plan) {
        if (c.target->onlyLines && only.count(p.line) == 0) continue;
        // A negative first means no range. With a range, lines without a record number (-1) drop
        // out as well.
        if (first >= 0 && (p.record < first || p.record > last)) continue;
        out.push_back(std::move(p));
    }
    return out;
}

RunResult RunWrite(RunContext& c) {
    const std::string op = c.job->params.value("op", "plw");
    const std::vector<PlannedLine> plan = Plan(c);
    // Lines an earlier run got stored are passed over below, so a retry carries on where that run
    // ended. They count in linesSent from the start.
    const std::set<int64_t> stored = c.store->storedLines(c.job->id, c.scale->name);
    c.target->linesSent = static_cast<int64_t>(stored.size());
    RunResult pw = Password(c);
    if (pw.kind != RunResult::Kind::Done) return pw;
    size_t sent = 0;
    // Acknowledged lines whose commits are under way while the next lines go
    // out. The window keeps one scale's pace from waiting on every commit;
    // it is bounded so that a kill sends again at most that many lines, each
    // harmlessly (a record write is idempotent), and none is ever claimed
    // stored before the scale acknowledged it.
    constexpr size_t kCommitWindow = 32;
    std::deque<std::shared_ptr<Store::Pending>> recording;
    // Waits for the commits still under way on every early return, so that lines the scale
    // acknowledged are recorded before the next run asks for them. It swallows exceptions because
    // a destructor must not throw. It is declared after recording and so is destroyed before the
    // queue it refers to.
    struct Settle {
        Store* store;
        std::deque<std::shared_ptr<Store::Pending>>& pending;
        ~Settle() {
            for (const std::shared_ptr<Store::Pending>& p : pending) try {
                    store->done(p);
                } catch (const std::exception&) {
                }
        }
    } settle{c.store, recording};
    for (const PlannedLine& p : plan) {
        if (stored.count(p.line) != 0) continue;
        if (c.between) c.between();
        // Checked between lines, so a stop never cuts into an exchange.
        if (c.stopping()) return Result(RunResult::Kind::Stopped, VAND_OK, "stopped");
        // One line a call: a line is recorded only once the scale has
        // acknowledged it, so that what the database says the scale holds it
        // holds.
        const std::string one = p.text + "\r\n";
        OneLine report;
        const auto t0 = Clock::now();
        const int code = Timed(c, vand_write(c.handle, op.c_str(), c.scale->mode, c.scale->number, 0, 65535, 0,
                                             one.c_str(), nullptr, &OnLine, &report),
                               t0);
        if (report.outcome == VAND_LINE_SENT) {
            // With 32 commits open, the oldest is waited for before another is added.
            if (recording.size() == kCommitWindow) {
                c.store->done(recording.front());
                recording.pop_front();
            }
            recording.push_back(c.store->lineStoredSoon(c.job->id, c.scale->name, p.line));
            ++c.target->linesSent;
            ++sent;
            continue;
        }
        // The line's own code is the more exact one; the call's code serves when the line has
        // none.
        const int why = report.code != VAND_OK ? report.code : code;
        // A skipped line is noted and the run goes on; it is not counted in linesSent.
        if (report.outcome == VAND_LINE_SKIPPED) {
            c.store->lineFailed(c.job->id, c.scale->name, p.line, "skipped", why);
            continue;
        }
        // After a link failure it is unknown whether the scale took the line. It is not recorded
        // as stored, so the next try sends it again.
        if (IsLinkFailure(why)) {
            c.store->lineFailed(c.job->id, c.scale->name, p.line, "unconfirmed", why);
            return Result(RunResult::Kind::Retry, why);
        }
        c.store->lineFailed(c.job->id, c.scale->name, p.line, "refused", why);
        // A refusal ends the run: the lines after this one are not sent.
        c.target->firstFailedLine = p.line;
        RunResult r = Result(RunResult::Kind::Failed, why);
        r.message = "line " + std::to_string(p.line) + ": " + vand_strerror(why);
        return r;
    }
    // Waits here and not just in Settle, because an exception from a commit must get out before
    // the run is reported as done.
    while (!recording.empty()) {
        c.store->done(recording.front());
        recording.pop_front();
    }
    c.store->audit(c.job->id, c.scale->name,
                   op + ": " + std::to_string(c.target->linesSent) + " of " + std::to_string(plan.size()) +
                       " lines stored (" + std::to_string(sent) + " this run)",
                   c.job->source);
    return Result(RunResult::Kind::Done, VAND_OK);
}

struct Collected {
    std::vector<std::string> lines;
};

// Copies the line by its length, so it outlives the callback and needs no terminating zero.
extern "C" int OnRecord(void* user, size_t, const char* line, size_t length) {
    static_cast<Collected*>(user)->lines.emplace_back(line, length);
    return 0;
}

// Callers check the returned code before they use out.
int ReadRange(RunContext& c, const std::string& op, int first, int last, Collected& out) {
    const auto t0 = Clock::now();
    return Timed(c, vand_read_records(c.handle, op.c_str(), c.scale->mode, c.scale->number, first, last, 0, &OnRecord, &out),
                 t0);
}

RunResult RunVerify(RunContext& c) {
    const std::string op = c.job->params.value("op", "plw");
    const std::string readOp = ReadOpFor(op);
    // Refused before the password is sent, as there is nothing to compare with.
    if (readOp.empty()) return Result(RunResult::Kind::Failed, VAND_E_OPERATION, op + " has no read to verify it by");
    const std::vector<PlannedLine> plan = Plan(c);
    RunResult pw = Password(c);
    if (pw.kind != RunResult::Kind::Done) return pw;
    // The master: the last line of each record is what the scale should hold.
    std::map<long, const PlannedLine*> master;
    for (const PlannedLine& p : plan)
        if (p.record >= 0) master[p.record] = &p;
    std::map<long, std::string> held;
    // Neighbouring records are read in one range.
    for (auto it = master.begin(); it != master.end();) {
        const long first = it->first;
        long last = first;
        // A gap of up to 8 is read along with its neighbours: records 1, 5, 13 and 30 become the
        // ranges 1 to 13 and 30 alone. Records read in between land in held but are not compared,
        // since the comparison walks master.
        auto next = std::next(it);
        while (next != master.end() && next->first - last <= 8) last = (next++)->first;
        if (c.between) c.between();
        if (c.stopping()) return Result(RunResult::Kind::Stopped, VAND_OK, "stopped");
        Collected got;
        const int code = ReadRange(c, readOp, static_cast<int>(first), static_cast<int>(last), got);
        // Ranges read so far are dropped with held, so another try reads them all again.
        if (code != VAND_OK) return FromCode(code);
        for (const std::string& line : got.lines) held[RecordOf(line)] = line;
        it = next;
    }
    const std::vector<FieldShape> fields = RecordFields(op);
    json differences = json::array();
    for (const auto& [record, p] : master) {
        json d{{"record", record}, {"line", p->line}};
        const auto h = held.find(record);
        // A record the scale did not give back is reported as missing, with no comparison of
        // fields.
        if (h == held.end()) {
            d["missing"] = true;
            differences.push_back(d);
            continue;
        }
        json fieldsDiffering = json::object();
        if (fields.empty()) {
            if (h->second != p->text) fieldsDiffering["line"] = {{"want", p->text}, {"have", h->second}};
        } else {
            // Both lines are cut with the same shapes, so want and have are equally long and index
            // i is the same field in both.
            const auto want = SplitRecord(fields, p->text), have = SplitRecord(fields, h->second);
            for (size_t i = 0; i < want.size(); ++i)
                if (want[i].second != have[i].second)
                    fieldsDiffering[want[i].first] = {{"want", want[i].second}, {"have", have[i].second}};
        }
        if (!fieldsDiffering.empty()) {
            d["fields"] = fieldsDiffering;
            differences.push_back(d);
        }
    }
    c.target->result = json{{"records_checked", master.size()}, {"differences", differences}};
    c.store->audit(c.job->id, c.scale->name,
                   "verify: " + std::to_string(master.size()) + " records read back, " +
                       std::to_string(differences.size()) + " differ",
                   c.job->source);
    // Differences do not fail the job: the verify itself succeeded, and what it found is in the
    // result and the message.
    RunResult r = Result(RunResult::Kind::Done, VAND_OK);
    r.message = differences.empty() ? "no differences" : std::to_string(differences.size()) + " records differ";
    return r;
}

RunResult RunClearTotals(RunContext& c) {
    RunResult pw = Password(c);
    if (pw.kind != RunResult::Kind::Done) return pw;
    Collected got;
    int code = ReadRange(c, "totvnxr", c.config->totalsFirst, c.config->totalsLast, got);
    // Nothing is cleared unless the read succeeded. The message changes but the kind from FromCode
    // stays, so a link failure is still tried again.
    if (code != VAND_OK) {
        RunResult r = FromCode(code);
        r.message = std::string("totals not read, not cleared: ") + vand_strerror(code);
        return r;
    }
    std::vector<TotalsRow> rows;
    // Taken once, so all rows of this collection carry the same time.
    const int64_t now = NowMs();
    for (const std::string& line : got.lines) rows.push_back(TotalsRow{c.scale->name, now, c.job->id, RecordOf(line), line});
    // Committed before the scale is told to clear them.
    c.store->replaceTotals(c.job->id, c.scale->name, rows);
    const auto t0 = Clock::now();
    code = Timed(c, vand_clear_totals(c.handle, c.scale->mode, c.scale->number, c.job->params.value("value", 0)), t0);
    // Written whether or not the clear succeeded, as the totals are already collected by then.
    c.store->audit(c.job->id, c.scale->name,
                   std::to_string(rows.size()) + " totals collected; clear: " + vand_strerror(code), c.job->source);
    return FromCode(code);
}

RunResult RunRead(RunContext& c) {
    const std::string op = c.job->params.value("op", "plr");
    RunResult pw = Password(c);
    if (pw.kind != RunResult::Kind::Done) return pw;
    Collected got;
    // Both ends default to 0 when the job gives no range.
    const int code = ReadRange(c, op, c.job->params.value("first", 0), c.job->params.value("last", 0), got);
    if (code != VAND_OK) return FromCode(code);
    json records = json::array();
    for (const std::string& line : got.lines) records.push_back(RecordJson(op, line));
    c.target->result = json{{"records", records}};
    return Result(RunResult::Kind::Done, VAND_OK);
}

RunResult RunCommand(RunContext& c) {
    RunResult pw = Password(c);
    if (pw.kind != RunResult::Kind::Done) return pw;
    const std::string& kind = c.job->kind;
    const std::vector<uint8_t>& data = c.job->data;
    const auto t0 = Clock::now();
    // A kind that matches no branch keeps this code, which is no link failure, so the job fails
    // instead of being tried again.
    int code = VAND_E_OPERATION;
    if (kind == "block") {
        code = vand_block(c.handle, c.scale->mode, c.scale->number);
    } else if (kind == "picture") {
        // Everything but "format" is written as the logo, including a job that does not say.
        const vand_picture which = c.job->params.value("picture", "logo") == "format" ? VAND_FORMAT : VAND_LOGO;
        code = vand_write_picture(c.handle, which, c.scale->mode, c.scale->number, data.data(), data.size());
    } else if (kind == "label") {
        code = vand_write_label(c.handle, c.scale->mode, c.scale->number, c.job->params.value("label", 0), data.data(),
                                data.size());
    }
    Timed(c, code, t0);
    c.store->audit(c.job->id, c.scale->name, kind + ": " + vand_strerror(code), c.job->source);
    return FromCode(code);
}

}  // namespace

// Decides for every kind of job whether a code is worth another try, and in RunWrite also whether
// a line is noted as unconfirmed or refused. Codes not listed count as final, so a new link error
// must be added here to be retried.
bool IsLinkFailure(int code) {
    switch (code) {
        case VAND_E_NO_LINK:
        case VAND_E_TIMEOUT:
        case VAND_E_CHECKSUM:
        case VAND_E_PURGE:
        case VAND_E_OTHER_SCALE:
        case VAND_E_OTHER_REQUEST:
        case VAND_E_LINK_LOST:
        case VAND_E_CONNECT:
        case VAND_E_HOST:
        case VAND_E_DEVICE:
        case VAND_E_SETTINGS:
            return true;
        default:
            return false;
    }
}

// Kinds not named here go to RunCommand, which fails those it does not know.
RunResult RunTarget(RunContext& c) {
    const std::string& kind = c.job->kind;
    if (kind == "write") return RunWrite(c);
    if (kind == "verify") return RunVerify(c);
    if (kind == "clear_totals") return RunClearTotals(c);
    if (kind == "read") return RunRead(c);
    return RunCommand(c);
}

}  // namespace vandd
