// SPDX-License-Identifier: MIT
#include "fleet_jobs.h"

#include <chrono>

#include "ports.h"
#include "whole_file.h"

namespace {

// Runs a push or a pull against one scale, from opening its handle to filling in a result.
// PushToScale and PullFromScale both check for an interrupt first, then let Open make the handle,
// pass it to one library call and close it. During that call the library reports back through
// OnLine or AddLine, whose user pointer is a local of the caller. Failures come back in the
// result's code and meaning, and the handle is never shared between calls.
double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Opens the scale's handle with the transfer's time-outs; null with *code
// and *meaning set when it cannot be had.
vand_t* Open(const ScaleAddress& a, const Transfer& t, int* code, std::string* meaning) {
    vand_error err{};
    vand_t* h = a.link == ScaleLink::Udp    ? vand_open_udp(a.host.c_str(), a.port, &err)
                : a.link == ScaleLink::Serial ? vand_open_serial(a.host.c_str(), t.baud, t.framing.c_str(), &err)
                                              : vand_open_gateway(a.host.c_str(), t.baud, t.framing.c_str(), &err);
    if (h == nullptr) {
        *code = err.code;
        *meaning = std::string(vand_strerror(err.code)) + ": " + a.host;
        // The system's own error is added only when there is one, since zero means the library
        // alone refused.
        if (err.os_error != 0) *meaning += ": " + SystemErrorText(err.os_error);
        return nullptr;
    }
    // Attached before the time-outs are set. The trace must outlive the handle, which keeps a
    // pointer into it.
    if (t.trace != nullptr) t.trace->attach(h, a.text());
    if (t.timeoutMs != -1 || t.retries != -1) {
        // The call takes both values, so when only one was given the other is filled in here: a
        // timeoutMs of 500 with retries at -1 passes 500 and 3.
        const int result = vand_set_timeouts(h, t.timeoutMs != -1 ? t.timeoutMs : 6000, t.retries != -1 ? t.retries : 3);
        if (result != VAND_OK) {
            // The caller gets null and so cannot close the handle; it has to be closed here or it
            // would leak.
            vand_close(h);
            *code = result;
            *meaning = vand_strerror(result);
            return nullptr;
        }
    }
    // From here the caller owns the handle and must call vand_close on it.
    return h;
}

void OnLine(void* user, const vand_line_report* report, const char*, size_t) {
    PushResult* r = static_cast<PushResult*>(user);
    // The library counts lines from 0, the results from 1.
    if (report->outcome == VAND_LINE_SENT) r->sentLines.push_back(report->line + 1);
    // Only the first refused or unconfirmed line is kept; the stopped flag guards it against later
    // reports.
    if ((report->outcome == VAND_LINE_REFUSED || report->outcome == VAND_LINE_UNCONFIRMED) && !r->stopped) {
        r->stopped = true;
        r->stopLine = report->line + 1;
        r->stopOutcome = report->outcome;
        r->stopCode = report->code;
    }
}

struct PullText {
    std::string text;
    const Transfer* transfer;
};

// Collects one record and ends it with CR LF, whatever the scale sent. A nonzero return asks the
// library to stop, which PullFromScale then sees as VAND_E_CALLBACK.
int AddLine(void* user, size_t, const char* line, size_t length) {
    PullText* pull = static_cast<PullText*>(user);
    pull->text.append(line, length);
    pull->text.append("\r\n");
    return pull->transfer->stopped() ? 1 : 0;
}

}  // namespace

size_t CountLines(const std::string& text) {
    size_t lines = 0;
    for (size_t at = 0; at < text.size(); ++lines) {
        const size_t lf = text.find('\n', at);
        // A CR is looked for only when no LF is left in the rest of the text. So "a\r\nb" is two
        // lines, and "a\rb" is two as well, but in "a\rb\n" the CR is part of one line.
        const size_t cr = lf == std::string::npos ? text.find('\r', at) : std::string::npos;
        at = lf != std::string::npos ? lf + 1 : cr != std::string::npos ? cr + 1 : text.size();
    }
    return lines;
}

PushResult PushToScale(const ScaleAddress& address, const Transfer& t, const std::string& text) {
    const auto start = std::chrono::steady_clock::now();
    PushResult r;
    r.address = address;
    if (t.stopped()) {
        r.code = VAND_E_CALLBACK;
        r.meaning = kNotBegun;
        // Every line is counted as not tried, so the totals still add up for a scale that was
        // never reached.
        r.summary.lines = r.summary.not_tried = CountLines(text);
        return r;
    }
    vand_t* h = Open(address, t, &r.code, &r.meaning);
    if (h == nullptr) {
        r.summary.lines = r.summary.not_tried = CountLines(text);
    } else {
        // OnLine fills sentLines and the stop fields of r while this call runs; the summary and
        // code are set by the call itself.
        r.code = vand_write(h, t.op.c_str(), t.mode, ScaleAt(address, t), t.first, t.last, t.extra, text.c_str(), &r.summary,
                            &OnLine, &r);
        r.meaning = vand_strerror(r.code);
        vand_close(h);
    }
    r.elapsedMs = MsSince(start);
    return r;
}

PullResult PullFromScale(const ScaleAddress& address, const Transfer& t, const std::string& folder) {
    const auto start = std::chrono::steady_clock::now();
    PullResult r;
    r.address = address;
    if (t.stopped()) {
        r.code = VAND_E_CALLBACK;
        r.meaning = kNotBegun;
        return r;
    }
    vand_t* h = Open(address, t, &r.code, &r.meaning);
    if (h != nullptr) {
        PullText pull{std::string(), &t};
        r.code = vand_read_records(h, t.op.c_str(), t.mode, ScaleAt(address, t), t.first, t.last, t.extra, &AddLine, &pull);
        vand_close(h);
        const std::string& text = pull.text;
        r.meaning = r.code == VAND_E_CALLBACK ? "interrupted: the records read so far are not written"
                                              : vand_strerror(r.code);
        // Counted even after a failed read, so the report shows how far it got.
        r.records = CountLines(text);
        if (r.code == VAND_OK) {
            // A serial line's scales are named by the device's own name.
            const std::string name = address.link == ScaleLink::Udp
                                         ? address.host + "_" + std::to_string(address.port)
                                         : address.host.substr(address.host.find_last_of("/\\") + 1) + "_" +
                                               std::to_string(address.scale);
            // For a device "/dev/ttyUSB0" and scale 5 the name is "ttyUSB0_5". Without a slash
            // find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole name.
            const std::string path = folder + "/" + name + ".txt";
            std::string why;
            // When the file cannot be written, code stays VAND_OK and only ok and meaning tell of
            // the failure, so callers must test ok.
            r.ok = WriteWholeFile(path, FromScaleText(text, t.files), &why);
            if (r.ok)
                r.file = path;
            else
                r.meaning = why;
        }
    }
    r.elapsedMs = MsSince(start);
    return r;
}
