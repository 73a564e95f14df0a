// SPDX-License-Identifier: MIT
#include "json_output.h"

#include <sstream>

#include "locale_text.h"
#include "vand.h"

namespace {

// Turns the result of a command into JSON whose strings are valid UTF-8 where the text comes from
// the scales. CommandJson cuts the read buffers into lines, shows each through JsonText and, for
// record exports, has RecordJson split the same lines into named fields. ValidUtf8 and
// BytesAsCodePoints both rest on AppendCodePoint, and JsonLine writes the finished document on one
// line.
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
    // Two bytes are enough for 0x80 to 0xFF: 0xE9 becomes 0xC3 0xA9, which is U+00E9.
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
}

}  // namespace

std::string ValidUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8CharacterAt(text, i, nullptr);
        if (length == 0) {
            AppendCodePoint(static_cast<unsigned char>(text[i]), out);
            // Only the one bad byte is passed over, so a good character right after it is still
            // found.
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

// The library's dump throws on a string that is not UTF-8, so the text is mended before it becomes
// a value.
std::string JsonString(const std::string& text) { return Json(ValidUtf8(text)).dump(); }

// The indent of -1 keeps the document on one line, and raw sets the library's option to escape
// everything past ASCII.
std::string JsonLine(const Json& document, bool raw) { return document.dump(-1, ' ', raw); }

Json RecordJson(const char* op, int extra, const std::string& line, std::string (*text)(const std::string&, bool),
                bool raw) {
    const vand_field* fields = nullptr;
    size_t count = 0;
    Json record = Json::object();
    // An export without a known layout gives an empty object, not an error.
    if (vand_record_fields(op, extra, &fields, &count) != VAND_OK) return record;
    std::vector<vand_field_value> values(count);
    size_t bad = 0;
    const int code = vand_split_record(op, extra, line.data(), line.size(), values.data(), count, &bad);
    if (code != VAND_OK) {
        record["error"] = vand_strerror(code);
        record["field"] = fields[bad].name;
        return record;
    }
    for (size_t i = 0; i < count; ++i) {
        const vand_field& f = fields[i];
        const vand_field_value& v = values[i];
        std::string chars(v.text, v.length);
        switch (f.kind) {
        case VAND_FIELD_DECIMAL:
        case VAND_FIELD_DIGIT:
        case VAND_FIELD_SIX_BITS:
            record[f.name] = v.number;
            break;
        // A field of blanks only becomes an empty string, and " AB  " becomes " AB".
        case VAND_FIELD_TEXT:
            // The blanks that pad it are no part of the text; those before it are.
            chars.erase(chars.find_last_not_of(' ') == std::string::npos ? 0 : chars.find_last_not_of(' ') + 1);
            record[f.name] = text(chars, raw);
            break;
        default:
            record[f.name] = text(chars, raw);
            break;
        }
    }
    return record;
}

namespace {

// FromScaleText gives its input back unchanged when the conversion fails, so ValidUtf8 is still
// needed after it.
std::string JsonText(const std::string& cp1252, bool raw) {
    return raw ? BytesAsCodePoints(cp1252) : ValidUtf8(FromScaleText(cp1252, TextForm::Utf8));
}

}  // namespace

Json CommandJson(const CommandResult& r) {
    auto text = [&](const std::string& cp1252) { return JsonText(cp1252, r.raw); };
    Json out;
    out["export"] = r.name;
    out["arguments"] = r.arguments;
    out["code"] = r.code;
    out["ok"] = r.ok;
    out["meaning"] = ValidUtf8(r.meaning);
    std::vector<std::string> lines;
    for (const std::string& b : r.buffers)
        for (const std::string& l : Lines(b)) lines.push_back(l);
    // An ordered_json object keeps its members in a vector, so adding a member can move the
    // others: shown must not be used once "records" is set.
    Json& shown = out["lines"] = Json::array();
    for (const std::string& l : lines) shown.push_back(text(l));
    if (r.records) {
        Json& records = out["records"] = Json::array();
        // Every line gives one object, even when it cannot be split, so records and lines match by
        // index.
        for (const std::string& l : lines) records.push_back(RecordJson(r.name.c_str(), r.extra, l, JsonText, r.raw));
    }
    // These come last; a member with a name already set would replace that value.
    for (const auto& member : r.more.items()) out[member.key()] = member.value();
    return out;
}
