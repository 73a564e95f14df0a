// SPDX-License-Identifier: MIT
// --json: one document per command on its own line of standard output, for
// scripts: the export, its arguments by name, the result code and its
// meaning, and what it read, as lines and, where the line layout is known, as
// records (mode, scale and record number, then the fields). The layouts'
// fields are known to the library by position and width only, so a record's
// fields are the texts of its line in order: a price keeps the zeros it
// stands with, a field of hexadecimal digits stays what it is. JSON is UTF-8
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
    bool records = false;              // the lines are records: mode, scale, number, fields
    int textField = -1;                // the field that is fixed-width text, or -1
    size_t textWidth = 0;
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
// A record line split as CommandJson does: its fields after mode, scale and
// record number, the text field taken whole by its width.
std::vector<std::string> RecordFields(const std::string& line, int textField, size_t textWidth);
