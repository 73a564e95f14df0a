// SPDX-License-Identifier: MIT
#include "fleet_report.h"

#include <algorithm>
#include <cstdio>

#include "json_output.h"

namespace {

// Turns the results of push and pull into text, either as padded table rows or as JSON objects
// built by joining strings. A table needs one width, taken from ScaleColumnWidth and given to the
// heading and to each row alike, or the columns will not line up. The JSON functions share Address
// and Result for their opening fields, and pass free text through JsonString. Nothing is printed
// here: each function returns its line without a line end.
const char* OutcomeName(vand_line_outcome o) {
    switch (o) {
        case VAND_LINE_SENT: return "sent";
        case VAND_LINE_SKIPPED: return "skipped";
        case VAND_LINE_REFUSED: return "refused";
        case VAND_LINE_UNCONFIRMED: return "unconfirmed";
        case VAND_LINE_NOT_TRIED: return "not tried";
    }
    // Reached only for a value outside the cases above.
    return "?";
}

// Milliseconds in, seconds with three decimals out: 1500 gives "1.500s".
std::string Seconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3fs", ms / 1000.0);
    return text;
}

// Gives bare members without braces, so the caller must open the object first. Only links other
// than UDP carry a scale number, because there it is part of the address.
std::string Address(const ScaleAddress& a) {
    if (a.link != ScaleLink::Udp)
        return std::string("\"link\":") + (a.link == ScaleLink::Serial ? "\"serial\"" : "\"gateway\"") +
               ",\"device\":" + JsonString(a.host) + ",\"scale\":" + std::to_string(a.scale);
    return "\"host\":" + JsonString(a.host) + ",\"port\":" + std::to_string(a.port);
}

// Starts with a comma, so it has to follow at least one member. The caller passes ok separately
// because push and pull judge success differently.
std::string Result(int code, bool ok, const std::string& meaning) {
    return ",\"code\":" + std::to_string(code) + ",\"ok\":" + (ok ? "true" : "false") +
           ",\"meaning\":" + JsonString(meaning);
}

// "255.255.255.255:65535" and one blank.
constexpr size_t kNarrowestScaleColumn = 22;

// Text that is already too long is returned whole, never cut.
std::string Padded(const std::string& text, size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace

size_t ScaleColumnWidth(const std::vector<ScaleAddress>& scales) {
    size_t width = kNarrowestScaleColumn;
    // The extra one keeps a blank after the longest address: 30 characters make a width of 31. An
    // empty list gives the narrowest width.
    for (const ScaleAddress& a : scales) width = std::max(width, a.text().size() + 1);
    return width;
}

// Elapsed before the result: the meaning is the one column of any width.
std::string PushHeading(size_t width) {
    char row[160];
    std::snprintf(row, sizeof row, " %6s %7s %7s %11s %9s %9s  %s", "SENT", "SKIPPED", "REFUSED", "UNCONFIRMED",
                  "NOT-TRIED", "ELAPSED", "RESULT");
    return Padded("SCALE", width) + row;
}

std::string PushRow(const PushResult& r, size_t width) {
    // Holds only the numeric columns, whose widths match those in PushHeading. The meaning can be
    // of any length, so it is appended to the string outside this buffer.
    char row[160];
    const vand_write_summary& s = r.summary;
    // An unconfirmed line may be on the scale all the same: it is not counted
    // with the refused ones, which are not.
    std::snprintf(row, sizeof row, " %6zu %7zu %7zu %11zu %9zu %9s  %d ", s.sent, s.skipped, s.refused, s.failed,
                  s.not_tried, Seconds(r.elapsedMs).c_str(), r.code);
    std::string line = Padded(r.address.text(), width) + row + r.meaning;
    if (r.stopped)
        line += " (line " + std::to_string(r.stopLine) + " " + OutcomeName(r.stopOutcome) + ")";
    return line;
}

std::string PushJson(const PushResult& r) {
    const vand_write_summary& s = r.summary;
    // For a push, success is the code alone. "failed" is the sum of the two kinds given after it:
    // 1 refused and 2 unconfirmed make 3.
    std::string out = "{" + Address(r.address) + Result(r.code, r.code == VAND_OK, r.meaning) +
                      ",\"lines\":" + std::to_string(s.lines) + ",\"sent\":" + std::to_string(s.sent) +
                      ",\"skipped\":" + std::to_string(s.skipped) + ",\"failed\":" +
                      std::to_string(s.refused + s.failed) + ",\"refused\":" + std::to_string(s.refused) +
                      ",\"unconfirmed\":" + std::to_string(s.failed) + ",\"not_tried\":" + std::to_string(s.not_tried) +
                      ",\"elapsed_ms\":" + std::to_string(static_cast<long long>(r.elapsedMs)) + ",\"sent_lines\":[";
    // The comma goes before each number but the first, so an empty list gives "[]".
    for (size_t i = 0; i < r.sentLines.size(); ++i) out += (i ? "," : "") + std::to_string(r.sentLines[i]);
    out += "],\"stopped\":";
    // "stopped" is an object when a line was refused or unconfirmed, else null; it is never a
    // boolean.
    if (r.stopped)
        out += "{\"line\":" + std::to_string(r.stopLine) + ",\"outcome\":" + JsonString(OutcomeName(r.stopOutcome)) +
               ",\"code\":" + std::to_string(r.stopCode) + "}";
    else
        out += "null";
    return out + "}";
}

std::string PullHeading(size_t width) {
    char row[160];
    std::snprintf(row, sizeof row, " %7s %9s  %s", "RECORDS", "ELAPSED", "RESULT");
    return Padded("SCALE", width) + row;
}

std::string PullRow(const PullResult& r, size_t width) {
    char row[160];
    std::snprintf(row, sizeof row, " %7zu %9s  %d ", r.records, Seconds(r.elapsedMs).c_str(), r.code);
    // The path is shown only when ok is set, as no file was written otherwise.
    return Padded(r.address.text(), width) + row + r.meaning + (r.ok ? " -> " + r.file : "");
}

// Passes r.ok instead of testing the code, since a failed file write leaves the code at VAND_OK.
// The elapsed time loses its fraction: 1234.9 becomes 1234.
std::string PullJson(const PullResult& r) {
    return "{" + Address(r.address) + Result(r.code, r.ok, r.meaning) + ",\"records\":" + std::to_string(r.records) +
           ",\"elapsed_ms\":" + std::to_string(static_cast<long long>(r.elapsedMs)) +
           ",\"file\":" + (r.ok ? JsonString(r.file) : "null") + "}";
}

std::string SummaryRow(const RunSummary& s) {
    return std::string(s.command) + ": " + std::to_string(s.succeeded) + " of " + std::to_string(s.scales) +
           " scales succeeded in " + Seconds(s.elapsedMs);
}

std::string SummaryJson(const RunSummary& s) {
    // Both counts are unsigned, so succeeded must not exceed scales.
    return std::string("{\"summary\":{\"command\":") + JsonString(s.command) + ",\"scales\":" +
           std::to_string(s.scales) + ",\"succeeded\":" + std::to_string(s.succeeded) +
           ",\"failed\":" + std::to_string(s.scales - s.succeeded) +
           ",\"elapsed_ms\":" + std::to_string(static_cast<long long>(s.elapsedMs)) + "}}";
}
