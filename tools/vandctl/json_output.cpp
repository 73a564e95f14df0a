// SPDX-License-Identifier: MIT
#include "json_output.h"

#include <cstdio>
#include <sstream>

#include "locale_text.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

using Quote = std::string (*)(const std::string&);

std::string StringArray(const std::vector<std::string>& items, Quote quote) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + quote(items[i]);
    return out + "]";
}

std::string ScaleText(const std::string& cp1252) { return JsonString(FromScaleText(cp1252, TextForm::Utf8)); }

// One character: an escape, or the byte itself.
bool Escape(unsigned char c, std::string& out) {
    switch (c) {
    case '"': out += "\\\""; return true;
    case '\\': out += "\\\\"; return true;
    case '\n': out += "\\n"; return true;
    case '\r': out += "\\r"; return true;
    case '\t': out += "\\t"; return true;
    default:
        break;
    }
    if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
        return true;
    }
    return false;
}

void CodePointOf(unsigned char c, std::string& out) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
    out += escaped;
}

// The next blank-separated word from at, or, when width is given, exactly
// width characters (a text field may hold blanks).
std::string Word(const std::string& line, size_t& at, size_t width) {
    if (width == 0)
        while (at < line.size() && line[at] == ' ') ++at;
    size_t end = width != 0 ? std::min(line.size(), at + width) : line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    std::string word = line.substr(at, end - at);
    at = end;
    if (width != 0) {
        const size_t last = word.find_last_not_of(' ');
        word.erase(last == std::string::npos ? 0 : last + 1);
    }
    return word;
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80 && Escape(c, out)) {
            ++i;
            continue;
        }
        const size_t length = c >= 0x80 ? Utf8CharacterAt(text, i, nullptr) : 0;
        if (length == 0) {
            CodePointOf(c, out);  // a control character, or a byte that is no UTF-8
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out + "\"";
}

std::string JsonBytes(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes)
        if (!Escape(c, out)) CodePointOf(c, out);
    return out + "\"";
}

std::vector<std::string> RecordFields(const std::string& line, int textField, size_t textWidth) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (int i = 0; i < 3; ++i) Word(line, at, 0);  // mode, scale, record number
    for (int i = 0; at < line.size(); ++i) {
        if (i == textField) {
            // One blank before the text, which may begin with blanks itself.
            if (line[at] == ' ') ++at;
            fields.push_back(Word(line, at, textWidth));
            continue;
        }
        while (at < line.size() && line[at] == ' ') ++at;
        if (at >= line.size()) break;
        fields.push_back(Word(line, at, 0));
    }
    return fields;
}

std::string CommandJson(const CommandResult& r) {
    const Quote text = r.raw ? &JsonBytes : &ScaleText;
    const Quote given = r.raw ? &JsonBytes : &JsonString;
    std::string out = "{\"export\":" + JsonString(r.name) + ",\"arguments\":" + StringArray(r.arguments, given) +
                      ",\"code\":" + std::to_string(r.code) + ",\"ok\":" + (r.ok ? "true" : "false") +
                      ",\"meaning\":" + JsonString(r.meaning);
    std::vector<std::string> lines;
    for (const std::string& b : r.buffers)
        for (const std::string& l : Lines(b)) lines.push_back(l);
    out += ",\"lines\":" + StringArray(lines, text);
    if (r.records) {
        out += ",\"records\":[";
        for (size_t i = 0; i < lines.size(); ++i) {
            size_t at = 0;
            const std::string mode = Word(lines[i], at, 0);
            const std::string scale = Word(lines[i], at, 0);
            const std::string number = Word(lines[i], at, 0);
            out += std::string(i ? "," : "") + "{\"mode\":" + text(mode) + ",\"scale\":" + text(scale) +
                   ",\"record\":" + text(number) +
                   ",\"fields\":" + StringArray(RecordFields(lines[i], r.textField, r.textWidth), text) + "}";
        }
        out += "]";
    }
    return out + "}";
}
