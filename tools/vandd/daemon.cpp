// SPDX-License-Identifier: MIT
#include "daemon.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "clock.h"
#include "hot_folder.h"
#include "line_survey.h"
#include "log.h"
#include "price_csv.h"
#include "price_text.h"
#include "record_fields.h"
#include "record_json.h"
#include "run_target.h"

namespace vandd {
namespace {

using nlohmann::json;

// The four end states, from which a target or job does not move on. JobState(), endJob() and
// through them the job's reporting rest on this list, so a new end state has to be added here or
// its jobs stay open.
bool Terminal(const std::string& state) {
    return state == "done" || state == "failed" || state == "expired" || state == "cancelled";
}

Failure Fail(int status, const std::string& code, const std::string& message) { return Failure{status, code, message}; }

// T appears only in the return type, so callers have to spell it out, as in Refuse<json>(...).
template <typename T>
Outcome<T> Refuse(int status, const std::string& code, const std::string& message) {
    Outcome<T> o;
    o.failure = Fail(status, code, message);
    return o;
}

template <typename T>
Outcome<T> Ok(T value) {
    Outcome<T> o;
    o.value = std::move(value);
    return o;
}

// Makes one level only: the parent has to exist, or the start fails with a runtime_error. A folder
// left by an earlier run (EEXIST) counts as success.
void MakeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0750) != 0 && errno != EEXIST)
        throw std::runtime_error(path + ": cannot make the folder: " + std::strerror(errno));
}

// The state of a job from its targets'.
std::string JobState(const std::vector<TargetRow>& targets) {
    // The "all" flags start true and the "any" flags false, so an empty list comes out as "done".
    // submitWith() does not store such a job, because resolve() refuses an empty target list.
    bool allEnded = true, anyRunning = false, anyWaiting = false, anyStarted = false, allDone = true,
         anyCancelled = false;
    for (const TargetRow& t : targets) {
        allEnded = allEnded && Terminal(t.state);
        anyRunning = anyRunning || t.state == "running";
        anyWaiting = anyWaiting || t.state == "waiting";
        anyStarted = anyStarted || t.state != "queued";
        allDone = allDone && t.state == "done";
        anyCancelled = anyCancelled || t.state == "cancelled";
    }
    // Once every target has ended, one that is not done spoils the job, and a cancelled one
    // outranks a failed one: done + failed gives "failed", done + failed + cancelled gives
    // "cancelled".
    if (allEnded) return allDone ? "done" : anyCancelled ? "cancelled" : "failed";
    if (anyRunning) return "running";
    if (anyWaiting) return "waiting";
    // Nothing runs or waits here, but some targets may have ended while others are still queued:
    // done + queued is a job under way, so "running", while queued + queued stays "queued".
    return anyStarted ? "running" : "queued";
}

// The kinds submitWith() accepts. Only some have checks of their own there; "block" gets no more
// than the checks shared by all.
const char* const kKinds[] = {"write", "verify", "clear_totals", "block", "read", "picture", "label"};

}  // namespace

// The order matters: the folders come before the database that lies in one of them, the store
// before the engine that keeps a reference to it, and the hot folder last as it calls back into
// this object. The engine reads config_, not the parameter, which has been moved from. No thread
// of this class starts before start().
Daemon::Daemon(Config config, std::string password) : config_(std::move(config)) {
    MakeFolder(config_.dataDir);
    for (const char* sub : {"incoming", "work", "done", "failed"}) MakeFolder(config_.dataDir + "/" + sub);
    store_ = std::make_unique<Store>(config_.dataDir + "/vandd.db");
    engine_ = std::make_unique<Engine>(config_, *store_, std::move(password));
    // Set before engine_->start(), so that no target can end unheard.
    engine_->onTargetEnded([this](int64_t job) { targetEnded(job); });
    hotFolder_ = std::make_unique<HotFolder>(config_, *this);
}

Daemon::~Daemon() { stop(); }

// Works from the store alone: it first settles or reschedules what was left, and only then lets
// the workers, the hot folder and the schedule thread run, so that nothing new mixes with the
// recovery.
void Daemon::start() {
    // Every target the last run left unfinished, from its last stored line.
    std::map<int64_t, std::vector<TargetRow>> left;
    for (TargetRow& t : store_->unfinishedTargets()) {
        if (config_.scale(t.scale) == nullptr) {
            // The configuration no longer has the scale: its target ends here.
            t.state = "failed";
            t.code = VAND_E_ARGUMENT;
            t.message = "the scale is no longer configured";
            t.nextTry.reset();
            store_->updateTarget(t);
            // Makes an entry without adding the target. A job whose unfinished targets all lost
            // their scale thus keeps an empty list and is ended below; without the entry it would
            // not be looked at there.
            left[t.jobId];
            continue;
        }
        // No worker holds the target any more after a restart, so "running" would be untrue. Its
        // stored progress is left as it is.
        if (t.state == "running") {
            t.state = "queued";
            store_->updateTarget(t);
        }
        left[t.jobId].push_back(t);
    }
    for (auto& [id, targets] : left) {
        if (targets.empty()) {
            // The other targets of this job had ended before, so its final state can now be worked
            // out and recorded.
            targetEnded(id);
            continue;
        }
        // Only the unfinished targets are handed on; those that ended in the last run are not sent
        // again.
        if (std::optional<JobRow> job = store_->job(id, false)) {
            Log("job " + std::to_string(id) + " resumed: " + std::to_string(targets.size()) + " scales to go");
            engine_->schedule(*job, targets);
        }
    }
    // Jobs whose last target ended just before the last run stopped, before
    // the job's own end or its hot folder report was recorded.
    for (const JobRow& j : store_->jobs())
        if (!j.reported) targetEnded(j.id);
    engine_->start();
    hotFolder_->start();
    schedule_ = std::thread([this] { scheduleLoop(); });
    Log("vandd started: " + std::to_string(config_.scales.size()) + " scales, data in " + config_.dataDir);
}

// Can be called more than once, as the destructor calls it too; a later call returns at once,
// without waiting for the first to finish. The flag is set under scheduleLock_ so that
// scheduleLoop() cannot miss the wake-up between its test and its wait.
void Daemon::stop() {
    {
        std::lock_guard<std::mutex> hold(scheduleLock_);
        if (stopping_) return;
        stopping_ = true;
    }
    scheduleWake_.notify_all();
    // The sources of new jobs end first, the schedule and then the hot folder, and the engine that
    // carries the jobs out last. The thread is not joinable when start() never ran.
    if (schedule_.joinable()) schedule_.join();
    if (hotFolder_) hotFolder_->stop();
    if (engine_) engine_->stop();
    Log("vandd stopped");
}

// Must not be called from inside the listener: targetEnded() holds listenLock_ during the call,
// and the mutex is not recursive, so the thread would wait for itself.
void Daemon::onTargetEnded(std::function<void(int64_t)> listener) {
    std::lock_guard<std::mutex> hold(listenLock_);
    listener_ = std::move(listener);
}

void Daemon::targetEnded(int64_t id) {
    // The job's own end is recorded first, so a listener that asks for the job's view sees the
    // final state.
    endJob(id);
    // Under the lock: once onTargetEnded() returns, the old listener is
    // not running and never will be again.
    std::lock_guard<std::mutex> hold(listenLock_);
    if (listener_) listener_(id);
}

// Runs after each target's end but acts only after the last one. Ending and reporting are two
// stored steps, each tested on its own, so a run that stopped between them is completed by start()
// without a second end time.
void Daemon::endJob(int64_t id) {
    // Two workers may end the last two targets of a job at the same moment. Without the lock both
    // could find it unreported and finish its work file twice.
    std::lock_guard<std::mutex> hold(endLock_);
    std::optional<JobRow> job = store_->job(id, false);
    if (!job) return;
    const std::vector<TargetRow> targets = store_->targets(id);
    const std::string state = JobState(targets);
    if (!Terminal(state)) return;
    if (!job->ended) {
        store_->setJobState(id, state, NowMs());
        Log("job " + std::to_string(id) + " " + job->kind + " " + state);
    }
    if (!job->reported) {
        // Only jobs that came with a "work" entry in submitWith()'s extra have a file to finish.
        if (job->params.contains("work")) {
            // Read again because the row above was fetched before setJobState() and still lacks
            // the end time and state that the report shows.
            std::optional<JobRow> ended = store_->job(id, false);
            hotFolder_->finish(view(*ended), job->params);
        }
        // Marked after finish(), not before: if the process dies in between, the next start()
        // repeats the report rather than losing it.
        store_->setJobReported(id);
    }
}

// Expands names to scales in the order asked, and within a group in the order of the
// configuration. A scale reached twice is kept once: if group "deli" holds s1 and s2, the names
// {"s2", "deli"} give s2, s1. One unknown name refuses the whole list, and out may then be partly
// filled.
bool Daemon::resolve(const std::vector<std::string>& names, std::vector<std::string>& out, Failure& why) const {
    std::set<std::string> seen;
    out.clear();
    for (const std::string& name : names) {
        bool found = false;
        for (const ScaleConfig& s : config_.scales) {
            if (s.name == name || std::find(s.groups.begin(), s.groups.end(), name) != s.groups.end()) {
                found = true;
                if (seen.insert(s.name).second) out.push_back(s.name);
            }
        }
        if (!found) {
            why = Fail(404, "unknown_scale", "\"" + name + "\" is no scale or group");
            return false;
        }
    }
    if (out.empty()) {
        why = Fail(400, "bad_request", "a job names its targets: scales or groups");
        return false;
    }
    return true;
}

Outcome<int64_t> Daemon::submit(const JobRequest& request) { return submitWith(request, json::object()); }

// Runs in three stages: settle the text and scales, check the fields the kind needs, then store
// and schedule. Every refusal comes before addJob(), so a refused request leaves nothing behind.
// The extra object becomes the base of the job's params, and the keys set here overwrite equal
// ones in it.
Outcome<int64_t> Daemon::submitWith(const JobRequest& r, const json& extra, bool* known) {
    if (std::find(std::begin(kKinds), std::end(kKinds), r.kind) == std::end(kKinds))
        return Refuse<int64_t>(400, "bad_request", "unknown job kind \"" + r.kind + "\"");
    JobRow job;
    job.kind = r.kind;
    job.created = NowMs();
    job.source = r.source.empty() ? "http" : r.source;
    job.publisherId = r.publisherId;
    job.params = extra;
    job.params["op"] = r.op;
    std::vector<std::string> scales;
    Failure why;
    std::map<std::string, std::vector<int64_t>> only;
    // A correction takes its scales, text and op from a finished verify; the request's own targets
    // and text are not used, and its kind is replaced by "write".
    if (r.correctsJob) {
        std::optional<JobRow> verify = store_->job(*r.correctsJob);
        if (!verify) return Refuse<int64_t>(404, "unknown_job", "no job " + std::to_string(*r.correctsJob));
        if (verify->kind != "verify" || !verify->ended)
            return Refuse<int64_t>(409, "conflict", "job " + std::to_string(*r.correctsJob) + " is no finished verify");
        for (const TargetRow& t : store_->targets(verify->id)) {
            // A target that failed before it had a result, or a verify that holds no differences,
            // adds nothing to correct.
            if (!t.result.is_object() || !t.result.contains("differences")) continue;
            for (const json& d : t.result["differences"]) only[t.scale].push_back(d.value("line", int64_t{0}));
            if (!only[t.scale].empty()) scales.push_back(t.scale);
        }
        if (scales.empty()) return Refuse<int64_t>(409, "conflict", "the verify found nothing to correct");
        job.kind = "write";
        job.text = verify->text;
        job.targets = scales;
        job.params["op"] = verify->params.value("op", "plw");
        job.params["corrects"] = *r.correctsJob;
    } else {
        if (!resolve(r.targets, scales, why)) return Refuse<int64_t>(why.status, why.code, why.message);
        // Keeps the names as asked, groups included, for display; the expanded scales go into the
        // target rows.
        job.targets = r.targets;
    }
    const bool records = job.kind == "write" || job.kind == "verify";
    if (records && !r.correctsJob) {
        // A verify of an earlier write reuses that job's text and op, so the comparison is with
        // what was sent and not with what the request carries.
        if (r.verifiesJob) {
            std::optional<JobRow> written = store_->job(*r.verifiesJob);
            if (!written) return Refuse<int64_t>(404, "unknown_job", "no job " + std::to_string(*r.verifiesJob));
            if (written->kind != "write") return Refuse<int64_t>(409, "conflict", "job " + std::to_string(*r.verifiesJob) + " is no write");
            job.text = written->text;
            job.params["op"] = written->params.value("op", "plw");
            job.params["verifies"] = *r.verifiesJob;
        } else if (!r.csv.empty()) {
            std::string error;
            if (!r.text.empty()) return Refuse<int64_t>(400, "bad_request", "give text or csv, not both");
            if (!CsvToLines(r.csv, r.op, job.text, error)) return Refuse<int64_t>(400, "bad_csv", error);
        } else {
            job.text = r.text;
        }
        if (ReadOpFor(job.params["op"].get<std::string>()).empty())
            return Refuse<int64_t>(400, "bad_request", "\"" + r.op + "\" is no record write");
        // One scale with a line of its own is enough. The others stay targets even if the text
        // holds nothing for their mode and number.
        bool any = false;
        for (const std::string& name : scales) {
            const ScaleConfig* s = config_.scale(name);
            any = any || !PlanLines(job.text, s->mode, s->number).empty();
        }
        if (!any) return Refuse<int64_t>(400, "no_lines", "no line of the text is for the scales named");
    }
    // A read needs a range, while for a verify a negative first means that none was given. Equal
    // ends are allowed: 7 to 7 is one record.
    if (job.kind == "read" || (job.kind == "verify" && r.first >= 0)) {
        if (r.first < 0 || r.last < r.first || r.last > 65535)
            return Refuse<int64_t>(400, "bad_range", "first and last: 0-65535, first not above last");
        job.params["first"] = r.first;
        job.params["last"] = r.last;
        // A request still carrying the write op "plw" is turned into its read counterpart; another
        // op passes unchanged.
        if (job.kind == "read") job.params["op"] = r.op == "plw" ? "plr" : r.op;
    }
    if (job.kind == "clear_totals") {
        if (r.value < 0 || r.value > 7) return Refuse<int64_t>(400, "bad_request", "value: 0-7");
        job.params["value"] = r.value;
    }
    if (job.kind == "picture") {
        if (r.picture != "logo" && r.picture != "format")
            return Refuse<int64_t>(400, "bad_request", "picture: \"logo\" or \"format\"");
        job.params["picture"] = r.picture;
    }
    if (job.kind == "label") {
        if (r.label < 0 || r.label > 9) return Refuse<int64_t>(400, "bad_request", "label: 0-9");
        job.params["label"] = r.label;
    }
    if ((job.kind == "picture" || job.kind == "label") && r.data.empty())
        return Refuse<int64_t>(400, "bad_request", "a " + job.kind + " job carries the file's bytes");
    job.data = r.data;
    // An absent start means now. A start in the past is accepted, since only the deadline is
    // compared with it.
    job.start = job.created;
    if (!r.start.empty() && !ParseRfc3339(r.start, job.start))
        return Refuse<int64_t>(400, "bad_time", "start: \"" + r.start + "\" is no RFC 3339 time");
    // Counted from the later of the two times, so a past start does not eat into the allowance.
    // With deadlineS 86400 and a start one hour after creation, the deadline is 3,600,000 +
    // 86,400,000 = 90,000,000 ms after creation. The LL keeps the product from overflowing an int,
    // which it would above 2,147,483 seconds.
    job.deadline = std::max(job.start, job.created) + config_.deadlineS * 1000LL;
    if (!r.deadline.empty() && !ParseRfc3339(r.deadline, job.deadline))
        return Refuse<int64_t>(400, "bad_time", "deadline: \"" + r.deadline + "\" is no RFC 3339 time");
    if (job.deadline <= job.start) return Refuse<int64_t>(400, "bad_time", "the deadline is not after the start");
    std::vector<TargetRow> targets;
    for (const std::string& name : scales) {
        TargetRow t;
        t.scale = name;
        // Limits a correction to the lines that differed on this scale; other jobs leave the list
        // unset.
        if (r.correctsJob) t.onlyLines = only[name];
        targets.push_back(t);
    }
    // The job is stored before it is scheduled, so a stop between the two loses nothing: start()
    // finds the targets in the store.
    try {
        bool stored = false;
        job.id = store_->addJob(job, targets, &stored);
        if (known != nullptr) *known = stored;
        // A repeated publisher id is a success with the earlier job's id. Returning here keeps
        // that job from being scheduled a second time.
        if (stored) return Ok<int64_t>(job.id);
    } catch (const std::exception& e) {
        return Refuse<int64_t>(503, "storage", e.what());
    }
    Log("job " + std::to_string(job.id) + " " + job.kind + " from " + job.source + ": " +
        std::to_string(targets.size()) + " scales" + (job.start > job.created ? ", starts " + Rfc3339(job.start) : ""));
    // The id exists only once addJob() has returned, so the rows for the engine get it here.
    for (TargetRow& t : targets) t.jobId = job.id;
    engine_->schedule(job, targets);
    return Ok<int64_t>(job.id);
}

ScaleView Daemon::scaleView(const ScaleConfig& s) {
    ScaleView v;
    v.name = s.name;
    v.link = s.link;
    v.number = s.number;
    v.mode = s.mode;
    v.groups = s.groups;
    const ScaleLive l = engine_->live(s.name);
    v.state = l.state;
    v.since = Rfc3339(l.since);
    v.lastContact = Rfc3339(l.lastContact);
    v.lastCode = l.lastCode;
    v.waitingJobs = engine_->pending(s.name);
    return v;
}

std::vector<ScaleView> Daemon::scales() {
    std::vector<ScaleView> all;
    for (const ScaleConfig& s : config_.scales) all.push_back(scaleView(s));
    return all;
}

std::optional<ScaleView> Daemon::scale(const std::string& name) {
    const ScaleConfig* s = config_.scale(name);
    if (s == nullptr) return std::nullopt;
    return scaleView(*s);
}

namespace {
struct Lines {
    std::vector<std::string> all;
};
// Has C linkage because a C library calls it. The line is copied by its length, so it need not end
// in a null byte and does not have to outlive the call.
extern "C" int Collect(void* user, size_t, const char* line, size_t length) {
    static_cast<Lines*>(user)->all.emplace_back(line, length);
    return 0;
}
}  // namespace

// Asks the scale directly, without storing a job. Two failures are kept apart: the link did not
// open (ran is false) and the exchange itself failed (code).
Outcome<json> Daemon::readRecords(const std::string& name, const std::string& op, int first, int last) {
    const ScaleConfig* s = config_.scale(name);
    if (s == nullptr) return Refuse<json>(404, "unknown_scale", "no scale \"" + name + "\"");
    // The count is last - first + 1, so 0 to 9999 passes with 10000 records and 0 to 10000 is
    // refused.
    if (first < 0 || last < first || last > 65535 || last - first >= 10000)
        return Refuse<json>(400, "bad_range", "first and last: 0-65535, first not above last, at most 10000 records");
    // The reads allowed are the counterparts of the record writes, plus four that are listed by
    // name below.
    bool known = false;
    for (const char* w : {"plw", "caw", "famw", "pldw", "relw", "cbw", "cfgmw", "bobw", "epromw"})
        known = known || ReadOpFor(w) == op;
    if (!known && op != "totvnxr" && op != "acvnr" && op != "acplr" && op != "opvnxr")
        return Refuse<json>(400, "bad_request", "\"" + op + "\" is no record read");
    Lines got;
    int code = VAND_OK;
    // The lambda writes to code and got by reference, so both have to stay alive until exchange()
    // has run it. The calls for pictures and surveys below rely on the same.
    const bool ran = engine_->exchange(name, [&](vand_t* h) {
        code = vand_read_records(h, op.c_str(), s->mode, s->number, first, last, 0, &Collect, &got);
    });
    if (!ran) return Refuse<json>(503, "scale_offline", "the link of " + name + " cannot be opened");
    // A link failure becomes 503, worth trying again later; any other code is the exchange's own
    // refusal, 409.
    if (code != VAND_OK)
        return Refuse<json>(IsLinkFailure(code) ? 503 : 409, IsLinkFailure(code) ? "scale_offline" : "scale_refused",
                            std::to_string(code) + " " + vand_strerror(code));
    json records = json::array();
    for (const std::string& line : got.all) records.push_back(RecordJson(op, line));
    return Ok<json>(records);
}

Outcome<std::string> Daemon::readPicture(const std::string& name, const std::string& which) {
    const ScaleConfig* s = config_.scale(name);
    if (s == nullptr) return Refuse<std::string>(404, "unknown_scale", "no scale \"" + name + "\"");
    if (which != "logo" && which != "format")
        return Refuse<std::string>(404, "unknown_picture", "a scale has the pictures logo and format");
    const vand_picture picture = which == "logo" ? VAND_LOGO : VAND_FORMAT;
    // Sized for the picture asked for: 62 + 24 * 48 = 1214 bytes for the logo, 62 + 24 * 256 =
    // 6206 for the format. The whole buffer is returned, with zeros wherever the read wrote
    // nothing.
    std::string bitmap(62 + 24 * (picture == VAND_LOGO ? 48 : 256), '\0');
    int code = VAND_OK;
    const bool ran = engine_->exchange(name, [&](vand_t* h) {
        code = vand_read_picture(h, picture, s->mode, s->number, bitmap.data(), bitmap.size(), nullptr);
    });
    if (!ran) return Refuse<std::string>(503, "scale_offline", "the link of " + name + " cannot be opened");
    if (code != VAND_OK)
        return Refuse<std::string>(IsLinkFailure(code) ? 503 : 409, IsLinkFailure(code) ? "scale_offline" : "scale_refused",
                                   std::to_string(code) + " " + vand_strerror(code));
    return Ok<std::string>(bitmap);
}

Outcome<LineSurvey> Daemon::surveyLine(const std::string& name, int addresses) {
    const ScaleConfig* s = config_.scale(name);
    if (s == nullptr) return Refuse<LineSurvey>(404, "unknown_scale", "no scale \"" + name + "\"");
    // 0 passes as "not given" and selects the default worked out below.
    if (addresses < 0 || addresses > 32) return Refuse<LineSurvey>(400, "bad_request", "addresses: 1-32");
    // The scales the service knows on this link; by default the survey polls
    // up to the highest of their numbers, and further when a scale that
    // answers counts more on the line.
    const std::string key = s->url.key();
    int highest = 1;
    // Numbers above 32 are cut to the survey's limit: scales 3 and 40 on one link give 32, scales
    // 2 and 5 give 5.
    for (const ScaleConfig& other : config_.scales)
        if (other.url.key() == key) highest = std::max(highest, std::min(other.number, 32));
    vand_survey survey{};
    int code = VAND_OK;
    // On the link's worker: never beside another exchange on the same line.
    const bool ran = engine_->exchange(name, [&](vand_t* h) {
        code = vand_survey_line(h, addresses > 0 ? addresses : highest, &survey);
    });
    if (!ran) {
        // Why the link did not open, as its last probe found.
        const int why = engine_->live(name).lastCode;
        return Refuse<LineSurvey>(503, "scale_offline", "the link of " + name + " cannot be opened" +
                                      (why != VAND_OK ? ": " + std::to_string(why) + " " + vand_strerror(why) : ""));
    }
    if (code != VAND_OK)
        return Refuse<LineSurvey>(IsLinkFailure(code) ? 503 : 409, IsLinkFailure(code) ? "scale_offline" : "scale_refused",
                                  std::to_string(code) + " " + vand_strerror(code));
    LineSurvey view = SurveyView(survey);
    view.link = s->link;
    for (const ScaleConfig& other : config_.scales) {
        if (other.url.key() != key) continue;
        // Lists each scale configured on this link, whether or not it answered. An address carries
        // more than one name when scales share a number on the link.
        view.scales.push_back(other.name);
        for (SurveyAddress& a : view.addresses)
            if (a.address == other.number) a.configured.push_back(other.name);
    }
    Log("line of " + name + " surveyed: " + std::to_string(survey.scale_count) + " scales answered");
    return Ok<LineSurvey>(view);
}

JobView Daemon::view(const JobRow& row) {
    JobView v;
    v.id = row.id;
    v.kind = row.kind;
    v.created = Rfc3339(row.created);
    v.start = Rfc3339(row.start);
    v.deadline = Rfc3339(row.deadline);
    v.ended = row.ended ? Rfc3339(*row.ended) : "";
    v.source = row.source;
    v.targets = row.targets;
    const std::vector<TargetRow> targets = store_->targets(row.id);
    // An ended job shows its stored state; an open one is worked out from its targets at each
    // call, so it follows them without a write to the store.
    v.state = row.ended ? row.state : JobState(targets);
    for (const TargetRow& t : targets) {
        TargetView tv;
        tv.scale = t.scale;
        tv.state = t.state;
        tv.code = t.code;
        tv.message = t.message;
        tv.linesSent = static_cast<size_t>(t.linesSent);
        if (t.firstFailedLine) tv.firstFailedLine = static_cast<size_t>(*t.firstFailedLine);
        // A target may keep an old retry time after it has moved on, so the time is shown only
        // while it waits.
        tv.nextTry = t.state == "waiting" && t.nextTry ? Rfc3339(*t.nextTry) : "";
        if (t.result.is_object() && t.result.contains("differences")) tv.differences = t.result["differences"];
        if (t.result.is_object() && t.result.contains("records")) tv.records = t.result["records"];
        v.scales.push_back(tv);
    }
    return v;
}

std::vector<JobView> Daemon::jobs() {
    std::vector<JobView> all;
    for (const JobRow& j : store_->jobs()) all.push_back(view(j));
    return all;
}

std::optional<JobView> Daemon::job(int64_t id) {
    std::optional<JobRow> row = store_->job(id, false);
    if (!row) return std::nullopt;
    return view(*row);
}

// Success means the cancel was passed to the engine, not that the job has ended; its end is
// recorded through targetEnded() like any other.
Outcome<bool> Daemon::cancel(int64_t id) {
    std::optional<JobRow> row = store_->job(id, false);
    if (!row) return Refuse<bool>(404, "unknown_job", "no job " + std::to_string(id));
    if (row->ended) return Refuse<bool>(409, "conflict", "job " + std::to_string(id) + " has ended: " + row->state);
    engine_->cancel(id);
    Log("job " + std::to_string(id) + " cancel asked");
    return Ok<bool>(true);
}

Outcome<json> Daemon::totals(const std::string& from, const std::string& to) {
    // An empty bound stays unset and leaves that side open. A bound that does not parse refuses
    // the request instead of widening it.
    std::optional<int64_t> a, b;
    int64_t v = 0;
    if (!from.empty()) {
        if (!ParseRfc3339(from, v)) return Refuse<json>(400, "bad_time", "from: \"" + from + "\" is no RFC 3339 time");
        a = v;
    }
    if (!to.empty()) {
        if (!ParseRfc3339(to, v)) return Refuse<json>(400, "bad_time", "to: \"" + to + "\" is no RFC 3339 time");
        b = v;
    }
    json rows = json::array();
    for (const TotalsRow& r : store_->totals(a, b)) {
        json o = RecordJson("totvnxr", r.line);
        rows.push_back(json{{"scale", r.scale}, {"collected", Rfc3339(r.collected)}, {"job", r.jobId},
                            {"record", r.record}, {"line", r.line}, {"fields", o}});
    }
    return Ok<json>(rows);
}

Metrics Daemon::metrics() {
    Metrics m;
    for (const ScaleConfig& s : config_.scales) {
        ++m.scalesTotal;
        if (engine_->live(s.name).state == "online") ++m.scalesOnline;
    }
    m.targetsByState = store_->targetsByState();
    m.linesSent = store_->linesStored();
    m.failuresByCode = store_->failuresByCode();
    engine_->latency().read(m.latencyBucketsMs, m.latencyCounts, m.latencySumMs, m.latencyCount);
    return m;
}

// Holds scheduleLock_ except while waiting or submitting. The time is worked out afresh on each
// round, so a changed clock is taken into account at the next one.
void Daemon::scheduleLoop() {
    std::unique_lock<std::mutex> hold(scheduleLock_);
    while (!stopping_) {
        if (config_.verifyAt.empty()) {
            // With no daily time the thread only waits for stop(), which then joins it as usual.
            scheduleWake_.wait(hold, [this] { return stopping_; });
            break;
        }
        const int64_t at = NextLocalTime(NowMs(), config_.verifyAt);
        scheduleWake_.wait_for(hold, std::chrono::milliseconds(at - NowMs()), [this] { return stopping_; });
        // The wait may end before the wall clock reaches the time, for instance when the clock was
        // set back; the loop then works out a new wait instead of verifying early.
        if (stopping_ || NowMs() < at) continue;
        // Released so that stop() can set its flag while the store is read and the job submitted;
        // stop() then waits in join() for this round to end.
        hold.unlock();
        // The daily verify: the last write job, on its scales.
        std::optional<int64_t> last;
        for (const JobRow& j : store_->jobs())
            if (j.kind == "write" && j.ended) last = j.id;
        // Without a finished write there is nothing to compare with, and the day is skipped.
        if (last) {
            JobRequest r;
            r.kind = "verify";
            r.verifiesJob = last;
            r.targets = config_.verifyTargets;
            // An empty list means every configured scale, not the scales the write job went to;
            // submitWith() refuses only if none of them has a line in the text.
            if (r.targets.empty())
                for (const ScaleConfig& s : config_.scales) r.targets.push_back(s.name);
            r.source = "schedule";
            const Outcome<int64_t> o = submit(r);
            if (!o) Log("daily verify not started: " + o.failure.message);
        }
        hold.lock();
    }
}

}  // namespace vandd
