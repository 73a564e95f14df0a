// SPDX-License-Identifier: MIT
#include "json_output.h"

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

void AppendCodePoint(unsigned char c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
        return;
    }
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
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

// A record's scale and number are decimal; anything else stays its text.
Json NumberOrText(const std::string& word, const std::string& text) {
    if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos) return text;
    return std::stoi(word);
}

}  // namespace

std::string ValidUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8CharacterAt(text, i, nullptr);
        if (length == 0) {
            AppendCodePoint(static_cast<unsigned char>(text[i]), out);
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

std::string BytesAsCodePoints(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) AppendCodePoint(c, out);
    return out;
}

std::string JsonString(const std::string& text) { return Json(ValidUtf8(text)).dump(); }

std::string JsonLine(const Json& document, bool raw) { return document.dump(-1, ' ', raw); }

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

Json CommandJson(const CommandResult& r) {
    auto text = [&](const std::string& cp1252) {
        return r.raw ? BytesAsCodePoints(cp1252) : ValidUtf8(FromScaleText(cp1252, TextForm::Utf8));
    };
    Json out;
    out["export"] = r.name;
    out["arguments"] = r.arguments;
    out["code"] = r.code;
    out["ok"] = r.ok;
    out["meaning"] = ValidUtf8(r.meaning);
    std::vector<std::string> lines;
    for (const std::string& b : r.buffers)
        for (const std::string& l : Lines(b)) lines.push_back(l);
    Json& shown = out["lines"] = Json::array();
    for (const std::string& l : lines) shown.push_back(text(l));
    if (r.records) {
        Json& records = out["records"] = Json::array();
        for (const std::string& l : lines) {
            size_t at = 0;
            const std::string mode = Word(l, at, 0);
            const std::string scale = Word(l, at, 0);
            const std::string number = Word(l, at, 0);
            Json record;
            record["mode"] = text(mode);
            record["scale"] = NumberOrText(scale, text(scale));
            record["record"] = NumberOrText(number, text(number));
            Json& fields = record["fields"] = Json::array();
            for (const std::string& f : RecordFields(l, r.textField, r.textWidth)) fields.push_back(text(f));
            records.push_back(std::move(record));
        }
    }
    for (const auto& member : r.more.items()) out[member.key()] = member.value();
    return out;
}
