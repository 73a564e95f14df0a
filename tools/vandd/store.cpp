// SPDX-License-Identifier: MIT
#include "store.h"

#include "clock.h"
#include "schema.h"

namespace vandd {
namespace {

using nlohmann::json;

// Keeps jobs, their targets, line outcomes, scale states, audit entries and collected totals in
// SQLite. Changes are queued as functions by post and run by one committer thread on writer_,
// which puts all that has gathered into one transaction. write waits for the commit and throws the
// change's error; lineStoredSoon only queues, and done does the waiting later. Queries go through
// read instead and see what has been committed. The queue and the done flags are shared under
// queueLock_.
#define TARGET_COLUMNS \
    "job_id, scale, state, code, message, lines_sent, first_failed_line, next_try, attempts, only_lines, result"
// The eleven placeholders stand in the order of TARGET_COLUMNS, which TargetFrom and BindTarget
// also follow by position. A new column has to be added in all of these and in the queries that
// list the columns themselves.
const char kInsertTarget[] = "INSERT INTO targets(" TARGET_COLUMNS ") VALUES(?,?,?,?,?,?,?,?,?,?,?)";

// Columns count from 0 here, while the parameters in BindTarget count from 1.
TargetRow TargetFrom(const Stmt& q) {
    TargetRow t;
    t.jobId = q.integer(0);
    t.scale = q.text(1);
    t.state = q.text(2);
    t.code = static_cast<int>(q.integer(3));
    t.message = q.text(4);
    t.linesSent = q.integer(5);
    t.firstFailedLine = q.maybe(6);
    t.nextTry = q.maybe(7);
    t.attempts = static_cast<int>(q.integer(8));
    const std::string only = q.text(9);
    // An unset list and an empty one stay apart: unset is stored as NULL, an empty list as the
    // text "[]", which is parsed back to an empty vector.
    if (!only.empty()) t.onlyLines = json::parse(only).get<std::vector<int64_t>>();
    const std::string result = q.text(10);
    if (!result.empty()) t.result = json::parse(result);
    return t;
}

// Binds parameters 1 to 11, for the insert as well as for updateTarget's numbered placeholders.
void BindTarget(Stmt& s, const TargetRow& t) {
    s.bind(1, t.jobId).bind(2, t.scale).bind(3, t.state).bind(4, int64_t{t.code}).bind(5, t.message);
    s.bind(6, t.linesSent).bind(7, t.firstFailedLine).bind(8, t.nextTry).bind(9, int64_t{t.attempts});
    if (t.onlyLines) s.bind(10, json(*t.onlyLines).dump());
    else s.bindNull(10);
    if (t.result.is_null()) s.bindNull(11);
    else s.bind(11, t.result.dump());
}

}  // namespace

Store::Store(const std::string& path) {
    writer_.open(path);
    writer_.exec("PRAGMA journal_mode=WAL");
    // A process killed loses nothing committed in WAL mode with NORMAL; only
    // a power cut may take the last commits back.
    writer_.exec("PRAGMA synchronous=NORMAL");
    // Fewer checkpoints (each syncs the files) while lines pour in.
    writer_.exec("PRAGMA wal_autocheckpoint=8000");
    // The tables must be in place before the second connection and the committer start. After this
    // the committer runs the changes on writer_.
    Migrate(writer_);
    reader_.open(path);
    committer_ = std::thread([this] { commitLoop(); });
}

// One queued change, owned jointly by the queue and whoever waits for it. The committer sets error
// before it sets done under queueLock_, so a waiter that sees done can read error.
struct Store::Pending {
    std::function<void(Db&)> change;
    bool done = false;
    std::string error;
};

// Changes already queued are still committed: the loop returns only once it finds the queue empty.
Store::~Store() {
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        stop_ = true;
    }
    queued_.notify_all();
    if (committer_.joinable()) committer_.join();
}

// Returns without waiting. The change may run after the caller has returned, so whatever it
// captures must be held by value unless the caller goes on to wait in done.
std::shared_ptr<Store::Pending> Store::post(std::function<void(Db&)> change) {
    auto p = std::make_shared<Pending>();
    p->change = std::move(change);
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        queue_.push_back(p);
    }
    queued_.notify_one();
    return p;
}

// Throws the change's failure on the caller's thread, as a runtime_error carrying just the
// message.
void Store::done(const std::shared_ptr<Pending>& p) {
    std::unique_lock<std::mutex> hold(queueLock_);
    committed_.wait(hold, [&] { return p->done; });
    if (!p->error.empty()) throw std::runtime_error(p->error);
}

// Capturing by reference is fine here because done keeps the caller in place until the change has
// run. It must not be called from inside a change: the committer would wait for itself.
void Store::write(const std::function<void(Db&)>& change) { done(post([&change](Db& db) { change(db); })); }

void Store::commitLoop() {
    std::unique_lock<std::mutex> hold(queueLock_);
    for (;;) {
        queued_.wait(hold, [this] { return stop_ || !queue_.empty(); });
        // The wait ends on a stop or on work, so an empty queue here means a stop with nothing
        // left to do.
        if (queue_.empty()) return;
        std::vector<std::shared_ptr<Pending>> batch;
        // Takes everything queued so far. Changes posted while this batch commits gather for the
        // next one, so many small writes share one commit: if five arrive meanwhile, the next
        // transaction holds five.
        batch.swap(queue_);
        // Callers can go on posting while the database works.
        hold.unlock();
        // All in one transaction; when that fails, each alone, so that one
        // change's failure is its own.
        if (!commit(batch))
            for (const std::shared_ptr<Pending>& p : batch) (void)commit({p});
        hold.lock();
        // Set only after the commit, or after the single tries, so nobody is told of a change that
        // could still be rolled back.
        for (const std::shared_ptr<Pending>& p : batch) p->done = true;
        committed_.notify_all();
    }
}

// Runs the batch in one transaction and says whether it was committed. A change can run twice,
// first with the batch and then alone, so it must touch nothing but the database and results that
// a second run overwrites.
bool Store::commit(const std::vector<std::shared_ptr<Pending>>& batch) {
    try {
        Stmt(writer_, "BEGIN IMMEDIATE").run();
        for (const std::shared_ptr<Pending>& p : batch) p->change(writer_);
        Stmt(writer_, "COMMIT").run();
        // Clears the batch's error from changes that then succeeded alone.
        for (const std::shared_ptr<Pending>& p : batch) p->error.clear();
        return true;
    } catch (const std::exception& e) {
        // After a failed batch each change carries this message for the moment; its own try then
        // clears or replaces it.
        for (const std::shared_ptr<Pending>& p : batch) p->error = e.what();
        // ROLLBACK itself fails when no transaction is open, for example because BEGIN was what
        // failed. That must not hide the first error or end the thread.
        try {
            writer_.exec("ROLLBACK");
        } catch (const std::exception&) {
        }
        return false;
    }
}

// Inserts the job and its targets in one change, so a job is not stored without them. When the
// publisher's id is already there, nothing is written and the earlier job's id is returned, with
// *known set to true.
int64_t Store::addJob(const JobRow& job, const std::vector<TargetRow>& targets, bool* known) {
    int64_t id = 0;
    if (known != nullptr) *known = false;
    write([&](Db& db) {
        // One writer: nothing comes between this look and the insert.
        if (!job.publisherId.empty()) {
            Stmt q(db, "SELECT id FROM jobs WHERE publisher_id = ?");
            q.bind(1, job.publisherId);
            // Also finds a job inserted earlier in the same batch, as both changes run on the same
            // connection.
            if (q.step()) {
                id = q.integer(0);
                if (known != nullptr) *known = true;
                return;
            }
        }
        Stmt s(db,
               "INSERT INTO jobs(kind, state, created, start, deadline, source, targets, params, text, data, "
               "publisher_id) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
        s.bind(1, job.kind).bind(2, job.state).bind(3, job.created).bind(4, job.start).bind(5, job.deadline);
        s.bind(6, job.source).bind(7, json(job.targets).dump()).bind(8, job.params.dump()).bind(9, job.text);
        s.bind(10, job.data);
        // NULL rather than an empty text: a unique index in SQLite admits any number of NULLs but
        // only one empty string, so a second job without a publisher would be refused.
        if (job.publisherId.empty()) s.bind(11, std::optional<int64_t>{});
        else s.bind(11, job.publisherId);
        s.run();
        // Read before the targets go in, since those inserts add rows of their own.
        id = db.lastId();
        for (TargetRow t : targets) {
            t.jobId = id;
            Stmt ins(db, kInsertTarget);
            BindTarget(ins, t);
            ins.run();
        }
    });
    return id;
}

// An empty ended writes NULL and so clears an earlier end time.
void Store::setJobState(int64_t id, const std::string& state, std::optional<int64_t> ended) {
    write([&](Db& db) { Stmt(db, "UPDATE jobs SET state = ?, ended = ? WHERE id = ?").bind(1, state).bind(2, ended).bind(3, id).run(); });
}

void Store::setJobReported(int64_t id) {
    write([&](Db& db) { Stmt(db, "UPDATE jobs SET reported = 1 WHERE id = ?").bind(1, id).run(); });
}

// Replaces all columns but the key. The numbered placeholders let BindTarget's order serve
// although job and scale come last in the statement. A target that is not in the table is not
// added.
void Store::updateTarget(const TargetRow& t) {
    write([&](Db& db) {
        Stmt s(db,
               "UPDATE targets SET state = ?3, code = ?4, message = ?5, lines_sent = ?6, first_failed_line = ?7, "
               "next_try = ?8, attempts = ?9, only_lines = ?10, result = ?11 WHERE job_id = ?1 AND scale = ?2");
        BindTarget(s, t);
        s.run();
    });
}

// Returns once the line is committed, unlike lineStoredSoon, whose caller can send the next line
// and pass the result to done later.
void Store::lineStored(int64_t job, const std::string& scale, int64_t line) { done(lineStoredSoon(job, scale, line)); }

std::shared_ptr<Store::Pending> Store::lineStoredSoon(int64_t job, const std::string& scale, int64_t line) {
    // Taken when the line is reported, not when its batch gets committed.
    const int64_t at = NowMs();
    // Captured by value, as the change outlives this call. A line that failed before becomes
    // stored, while one already stored keeps its first time.
    return post([job, scale, line, at](Db& db) {
        Stmt s(db,
               "INSERT INTO lines(job_id, scale, line, outcome, code, at) VALUES(?,?,?,'stored',0,?) "
               "ON CONFLICT(job_id, scale, line) DO UPDATE SET outcome = 'stored', code = 0, at = excluded.at "
               "WHERE lines.outcome <> 'stored'");
        s.bind(1, job).bind(2, scale).bind(3, line).bind(4, at);
        s.run();
    });
}

// A later failure replaces an earlier one. With outcomes failure, stored, failure for the same
// line, the row ends as stored and the last call changes nothing.
void Store::lineFailed(int64_t job, const std::string& scale, int64_t line, const std::string& outcome, int code) {
    write([&](Db& db) {
        // A line stored once stays stored: the scale holds it.
        Stmt s(db,
               "INSERT INTO lines(job_id, scale, line, outcome, code, at) VALUES(?,?,?,?,?,?) "
               "ON CONFLICT(job_id, scale, line) DO UPDATE SET outcome = excluded.outcome, code = excluded.code, "
               "at = excluded.at WHERE lines.outcome <> 'stored'");
        s.bind(1, job).bind(2, scale).bind(3, line).bind(4, outcome).bind(5, int64_t{code}).bind(6, NowMs());
        s.run();
    });
}

// Adds the scale on its first report and overwrites its row afterwards. An empty since or
// lastContact writes NULL over the earlier value.
void Store::setScale(const ScaleRow& r) {
    write([&](Db& db) {
        Stmt s(db,
               "INSERT INTO scales(name, state, since, last_contact, last_code) VALUES(?,?,?,?,?) "
               "ON CONFLICT(name) DO UPDATE SET state = excluded.state, since = excluded.since, "
               "last_contact = excluded.last_contact, last_code = excluded.last_code");
        s.bind(1, r.name).bind(2, r.state).bind(3, r.since).bind(4, r.lastContact).bind(5, int64_t{r.lastCode});
        s.run();
    });
}

void Store::audit(int64_t job, const std::string& scale, const std::string& what, const std::string& source) {
    write([&](Db& db) {
        Stmt s(db, "INSERT INTO audit(at, job_id, scale, what, source) VALUES(?,?,?,?,?)");
        s.bind(1, NowMs()).bind(2, job).bind(3, scale).bind(4, what).bind(5, source);
        s.run();
    });
}

// Deletes and inserts in one change, so totals collected again for the same job and scale do not
// count double, and readers do not see the gap between. An empty list just removes the old rows.
// The rows should carry the same job and scale as the arguments, because the delete goes by the
// arguments and the inserts by the rows.
void Store::replaceTotals(int64_t job, const std::string& scale, const std::vector<TotalsRow>& rows) {
    write([&](Db& db) {
        Stmt(db, "DELETE FROM totals WHERE job_id = ? AND scale = ?").bind(1, job).bind(2, scale).run();
        for (const TotalsRow& r : rows) {
            Stmt s(db, "INSERT INTO totals(scale, collected, job_id, record, line) VALUES(?,?,?,?,?)");
            s.bind(1, r.scale).bind(2, r.collected).bind(3, r.jobId).bind(4, r.record).bind(5, r.line);
            s.run();
        }
    });
}

// Empty when there is no such job. Without withText the text and the data stay out of the query's
// result, which keeps listings light.
std::optional<JobRow> Store::job(int64_t id, bool withText) {
    return read([&](Db& db) -> std::optional<JobRow> {
        Stmt q(db,
               "SELECT id, kind, state, created, start, deadline, ended, source, targets, params, reported, "
               "CASE WHEN ?2 THEN text ELSE '' END, CASE WHEN ?2 THEN data END, COALESCE(publisher_id, '') FROM jobs "
               "WHERE id = ?1");
        // The flag is bound once and used by both CASE expressions.
        q.bind(1, id).bind(2, int64_t{withText ? 1 : 0});
        if (!q.step()) return std::nullopt;
        JobRow j;
        j.id = q.integer(0);
        j.kind = q.text(1);
        j.state = q.text(2);
        j.created = q.integer(3);
        j.start = q.integer(4);
        j.deadline = q.integer(5);
        j.ended = q.maybe(6);
        j.source = q.text(7);
        j.targets = json::parse(q.text(8)).get<std::vector<std::string>>();
        j.params = json::parse(q.text(9));
        j.reported = q.integer(10) != 0;
        j.text = q.text(11);
        j.data = q.blob(12);
        j.publisherId = q.text(13);
        return j;
    });
}

// Collects the ids first and then reads each job in a read of its own, so the list is not one
// snapshot: a state may change between two of them. Text and data are left empty.
std::vector<JobRow> Store::jobs() {
    std::vector<int64_t> ids = read([&](Db& db) {
        std::vector<int64_t> all;
        Stmt q(db, "SELECT id FROM jobs ORDER BY id");
        while (q.step()) all.push_back(q.integer(0));
        return all;
    });
    std::vector<JobRow> out;
    for (int64_t id : ids)
        if (auto j = job(id, false)) out.push_back(std::move(*j));
    return out;
}

// In the order the targets were inserted. The count for one under way comes from lines: with
// lines_sent at 0 and 120 lines stored, linesSent is 120. runTask relies on this when it takes up
// a target again.
std::vector<TargetRow> Store::targets(int64_t job) {
    return read([&](Db& db) {
        std::vector<TargetRow> all;
        // A target under way counts its stored lines as they come; an ended
        // one has its count.
        Stmt q(db,
               "SELECT job_id, scale, state, code, message, CASE WHEN state IN ('queued', 'running', 'waiting') "
               "THEN (SELECT count(*) FROM lines l WHERE l.job_id = t.job_id AND l.scale = t.scale AND "
               "l.outcome = 'stored') ELSE lines_sent END, first_failed_line, next_try, attempts, only_lines, result "
               "FROM targets t WHERE job_id = ? ORDER BY rowid");
        q.bind(1, job);
        while (q.step()) all.push_back(TargetFrom(q));
        return all;
    });
}

// Here linesSent is the column as last written by updateTarget, not the live count that targets
// gives.
std::vector<TargetRow> Store::unfinishedTargets() {
    return read([&](Db& db) {
        std::vector<TargetRow> all;
        Stmt q(db, "SELECT " TARGET_COLUMNS " FROM targets WHERE state IN ('queued', 'running', 'waiting') ORDER BY job_id, rowid");
        while (q.step()) all.push_back(TargetFrom(q));
        return all;
    });
}

// Lines that failed are left out, so they do not pass for lines the scale already holds.
std::set<int64_t> Store::storedLines(int64_t job, const std::string& scale) {
    return read([&](Db& db) {
        std::set<int64_t> all;
        Stmt q(db, "SELECT line FROM lines WHERE job_id = ? AND scale = ? AND outcome = 'stored'");
        q.bind(1, job).bind(2, scale);
        while (q.step()) all.insert(q.integer(0));
        return all;
    });
}

std::vector<ScaleRow> Store::scales() {
    return read([&](Db& db) {
        std::vector<ScaleRow> all;
        Stmt q(db, "SELECT name, state, since, last_contact, last_code FROM scales");
        while (q.step()) {
            ScaleRow r;
            r.name = q.text(0);
            r.state = q.text(1);
            r.since = q.maybe(2);
            r.lastContact = q.maybe(3);
            r.lastCode = static_cast<int>(q.integer(4));
            all.push_back(r);
        }
        return all;
    });
}

// The range is half open, and an empty end binds NULL and sets no limit. From 1000 to 2000
// includes a row collected at 1000 but not one at 2000, so adjoining ranges do not share a row.
std::vector<TotalsRow> Store::totals(std::optional<int64_t> from, std::optional<int64_t> to) {
    return read([&](Db& db) {
        std::vector<TotalsRow> all;
        Stmt q(db,
               "SELECT scale, collected, job_id, record, line FROM totals WHERE (?1 IS NULL OR collected >= ?1) "
               "AND (?2 IS NULL OR collected < ?2) ORDER BY collected, scale, record");
        q.bind(1, from).bind(2, to);
        while (q.step()) all.push_back(TotalsRow{q.text(0), q.integer(1), q.integer(2), q.integer(3), q.text(4)});
        return all;
    });
}

// A state that no target is in has no entry, rather than a count of 0.
std::vector<std::pair<std::string, int>> Store::targetsByState() {
    return read([&](Db& db) {
        std::vector<std::pair<std::string, int>> all;
        Stmt q(db, "SELECT state, count(*) FROM targets GROUP BY state ORDER BY state");
        while (q.step()) all.emplace_back(q.text(0), static_cast<int>(q.integer(1)));
        return all;
    });
}

// Counts per job and scale: one line stored on three scales counts three times.
uint64_t Store::linesStored() {
    return read([&](Db& db) {
        Stmt q(db, "SELECT count(*) FROM lines WHERE outcome = 'stored'");
        return q.step() ? static_cast<uint64_t>(q.integer(0)) : 0;
    });
}

// Counts lines whose latest outcome is a failure. A line stored on a later try drops out, so a
// figure can go down.
std::vector<std::pair<int, uint64_t>> Store::failuresByCode() {
    return read([&](Db& db) {
        std::vector<std::pair<int, uint64_t>> all;
        Stmt q(db, "SELECT code, count(*) FROM lines WHERE outcome <> 'stored' GROUP BY code ORDER BY code");
        while (q.step()) all.emplace_back(static_cast<int>(q.integer(0)), static_cast<uint64_t>(q.integer(1)));
        return all;
    });
}

// In the order written, by id. An entry without a scale starts with ": ", since coalesce turns the
// NULL into an empty text; without it the whole joined text would be NULL.
std::vector<std::pair<int64_t, std::string>> Store::auditRows(int64_t job) {
    return read([&](Db& db) {
        std::vector<std::pair<int64_t, std::string>> all;
        Stmt q(db, "SELECT at, coalesce(scale, '') || ': ' || what FROM audit WHERE job_id = ? ORDER BY id");
        q.bind(1, job);
        while (q.step()) all.emplace_back(q.integer(0), q.text(1));
        return all;
    });
}

}  // namespace vandd
