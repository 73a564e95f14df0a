// SPDX-License-Identifier: MIT
#include "schema.h"

#include <string>

namespace vandd {
namespace {

// Times are milliseconds since the epoch, UTC.
const char* const kSteps[] = {
    // 0 -> 1
    R"sql(
CREATE TABLE scales(
  name TEXT PRIMARY KEY,
  state TEXT NOT NULL DEFAULT 'unknown',
  since INTEGER,
  last_contact INTEGER,
  last_code INTEGER NOT NULL DEFAULT 0);
CREATE TABLE jobs(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  state TEXT NOT NULL,
  created INTEGER NOT NULL,
  start INTEGER NOT NULL,
  deadline INTEGER NOT NULL,
  source TEXT NOT NULL,
  targets TEXT NOT NULL,
  params TEXT NOT NULL,
  text TEXT NOT NULL,
  data BLOB,
  ended INTEGER,
  reported INTEGER NOT NULL DEFAULT 0);
CREATE TABLE targets(
  job_id INTEGER NOT NULL REFERENCES jobs(id),
  scale TEXT NOT NULL,
  state TEXT NOT NULL,
  code INTEGER NOT NULL DEFAULT 0,
  message TEXT NOT NULL DEFAULT '',
  lines_sent INTEGER NOT NULL DEFAULT 0,
  first_failed_line INTEGER,
  next_try INTEGER,
  attempts INTEGER NOT NULL DEFAULT 0,
  only_lines TEXT,
  result TEXT,
  PRIMARY KEY(job_id, scale));
CREATE TABLE lines(
  job_id INTEGER NOT NULL,
  scale TEXT NOT NULL,
  line INTEGER NOT NULL,
  outcome TEXT NOT NULL,
  code INTEGER NOT NULL,
  at INTEGER NOT NULL,
  PRIMARY KEY(job_id, scale, line));
CREATE TABLE audit(
  id INTEGER PRIMARY KEY,
  at INTEGER NOT NULL,
  job_id INTEGER,
  scale TEXT,
  what TEXT NOT NULL,
  source TEXT NOT NULL);
CREATE TABLE totals(
  id INTEGER PRIMARY KEY,
  scale TEXT NOT NULL,
  collected INTEGER NOT NULL,
  job_id INTEGER,
  record INTEGER NOT NULL,
  line TEXT NOT NULL);
CREATE INDEX totals_collected ON totals(collected);
CREATE INDEX targets_state ON targets(state);
)sql",
    // 1 -> 2: a job from the chain's broker keeps its publisher's id, once.
    R"sql(
ALTER TABLE jobs ADD COLUMN publisher_id TEXT;
CREATE UNIQUE INDEX jobs_publisher ON jobs(publisher_id);
)sql",
};

}  // namespace

// Reads the stored version, runs the steps still lacking and records the new version. A database
// already at kSchemaVersion is left as it is, so this can run at each start.
void Migrate(Db& db) {
    db.exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
    int version = 0;
    {
        Stmt q(db, "SELECT version FROM schema_version");
        // The table holds a single row. A new database has none yet and gets version 0, from which
        // all steps run.
        if (q.step()) version = static_cast<int>(q.integer(0));
        else Stmt(db, "INSERT INTO schema_version VALUES(0)").run();
    }
    // A newer schema is refused before any step runs, since this program does not know its tables.
    if (version > kSchemaVersion)
        throw std::runtime_error("the database is of schema version " + std::to_string(version) +
                                 ", newer than this program's " + std::to_string(kSchemaVersion));
    if (version == kSchemaVersion) return;
    db.exec("BEGIN IMMEDIATE");
    // SQLite can roll back table changes too, so a failing step leaves neither half a schema nor a
    // wrong version number.
    try {
        // kSteps[v] leads from version v to v + 1: a database at 0 runs entries 0 and 1, one at 1
        // runs only entry 1. Raising kSchemaVersion therefore needs a matching entry at the end of
        // kSteps.
        for (int v = version; v < kSchemaVersion; ++v) db.exec(kSteps[v]);
        Stmt(db, "UPDATE schema_version SET version = ?").bind(1, int64_t{kSchemaVersion}).run();
        db.exec("COMMIT");
    } catch (...) {
        db.exec("ROLLBACK");
        // Passed on so that the caller does not go on with an old schema.
        throw;
    }
}

}  // namespace vandd
