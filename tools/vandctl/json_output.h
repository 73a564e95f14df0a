// SPDX-License-Identifier: MIT
// --json: one document per command on its own line of standard output, for
// scripts: the export, its arguments by name, the result code and its
// meaning, and what it read, as lines and, where the line layout is known, as
// records: one object per line whose members are the line's fields by the
// names libvand gives them (vand_record_fields), numbers as numbers (a price
// in the smallest unit), texts as strings without the blanks that pad them,
// hexadecimal digits and zeros as the strings they are. JSON is UTF-8
// whatever the locale: the scales' Windows-1252 text is converted, and with
// --raw each byte of it from 0x7F on is written as the code point of its
// value (\u00XX), so that the bytes can be had back.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Objects keep their members in the order they were set.
using Json = nlohmann::ordered_json;

struct CommandResult {
    std::string name;
    Json arguments = Json::object();  // by parameter name; texts UTF-8, or the bytes given with --raw
    int code = 0;
    bool ok = false;
    std::string meaning;
    std::vector<std::string> buffers;  // each read buffer's text, the scales' Windows-1252
    bool raw = false;                  // --raw: the texts' bytes as code points
    bool records = false;              // the lines are records of the export (name), read with extra
    int extra = 0;                     // the selector or type the export was given
    Json more = Json::object();  // members of the command's own: the survey, a write's counts
};

// UTF-8 text made valid: a byte that is no UTF-8 stands as the code point of
// its value.
std::string ValidUtf8(const std::string& text);
// Each byte from 0x7F on as the code point of its value, in UTF-8.
std::string BytesAsCodePoints(const std::string& bytes);
// A JSON string of UTF-8 text, made valid as ValidUtf8 does.
std::string JsonString(const std::string& text);
Json CommandJson(const CommandResult& result);
// One line of JSON: with raw, every character past ASCII as its \u escape.
std::string JsonLine(const Json& document, bool raw = false);
// A record line of the export op (Windows-1252) as CommandJson gives it, its
// texts made UTF-8 by text. A line that is not of the export's form gives
// its error and the field it stopped at instead of the fields.
Json RecordJson(const char* op, int extra, const std::string& line, std::string (*text)(const std::string&, bool),
                bool raw);
