// SPDX-License-Identifier: MIT
// A thin layer over one SQLite connection: statements with bound values,
// failures as std::runtime_error naming the statement's error.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vandd {

class Db {
public:
    Db() = default;
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    // Throws when the file cannot be opened.
    void open(const std::string& path);
    void exec(const std::string& sql);
    sqlite3* raw() const { return db_; }
    int64_t lastId() const { return sqlite3_last_insert_rowid(db_); }
    int changes() const { return sqlite3_changes(db_); }
    // The statement of sql, prepared once per connection and kept.
    sqlite3_stmt* prepared(const char* sql);

private:
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
};

// A use of one of the connection's kept statements: reset when it ends.
// A statement is not used twice at once (each connection has one user at a
// time, and no query runs inside another of the same text).
class Stmt {
public:
    Stmt(Db& db, const char* sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    Stmt& bind(int i, int64_t v);
    Stmt& bind(int i, const std::string& v);
    Stmt& bind(int i, const std::vector<uint8_t>& v);
    Stmt& bindNull(int i);
    Stmt& bind(int i, const std::optional<int64_t>& v) { return v ? bind(i, *v) : bindNull(i); }
    // true while there is a row.
    bool step();
    void run() { (void)step(); }
    int64_t integer(int col) const;
    std::optional<int64_t> maybe(int col) const;
    std::string text(int col) const;
    std::vector<uint8_t> blob(int col) const;

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

}  // namespace vandd
