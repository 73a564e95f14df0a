// SPDX-License-Identifier: MIT
// --json: one object per command on its own line of standard output, for
// scripts: the export, its arguments, the result code and its meaning, and
// what it read, as lines and, where the line layout is known, as records of
// fields.
#pragma once

#include <string>
#include <vector>

struct CommandResult {
    std::string name;
    std::vector<std::string> arguments;
    int code = 0;
    bool ok = false;
    std::string meaning;
    std::vector<std::string> buffers;  // each read buffer's text
    bool records = false;              // the lines are records: mode, scale, number, fields
    int textField = -1;                // the field that is fixed-width text, or -1
    size_t textWidth = 0;
};

std::string JsonString(const std::string& text);
std::string CommandJson(const CommandResult& result);
// A record line split as CommandJson does: its fields after mode, scale and
// record number, the text field taken whole by its width.
std::vector<std::string> RecordFields(const std::string& line, int textField, size_t textWidth);
