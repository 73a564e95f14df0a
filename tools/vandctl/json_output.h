// SPDX-License-Identifier: MIT
// --json: one object per command on its own line of standard output, for
// scripts: the export, its arguments, the result code and its meaning, and
// what it read, as lines and, where the line layout is known, as records of
// fields. JSON is UTF-8 whatever the locale: the scales' Windows-1252 text is
// converted, and with --raw each byte of it from 0x7F on is written as the
// code point of its value (\u00XX), so that the bytes can be had back.
#pragma once

#include <string>
#include <vector>

struct CommandResult {
    std::string name;
    std::vector<std::string> arguments;  // UTF-8, or the bytes given with --raw
    int code = 0;
    bool ok = false;
    std::string meaning;
    std::vector<std::string> buffers;  // each read buffer's text, the scales' Windows-1252
    bool raw = false;                  // --raw: the texts' bytes as code points
    bool records = false;              // the lines are records: mode, scale, number, fields
    int textField = -1;                // the field that is fixed-width text, or -1
    size_t textWidth = 0;
};

// A JSON string of UTF-8 text; a byte that is no UTF-8 is written as the
// code point of its value, so the string stays valid whatever it is given.
std::string JsonString(const std::string& text);
// A JSON string with each byte from 0x7F on as the code point of its value.
std::string JsonBytes(const std::string& bytes);
std::string CommandJson(const CommandResult& result);
// A record line split as CommandJson does: its fields after mode, scale and
// record number, the text field taken whole by its width.
std::vector<std::string> RecordFields(const std::string& line, int textField, size_t textWidth);
