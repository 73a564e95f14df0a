// SPDX-License-Identifier: MIT
#include "db.h"

namespace vandd {

Db::~Db() {
    // Statements go first: sqlite3_close() refuses to close a connection that still has
    // unfinalized ones.
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    if (db_ != nullptr) sqlite3_close(db_);
}

// Compiles each SQL text once and hands out the same statement afterwards, so two Stmt objects
// with equal SQL must not be alive together on one Db.
sqlite3_stmt* Db::prepared(const char* sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
    statements_[sql] = st;
    return st;
}

void Db::open(const std::string& path) {
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use one Db
    // at the same time. After a failure db_ may still be set, and is needed for the message.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        throw std::runtime_error(path + ": " + why);
    }
    // A reader never fails for a writer's lock: it waits a while instead.
    sqlite3_busy_timeout(db_, 10000);
}

void Db::exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string why = message != nullptr ? message : "failed";
        sqlite3_free(message);
        throw std::runtime_error("database: " + why);
    }
}

Stmt::Stmt(Db& db, const char* sql) : db_(db.raw()), st_(db.prepared(sql)) {}

// The statement stays in the cache: the reset ends its read and frees its locks, and the bindings
// are cleared separately because a reset keeps them.
Stmt::~Stmt() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

// Parameters count from 1, result columns from 0.
Stmt& Stmt::bind(int i, int64_t v) {
    sqlite3_bind_int64(st_, i, v);
    return *this;
}
Stmt& Stmt::bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so v may be a temporary.
    sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}
Stmt& Stmt::bind(int i, const std::vector<uint8_t>& v) {
    sqlite3_bind_blob(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}
Stmt& Stmt::bindNull(int i) {
    sqlite3_bind_null(st_, i);
    return *this;
}

bool Stmt::step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
}

// Reads NULL as 0; maybe() tells the two apart.
int64_t Stmt::integer(int col) const { return sqlite3_column_int64(st_, col); }
std::optional<int64_t> Stmt::maybe(int col) const {
    if (sqlite3_column_type(st_, col) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(st_, col);
}
std::string Stmt::text(int col) const {
    const unsigned char* t = sqlite3_column_text(st_, col);
    return t != nullptr ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st_, col)) : "";
}
std::vector<uint8_t> Stmt::blob(int col) const {
    const uint8_t* b = static_cast<const uint8_t*>(sqlite3_column_blob(st_, col));
    return b != nullptr ? std::vector<uint8_t>(b, b + sqlite3_column_bytes(st_, col)) : std::vector<uint8_t>{};
}

}  // namespace vandd
