// SPDX-License-Identifier: MIT
#include "price_csv.h"

#include <cctype>
#include <vector>

#include "record_fields.h"

namespace vandd {
namespace {

// Turns a CSV price list into the scales' record lines. CsvToLines skips the leading '#' lines,
// has NextRow cut the text into cells, maps each header name to a field of the operation's table,
// then builds a line per data row by passing the cells through Fit. One read position runs through
// all these steps and moves forward once over the text. The first error ends the conversion.
// Widths count UTF-8 characters, which Characters finds by leaving out continuation bytes
// (10xxxxxx).
size_t Characters(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// One row's cells; a quoted cell may hold commas, quotes ("") and line ends.
bool NextRow(const std::string& csv, size_t& at, std::vector<std::string>& cells, std::string& error) {
    // Starts with one empty cell, so cells.back() is valid throughout and an empty line gives one
    // cell, not none.
    cells.assign(1, "");
    bool quoted = false;
    while (at < csv.size()) {
        const char c = csv[at++];
        if (quoted) {
            if (c == '"') {
                // A doubled quote stands for one: "a""b" gives a"b. A quote on its own closes the
                // cell.
                if (at < csv.size() && csv[at] == '"') {
                    cells.back() += '"';
                    ++at;
                } else {
                    quoted = false;
                }
            } else {
                cells.back() += c;
            }
        } else if (c == '"' && cells.back().empty()) {
            // A quote opens a quoted cell while the cell is still empty; later in a cell, as in 5"
            // pipe, it is an ordinary character.
            quoted = true;
        } else if (c == ',' || c == ';') {
            // Both separators work in the same text, so an unquoted 1,50 becomes two cells.
            cells.emplace_back();
        } else if (c == '\n' || c == '\r') {
            // CR LF is one line end; left in place, the LF would count as an empty row and shift
            // the row numbers in errors.
            if (c == '\r' && at < csv.size() && csv[at] == '\n') ++at;
            return true;
        } else {
            cells.back() += c;
        }
    }
    if (quoted) {
        error = "a quoted cell does not end";
        return false;
    }
    return true;
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// value fitted to its field, or a reason.
bool Fit(const FieldShape& f, std::string value, std::string& out, std::string& why) {
    // The leading zeros are layout, not value: a field of width 6 with 2 zeros takes 4 digits, and
    // CsvToLines puts the zeros back in front.
    const size_t width = f.width - f.zeros;
    if (f.kind == 't') {
        if (value.empty()) value = f.fallback;
        if (f.name == "mode" && value != "S" && value != "T") {
            why = "\"" + value + "\" is no mode: S or T";
            return false;
        }
        if (Characters(value) > width) {
            why = "longer than its " + std::to_string(width) + " characters";
            return false;
        }
        // Padding goes by characters, not bytes: "Käse" in a field of 6 gets two blanks although
        // it takes five bytes.
        out = value + std::string(width - Characters(value), ' ');
        return true;
    }
    value = Trim(value);
    if (value.empty()) value = f.fallback;
    // Kept for the messages, because the loop below changes value to upper case in place.
    const std::string given = value;
    for (char& c : value) {
        const bool ok = f.kind == 'd' ? std::isdigit(static_cast<unsigned char>(c)) != 0
                                      : std::isxdigit(static_cast<unsigned char>(c)) != 0;
        if (!ok) {
            why = std::string("\"") + given + "\" is not " + (f.kind == 'd' ? "decimal" : "hexadecimal") + " digits";
            return false;
        }
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (value.size() > width) {
        why = "\"" + given + "\" is wider than its " + std::to_string(width) + " digits";
        return false;
    }
    out = std::string(width - value.size(), '0') + value;
    return true;
}

}  // namespace

bool CsvToLines(const std::string& csv, const std::string& op, std::string& text, std::string& error) {
    const std::vector<FieldShape> fields = RecordFields(op);
    if (fields.empty()) {
        error = "a CSV price list is for PLU records (plw), not " + op;
        return false;
    }
    size_t at = 0;
    std::vector<std::string> cells;
    // Leading '#' lines are the hot folder's header.
    while (at < csv.size() && csv[at] == '#') {
        const size_t end = csv.find('\n', at);
        at = end == std::string::npos ? csv.size() : end + 1;
    }
    if (!NextRow(csv, at, cells, error)) {
        error = "row 1: " + error;
        return false;
    }
    std::vector<int> column(fields.size(), -1);
    for (size_t c = 0; c < cells.size(); ++c) {
        const std::string name = Trim(cells[c]);
        // Fields of kind 'z' are passed over in the search, so a header that names one is refused
        // as unknown.
        size_t f = 0;
        while (f < fields.size() && (fields[f].name != name || fields[f].kind == 'z')) ++f;
        if (f == fields.size()) {
            error = "row 1, column " + std::to_string(c + 1) + ": unknown field \"" + name + "\"";
            return false;
        }
        if (column[f] >= 0) {
            error = "row 1, column " + std::to_string(c + 1) + ": field \"" + name + "\" named twice";
            return false;
        }
        column[f] = static_cast<int>(c);
    }
    size_t recordField = 0;
    while (fields[recordField].name != "record") ++recordField;
    // Without this check every row would take the field's default as its record number.
    if (column[recordField] < 0) {
        error = "row 1: the header names no \"record\" column";
        return false;
    }
    // A failing row leaves the rows before it in text, so the return value decides whether text
    // may be used.
    text.clear();
    for (size_t row = 2; at < csv.size(); ++row) {
        if (!NextRow(csv, at, cells, error)) {
            error = "row " + std::to_string(row) + ": " + error;
            return false;
        }
        // Blank rows give no line but still count, which keeps the row numbers in errors in step
        // with the list.
        if (cells.size() == 1 && Trim(cells[0]).empty()) continue;
        std::string line;
        for (size_t f = 0; f < fields.size(); ++f) {
            const FieldShape& wanted = fields[f];
            const int c = column[f];
            if (f > 0 && !fields[f - 1].joinsNext) line += ' ';
            if (wanted.kind == 'z') {
                line += std::string(wanted.width, '0');
                continue;
            }
            // A row shorter than its header is an error. Defaults are for columns the header
            // leaves out and for cells that are there but empty.
            if (c >= 0 && static_cast<size_t>(c) >= cells.size()) {
                error = "row " + std::to_string(row) + ", column " + std::to_string(c + 1) + " (" + wanted.name +
                        "): missing";
                return false;
            }
            std::string value = c >= 0 ? cells[c] : wanted.fallback, fitted, why;
            // Checked before Fit, which would fill an empty cell with the default digits.
            if (wanted.name == "record" && Trim(value).empty()) why = "the record number is required";
            if (!why.empty() || !Fit(wanted, value, fitted, why)) {
                error = "row " + std::to_string(row) + ", column " + std::to_string(c + 1) + " (" + wanted.name +
                        "): " + why;
                return false;
            }
            line += std::string(wanted.zeros, '0') + fitted;
        }
        text += line + "\r\n";
    }
    return true;
}

}  // namespace vandd
