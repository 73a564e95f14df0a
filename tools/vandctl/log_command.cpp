// SPDX-License-Identifier: MIT
#include "log_command.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "exit_status.h"
#include "json_output.h"
#include "locale_text.h"
#include "log_render.h"
#include "log_summary.h"
#include "trace_log.h"

namespace {

// Reads trace logs and prints the exchanges found in them, or a summary per scale. RunLogCommand
// parses the options into LogOptions, builds a Filter from them and feeds the files in reading
// order to one tracelog::Reader, whose callback filters each exchange and then prints it or adds
// it to the summary. The order is feed, endFile after each file, and finish after the last, before
// the summary and the counts are used.
const char kFooter[] =
    "FILE is a trace log of the library (DezavOdod.log), or - for standard input. Several files are read\n"
    "one after the other as one log; a rotated log's DezavOdod.old is read before the DezavOdod.log given\n"
    "with it. Lines that are not the library's are skipped and counted; a last line cut short is read as\n"
    "far as it goes. --from and --to take HH:MM[:SS[,mmm]] and keep the exchanges that begin within\n"
    "(a range that wraps past midnight when --from is later than --to). --errors keeps the exchanges that\n"
    "failed, logged an error, repeated a request or waited in vain. The counts of the lines read go to\n"
    "standard error. Exit status: 0 the logs were read, 1 a file could not be read, 2 a usage error.";

struct LogOptions {
    std::vector<std::string> files;
    // -1 stands for an option not given, since 0 is a valid scale and a valid file.
    int scale = -1, file = -1;
    std::string from, to;
    bool errors = false, json = false, summary = false, frames = false, raw = false, quiet = false;
};

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// A DezavOdod.old goes right before its DezavOdod.log when both are given.
std::vector<std::string> InReadingOrder(std::vector<std::string> files) {
    for (size_t i = 0; i < files.size(); ++i) {
        if (!EndsWith(files[i], ".old")) continue;
        // The names must match in full, directory included: "a/x.old" belongs to "a/x.log" and not
        // to "b/x.log".
        const std::string twin = files[i].substr(0, files[i].size() - 4) + ".log";
        // Only the names before the .old are searched; when it already stands ahead of its .log,
        // nothing moves.
        for (size_t k = 0; k < i; ++k)
            if (files[k] == twin) {
                std::string old = files[i];
                // The erase comes first and k is below i, so k still points at the .log: {a.log,
                // b.log, a.old} becomes {a.old, a.log, b.log}. Position i then holds a name
                // already visited, so the outer loop skips nothing.
                files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
                files.insert(files.begin() + static_cast<std::ptrdiff_t>(k), old);
                break;
            }
    }
    return files;
}

struct Filter {
    int scale = -1, file = -1;
    bool errors = false;
    bool timed = false;
    int64_t from = 0, to = 0;

    // An exchange must pass every condition that is set; those left at their defaults let
    // everything through.
    bool keeps(const tracelog::Exchange& e) const {
        if (scale >= 0 && e.scale != scale) return false;
        // An exchange can have requests for several files, so one that names another file is still
        // kept if any of its requests has the wanted one.
        if (file >= 0 && e.file != file) {
            bool any = false;
            for (const tracelog::Request& r : e.requests) any = any || r.file == file;
            if (!any) return false;
        }
        if (errors && !e.failed() && e.errors.empty() && e.retries == 0 && e.timeouts == 0) return false;
        if (timed) {
            // Only the time of day counts, so in a log of several days the same hours of each day
            // are kept.
            const int64_t t = e.startMs % 86400000;
            // When from is later than to, the range runs over midnight: 22:00 to 02:00 keeps 23:30
            // and 01:00 but not 12:00.
            const bool within = from <= to ? (t >= from && t <= to) : (t >= from || t <= to);
            if (!within) return false;
        }
        return true;
    }
};

// --to 10:15 keeps 10:15:59,999 too: the time given is the last it names.
int64_t EndOf(const std::string& text, int64_t ms) {
    // The length tells how exact the time is: five characters are HH:MM and eight are HH:MM:SS.
    // 10:15 is 36900000 ms and becomes 36959999. This relies on ParseTimeOfDay having accepted the
    // text.
    if (text.size() == 5) return ms + 59999;
    if (text.size() == 8) return ms + 999;
    return ms;
}

}  // namespace

int RunLogCommand(int argc, char** argv) {
    LogOptions o;
    CLI::App app{"vandctl log: decodes the library's trace log, one entry per exchange", "vandctl log"};
    app.footer(kFooter);
    app.add_option("FILE", o.files, "the trace log files")->required();
    app.add_option("--scale", o.scale, "only the exchanges of this scale")->check(CLI::Range(0, 255));
    app.add_option("--file", o.file, "only the exchanges with this file (as its requests name it)")
        ->check(CLI::Range(0, 255));
    app.add_flag("--errors", o.errors, "only the exchanges that failed or had trouble");
    app.add_option("--from", o.from, "only the exchanges that begin at or after HH:MM[:SS[,mmm]]");
    app.add_option("--to", o.to, "only the exchanges that begin at or before HH:MM[:SS[,mmm]]");
    auto* json = app.add_flag("-j,--json", o.json, "one JSON object per exchange (per scale with --summary)");
    app.add_flag("--summary", o.summary, "per scale: exchanges, failures by code, retries, time-outs, slowest replies");
    auto* frames = app.add_flag("--frames", o.frames, "show the bytes of every request, send and reply");
    frames->excludes(json);
    app.add_flag("--raw", o.raw, "show the scales' Windows-1252 text unconverted (in JSON as code points)");
    app.add_flag("-q,--quiet", o.quiet, "no counts of the lines on standard error");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help by an exception too, with exit code 0; app.exit prints the help,
        // while real errors go on to the usage status.
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr, "vandctl log: %s\nRun vandctl log --help for the options.\n", e.what());
        return kExitUsage;
    }
    Filter filter;
    filter.scale = o.scale;
    filter.file = o.file;
    filter.errors = o.errors;
    if (!o.from.empty() || !o.to.empty()) {
        filter.timed = true;
        filter.from = 0;
        // An end that is not given falls on the edge of the day, so --from alone keeps everything
        // from that time to midnight.
        filter.to = 86399999;
        if (!o.from.empty() && !tracelog::ParseTimeOfDay(o.from, &filter.from)) {
            std::fprintf(stderr, "vandctl log: --from: not a time of day (HH:MM[:SS[,mmm]]): %s\n", o.from.c_str());
            return kExitUsage;
        }
        if (!o.to.empty()) {
            if (!tracelog::ParseTimeOfDay(o.to, &filter.to)) {
                std::fprintf(stderr, "vandctl log: --to: not a time of day (HH:MM[:SS[,mmm]]): %s\n", o.to.c_str());
                return kExitUsage;
            }
            filter.to = EndOf(o.to, filter.to);
        }
    }

    LogView view;
    view.frames = o.frames;
    view.raw = o.raw;
    if (!o.raw) view.console = SystemTextForms().console;
    LogSummary summary;
    uint64_t shown = 0;
    // The callback holds references to filter, view, summary and shown, so they are declared
    // before the reader and outlive it.
    tracelog::Reader reader([&](const tracelog::Exchange& e) {
        if (!filter.keeps(e)) return;
        // Counted after the filter and before the choice of output, so with --summary it is the
        // number of exchanges that were summed up.
        ++shown;
        if (o.summary) {
            summary.add(e);
        } else if (o.json) {
            std::printf("%s\n", JsonLine(ExchangeJson(e, view), o.raw).c_str());
        } else {
            // The empty line goes before each entry but the first, so none is left at the end.
            std::printf("%s%s", shown > 1 ? "\n" : "", ExchangeText(e, view).c_str());
        }
    });

    int status = kExitDone;
    std::vector<char> chunk(1 << 20);
    for (const std::string& name : InReadingOrder(o.files)) {
        std::FILE* f = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
        if (f == nullptr) {
            std::fprintf(stderr, "vandctl log: cannot read %s: %s\n", name.c_str(), std::strerror(errno));
            status = kExitFailed;
            // A file that cannot be opened does not stop the others; the failure shows in the exit
            // status at the end.
            continue;
        }
        size_t n;
        while ((n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) reader.feed(chunk.data(), n);
        // The error state belongs to the stream, so it must be asked before the stream is closed.
        const bool failed = std::ferror(f) != 0;
        if (f != stdin) std::fclose(f);
        if (failed) {
            std::fprintf(stderr, "vandctl log: cannot read %s to its end\n", name.c_str());
            status = kExitFailed;
        }
        // Also called after a read error, so what was read of that file is closed off before the
        // next one begins.
        reader.endFile();
    }
    // Exchanges handed to the callback here still reach the output or the summary, which is why
    // the summary is printed only afterwards.
    reader.finish();

    if (o.summary) {
        if (o.json) {
            for (const Json& j : summary.json()) std::printf("%s\n", JsonLine(j, o.raw).c_str());
        } else {
            std::printf("%s", summary.text().c_str());
        }
    }
    // Standard output is buffered, so without this the counts could appear on a shared terminal
    // before the last entries.
    std::fflush(stdout);
    if (!o.quiet) {
        const tracelog::Stats& s = reader.stats();
        std::fprintf(stderr, "vandctl log: %llu lines read, %llu exchanges, %llu shown; skipped as not the library's: %llu",
                     static_cast<unsigned long long>(s.lines), static_cast<unsigned long long>(s.exchanges),
                     static_cast<unsigned long long>(shown), static_cast<unsigned long long>(s.foreignLines));
        if (s.cutLines > 0) std::fprintf(stderr, "; cut short: %llu", static_cast<unsigned long long>(s.cutLines));
        if (s.longLines > 0)
            std::fprintf(stderr, "; too long, read in part: %llu", static_cast<unsigned long long>(s.longLines));
        std::fprintf(stderr, "\n");
    }
    return status;
}
