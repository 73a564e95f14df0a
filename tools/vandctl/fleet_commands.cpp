// SPDX-License-Identifier: MIT
#include "fleet_commands.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "command_rules.h"
#include "exit_status.h"
#include "exports.h"
#include "fleet.h"
#include "fleet_jobs.h"
#include "fleet_plan.h"
#include "fleet_report.h"
#include "locale_text.h"

namespace {

// Takes push and pull from the command line to the exit status. Options land in FleetOptions, the
// address sources become one list, and a Transfer is filled that the jobs share; for push the file
// is read and converted, and its first line can supply the mode and scale. A dry run stops there
// and prints its plan. Otherwise the links run as parallel jobs, each storing results at its
// scales' own indices, so that the report follows the order of the addresses and not that of
// completion. Ctrl-C sets a flag that the transfers are handed.
const char kPushFooter[] =
    "Every scale is sent the file's lines for --mode and --scale (by default the first line's) within\n"
    "--first..--last; the others are skipped. A scale's write ends at its first line refused, or sent and\n"
    "unconfirmed (the scale may hold it: read it back): the lines after it are not tried. Scales are HOST\n"
    "or HOST:PORT (port 4001 unless given); on a serial line (--serial, --gateway DEVICE:SCALE,...) each\n"
    "scale is sent the lines for its own number, the scales of a line one after the other. The file is in the locale's text (UTF-8 is converted to the\n"
    "scales' Windows-1252; a character they cannot hold is refused before anything is sent); --raw sends\n"
    "its bytes as they are. --dry-run lists the lines each scale would be sent, by the mode, scale and\n"
    "record each line begins with, and sends nothing.\n"
    "Exit status: 0 every scale succeeded, 6 some did and others not; when none did, the cause of the\n"
    "first one's failure (3 no link, 4 no reply, 5 refused, 1 otherwise); 2 a usage error; 130\n"
    "interrupted (Ctrl-C: the scales under way end their write, those not begun are not, and the report\n"
    "says what each has).";
const char kPullFooter[] =
    "Each scale's records go to DIR/<host>_<port>.txt, written whole once read; a scale whose read fails\n"
    "leaves no file (a serial line's scale: DIR/<device name>_<scale>.txt). Scales are HOST or HOST:PORT\n"
    "(port 4001 unless given), or --serial/--gateway DEVICE:SCALE,... The files are in the locale's\n"
    "text (UTF-8 under a UTF-8 locale); --raw writes the scales' Windows-1252 bytes. --dry-run lists the\n"
    "range each scale would be read and reads nothing. Exit status: 0 every scale succeeded, 6 some did\n"
    "and others not; when none did, the cause of the first one's failure (3 no link, 4 no reply, 5\n"
    "refused, 1 otherwise); 2 a usage error; 130 interrupted (Ctrl-C: a read under way stops and writes\n"
    "no file).";

// Options as parsed. The -1 in scale, timeout and retries and the 0 in jobs lie outside the ranges
// the parser accepts, so they reliably mean "not given". The defaults of first, last and mode are
// legal values, so whether those were typed has to be asked of the parser.
struct FleetOptions {
    std::string udp, hostsFile, file, op, out, mode = "S", traceFile, framing = "8N1";
    std::vector<std::string> serialLines, gatewayLines;
    int baud = 115200;
    int scale = -1, first = 0, last = 65535, selector = 0;
    unsigned jobs = 0;
    int timeout = -1, retries = -1;
    bool json = false, raw = false, quiet = false, dryRun = false;
};

// At file scope because a signal handler gets no context of its own. It is atomic because the
// handler writes it while the job threads may be reading it.
std::atomic<bool> g_interrupted{false};

// Does no more than set the flag, since little else is allowed in a signal handler. Nothing is
// cancelled from here.
extern "C" void OnInterrupt(int) { g_interrupted.store(true); }

// The letters of the signature's kinds decide: a 'w' makes the export a write, an 'r' a read. The
// three names are ruled out beforehand, whatever their kinds, because a password, a survey and a
// line test are no records. An unknown name gives false, which later code relies on.
bool IsRecordOp(const std::string& name, bool write) {
    const Signature* sig = FindSignature(name);
    if (sig == nullptr || name == "pass" || name == "analin" || name == "ltest") return false;
    return std::string(sig->kinds).find(write ? 'w' : 'r') != std::string::npos;
}

bool TakesRange(const std::string& name) {
    // The signature is dereferenced unchecked, so name must be a known export. RunFleetCommand
    // calls this after IsRecordOp has accepted the name.
    const std::vector<std::string> names = ParameterNames(*FindSignature(name));
    return std::find(names.begin(), names.end(), "first") != names.end() &&
           std::find(names.begin(), names.end(), "last") != names.end();
}

// The mode and scale of the text's first line ("S 05 000001 ..."); false
// when it does not begin so.
bool FirstLineAddress(const std::string& text, char* mode, int* scale) {
    // Blank lines before the first text are skipped too. For "S 05 000001" the result is mode 'S'
    // and scale 5.
    size_t at = text.find_first_not_of(" \t\r\n");
    // strchr also matches the terminating null, so a NUL byte here would count as a mode letter;
    // the caller refuses files that contain one.
    if (at == std::string::npos || std::strchr("SsTt", text[at]) == nullptr) return false;
    *mode = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])));
    ++at;
    // The blank keeps a word that merely begins with S or T from being read as a mode.
    if (at >= text.size() || text[at] != ' ') return false;
    // With nothing but blanks left, at becomes npos; the loop then does not run, and no digits
    // means false.
    at = text.find_first_not_of(' ', at);
    // Four digits at most keep n at 9999 or below, so it cannot overflow. The value is not held to
    // 0-255 here. mode may have been written even when false is returned, so it counts only after
    // true.
    int n = 0, digits = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && digits < 4; ++at, ++digits)
        n = n * 10 + (text[at] - '0');
    if (digits == 0) return false;
    *scale = n;
    return true;
}

std::vector<ScaleAddress> Addresses(const FleetOptions& o) {
    // The sources are read in a fixed order (--udp, --hosts, --serial, --gateway), which is also
    // the order of the report. Sharing one list lets the parsers find a duplicate across options,
    // such as one device given to both --serial and --gateway.
    std::vector<ScaleAddress> all;
    std::string why;
    if (!o.udp.empty() && !ParseScaleList(o.udp, &all, &why)) throw UsageError("--udp: " + why);
    if (!o.hostsFile.empty() && !ParseHostsText(ReadTextFile(o.hostsFile), &all, &why))
        throw UsageError(o.hostsFile + ": " + why);
    for (const std::string& line : o.serialLines)
        if (!ParseLineScales(line, ScaleLink::Serial, &all, &why)) throw UsageError("--serial: " + why);
    for (const std::string& line : o.gatewayLines)
        if (!ParseLineScales(line, ScaleLink::Gateway, &all, &why)) throw UsageError("--gateway: " + why);
    // A hosts file of blank lines and comments parses without error, so an empty list can still
    // arise after a source was named.
    if (all.empty())
        throw UsageError("no scales: give --udp HOST[:PORT],..., --hosts FILE, --serial or --gateway DEVICE:SCALE,...");
    return all;
}

// Shows scales done / total while stderr is a terminal.
class Progress {
public:
    // A total of 0 switches the display off, which is how --quiet is passed in. The terminal test
    // keeps carriage returns out of a redirected stderr. The unit is links, not scales: a serial
    // line with ten scales counts once.
    Progress(const char* command, size_t total) : command_(command), total_(total), shown_(total > 0 && isatty(STDERR_FILENO)) {}
    void operator()(size_t done) const {
        if (!shown_) return;
        // The carriage return makes each count overwrite the one before. Nothing has to be erased,
        // because RunJobs reports rising counts and the line therefore does not get shorter.
        std::fprintf(stderr, "\r%s: %zu/%zu links done", command_, done, total_);
        std::fflush(stderr);
    }
    void end() const {
        // Moves off the line that was being overwritten, so that later messages start on a fresh
        // one.
        if (shown_ && total_ > 0) std::fputc('\n', stderr);
    }

private:
    const char* command_;
    size_t total_;
    bool shown_;
};

// With quiet only the rows of the scales that failed, without heading or
// summary.
template <typename Result>
int Report(const char* command, const std::vector<Result>& results, bool json, bool quiet, size_t width,
           double elapsedMs, std::string (*heading)(size_t), std::string (*row)(const Result&, size_t),
           std::string (*object)(const Result&), bool (*ok)(const Result&)) {
    RunSummary summary{command, results.size(), 0, elapsedMs};
    // The first failure in the order of the addresses, not in time, so the exit status does not
    // depend on how the threads were scheduled. The pointer refers into results, which is not
    // changed here.
    const Result* firstFailed = nullptr;
    for (const Result& r : results) {
        if (ok(r))
            ++summary.succeeded;
        else if (firstFailed == nullptr)
            firstFailed = &r;
    }
    const bool allOk = summary.succeeded == results.size();
    if (!json && !(quiet && allOk)) std::printf("%s\n", heading(width).c_str());
    for (const Result& r : results) {
        if (quiet && ok(r)) continue;
        std::printf("%s\n", (json ? object(r) : row(r, width)).c_str());
    }
    if (!quiet) std::printf("%s\n", (json ? SummaryJson(summary) : SummaryRow(summary)).c_str());
    std::fflush(stdout);
    // With codes OK, time-out, OK the count 2 of 3 gives kExitPartial and the code is ignored.
    // With three time-outs the first one's code gives kExitNoReply. VAND_OK is passed when nothing
    // failed, where the code is not looked at.
    return FleetExitStatus(summary.succeeded, results.size(), firstFailed ? firstFailed->code : VAND_OK);
}

// What each scale would get; nothing is sent.
int DryRun(bool push, const std::vector<ScaleAddress>& scales, const Transfer& t, const std::string& text) {
    const size_t width = ScaleColumnWidth(scales);
    std::string what;
    std::string heading = "SCALE";
    heading.resize(width, ' ');
    std::printf("%s%s\n", heading.c_str(), push ? "WOULD SEND" : "WOULD READ");
    for (const ScaleAddress& a : scales) {
        // Worked out anew for each address, because scales on a serial line have their own numbers
        // while t.scale holds a single one.
        const int scale = ScaleAt(a, t);
        if (push) {
            // Chosen from the converted text and the Transfer that PushToScale would be given, so
            // the plan follows the same mode and record range.
            const std::vector<size_t> lines = LinesFor(text, t.mode, scale, t.first, t.last);
            what = std::to_string(lines.size()) + " of " + std::to_string(CountLines(text)) + " lines: " +
                   LineRanges(lines);
        } else {
            what = t.op + " " + std::string(1, t.mode) + " scale " + std::to_string(scale) + " records " +
                   std::to_string(t.first) + "-" + std::to_string(t.last);
        }
        std::string shown = a.text();
        // resize also shortens, so without the test a text longer than the column would be cut.
        if (shown.size() < width) shown.resize(width, ' ');
        std::printf("%s%s\n", shown.c_str(), what.c_str());
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

int RunFleetCommand(int argc, char** argv) {
    // argv[0] is the subcommand's word here, not the program's path. A word other than "push" is
    // treated as pull, so the caller must have checked it.
    const bool push = std::strcmp(argv[0], "push") == 0;
    const char* command = push ? "push" : "pull";
    FleetOptions o;
    // Set before parsing, so that --op replaces it when given. The help text names the same
    // defaults.
    o.op = push ? "plw" : "plr";
    CLI::App app{push ? "vandctl push: writes a file's lines to many scales at once, each on its own link"
                      : "vandctl pull: reads a range of records from many scales at once into a file per scale",
                 std::string("vandctl ") + command};
    app.footer(push ? kPushFooter : kPullFooter);
    app.add_option("--udp", o.udp, "the scales: HOST[:PORT],HOST[:PORT],...");
    app.add_option("--hosts", o.hostsFile, "the scales from a file: one HOST[:PORT] a line, # comments");
    app.add_option("--serial", o.serialLines,
                   "a Direct serial line and its scales: DEVICE:SCALE[,SCALE...] (repeatable)");
    app.add_option("--gateway", o.gatewayLines,
                   "a gateway box's serial line and its scales: DEVICE:SCALE[,SCALE...] (repeatable)");
    app.add_option("--baud", o.baud, "the serial lines' speed (default 115200)");
    app.add_option("--framing", o.framing, "the serial lines' framing (default 8N1)");
    // --file and --out are each registered for one command only, so the parser rejects the other
    // command's option as unknown instead of ignoring it.
    if (push) app.add_option("--file", o.file, "the text lines to write")->required();
    if (!push) app.add_option("--out", o.out, "the folder of the files read (made when missing)")->required();
    app.add_option("--op", o.op, push ? "the write, named as the export (default plw)"
                                      : "the read, named as the export (default plr)");
    app.add_option("--mode", o.mode, push ? "S or T (default: the file's first line's)" : "S or T (default S)")
        ->check(CLI::IsMember({"S", "T", "s", "t"}));
    auto* scale = app.add_option("--scale", o.scale, push ? "the scale number (default: the file's first line's)"
                                                          : "the scale number")
                      ->check(CLI::Range(0, 255));
    // A pull has no file whose first line could name the scale, so the number is demanded, even
    // when the addresses are on serial lines.
    if (!push) scale->required();
    // These two pointers are kept because count() tells a typed 0 or 65535 from the default.
    auto* first = app.add_option("--first", o.first, "the first record (push: default 0)")->check(CLI::Range(0, 65535));
    auto* last = app.add_option("--last", o.last, "the last record (push: default 65535)")->check(CLI::Range(0, 65535));
    app.add_option("--selector", o.selector, "plr's selector, the type of cfg, cfgmr, cfgmw, bobr and bobw");
    app.add_option("--jobs", o.jobs, "scales at once, 1 to 64 (default: every scale, at most 64)")
        ->check(CLI::Range(1u, kMaxJobs));
    app.add_option("--timeout", o.timeout, "the reply time-out in milliseconds, 100 to 600000")
        ->check(CLI::Range(100, 600000));
    app.add_option("--retries", o.retries, "as for one scale: UDP sends in all, serial repeats, gateway rewrites; 0 to 100")->check(CLI::Range(0, 100));
    app.add_flag("--json", o.json, "one JSON object per scale, then a summary, on standard output");
    app.add_flag("-q,--quiet", o.quiet, "only the scales that failed: no heading, summary or progress");
    app.add_flag("--dry-run", o.dryRun, push ? "list the lines each scale would be sent; send nothing"
                                              : "list what each scale would be read; read nothing");
    app.add_option("--trace", o.traceFile, "every scale's trace lines into FILE, each led by its address");
    app.add_flag("--raw", o.raw, push ? "send the file's bytes as they are (the scales' Windows-1252)"
                                      : "write the scales' Windows-1252 bytes as they are");

    // Declared outside the try block because the dry run and the jobs use them after it.
    std::vector<ScaleAddress> scales;
    Transfer t;
    std::string text;
    try {
        app.parse(argc, argv);
        scales = Addresses(o);
        // Has to come before TakesRange below, which needs a known name. It also stops a read
        // given to push, or a write given to pull.
        if (!IsRecordOp(o.op, push))
            throw UsageError("--op: '" + o.op + "' is no record " + (push ? "write" : "read") + " (see vandctl --list)");
        t.op = o.op;
        // The parser lets "s" and "t" through, so the letter is raised here. For push the file's
        // first line may still replace it below.
        t.mode = static_cast<char>(std::toupper(static_cast<unsigned char>(o.mode[0])));
        t.scale = o.scale;
        t.first = o.first;
        t.last = o.last;
        t.extra = o.selector;
        t.timeoutMs = o.timeout;
        t.baud = o.baud;
        t.framing = o.framing;
        t.retries = o.retries;
        t.files = o.raw ? TextForm::Bytes : SystemTextForms().text;
        if (push) {
            text = ReadTextFile(o.file);
            if (text.find('\0') != std::string::npos) throw UsageError(o.file + ": a NUL byte: no text of lines");
            std::string why;
            // ToScaleText writes its result into text, so it reads from a copy; source and target
            // must not be one string.
            const std::string given = text;
            if (!ToScaleText(given, t.files, &text, &why)) throw UsageError(o.file + ": " + why);
            char mode = 'S';
            int number = 0;
            // Read after the conversion, from the very text that will be sent.
            const bool named = FirstLineAddress(text, &mode, &number);
            // Only UDP scales depend on the number in the file or in --scale; a scale on a serial
            // line brings its own. A file without a leading address is therefore accepted when the
            // whole fleet is on lines.
            const bool anyUdp = std::any_of(scales.begin(), scales.end(),
                                            [](const ScaleAddress& a) { return a.link == ScaleLink::Udp; });
            if (o.scale < 0 && !named && anyUdp)
                throw UsageError(o.file + ": the first line names no mode and scale: give --mode and --scale");
            // --scale wins over the file. If the first line names none, number is still 0, which
            // can happen only when there is no UDP scale.
            if (o.scale < 0) t.scale = number;
            // --mode wins too, and its default is no answer: count() tells a typed "S" from the
            // preset one. A file that begins "T 12" thus sets mode T and scale 12 when neither
            // option is given.
            if (app.count("--mode") == 0 && named) t.mode = mode;
        } else if (TakesRange(o.op) && (first->count() == 0 || last->count() == 0)) {
            throw UsageError(o.op + " reads a range: give --first and --last");
        }
    } catch (const CLI::ParseError& e) {
        // The parser reports --help through the same exception, with exit code 0; app.exit prints
        // the help and returns that code. Real errors return 2 in place of the parser's own codes,
        // to match kExitUsage.
        if (e.get_exit_code() == 0) return app.exit(e);  // --help
        std::fprintf(stderr, "vandctl %s: %s\nRun vandctl %s --help for the options.\n", command, e.what(), command);
        return 2;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "vandctl %s: %s\n", command, e.what());
        return 2;
    }
    // Placed before the trace file and the folder, so a dry run creates neither.
    if (o.dryRun) return DryRun(push, scales, t, text);
    // Declared outside the if: t keeps a pointer to it, so it has to live until the jobs have
    // ended.
    FleetTrace trace;
    if (!o.traceFile.empty()) {
        std::string why;
        if (!trace.open(o.traceFile, &why)) {
            std::fprintf(stderr, "vandctl %s: %s\n", command, why.c_str());
            return 1;
        }
        t.trace = &trace;
    }
    if (!push) {
        std::error_code ec;
        // create_directories returns false for a folder that exists already, so its result says
        // little. The error code and the test for a folder decide instead; the latter gives the
        // message when ec is clear.
        std::filesystem::create_directories(o.out, ec);
        if (ec || !std::filesystem::is_directory(o.out)) {
            std::fprintf(stderr, "vandctl pull: cannot make the folder %s: %s\n", o.out.c_str(),
                         ec ? ec.message().c_str() : "not a folder");
            return 1;
        }
    }

    // The scales of one serial line take their turns; the lines and the UDP
    // scales run at once.
    const std::vector<std::vector<size_t>> groups = LinkGroups(scales);
    // Counts links, since the scales of one line cannot overlap: ten scales on a line and three
    // UDP scales make 4 groups and so 4 jobs. A larger --jobs does no harm, as RunJobs starts no
    // more threads than there are groups.
    const unsigned jobs = o.jobs != 0 ? o.jobs : static_cast<unsigned>(std::min<size_t>(groups.size(), kMaxJobs));
    const Progress progress(command, o.quiet ? 0 : groups.size());
    // Cleared before the handler is installed; the other way round, a Ctrl-C between the two steps
    // would be wiped out.
    g_interrupted.store(false);
    t.interrupted = &g_interrupted;
    // The former handler is kept and put back after the jobs, so that Ctrl-C acts as before while
    // the report is printed.
    void (*before)(int) = std::signal(SIGINT, &OnInterrupt);
    const auto start = std::chrono::steady_clock::now();
    // Sized in full before the threads start. Each job writes only its own elements, so no lock is
    // needed, but the vectors must not grow while jobs run. The one for the other command stays
    // empty.
    std::vector<PushResult> pushed(push ? scales.size() : 0);
    std::vector<PullResult> pulled(push ? 0 : scales.size());
    RunJobs(
        groups.size(), jobs,
        [&](size_t g) {
            // One job works through its group in order, which keeps two transfers off the same
            // serial device.
            for (size_t i : groups[g]) {
                if (push)
                    pushed[i] = PushToScale(scales[i], t, text);
                else
                    pulled[i] = PullFromScale(scales[i], t, o.out);
            }
        },
        [&](size_t done) { progress(done); });
    progress.end();
    // SIG_ERR means that installing the handler failed; it is no handler and cannot be set, so the
    // default takes its place.
    std::signal(SIGINT, before == SIG_ERR ? SIG_DFL : before);
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const size_t width = ScaleColumnWidth(scales);
    const int status =
        push ? Report<PushResult>(command, pushed, o.json, o.quiet, width, elapsed, &PushHeading, &PushRow, &PushJson,
                                  [](const PushResult& r) { return r.code == VAND_OK; })
             : Report<PullResult>(command, pulled, o.json, o.quiet, width, elapsed, &PullHeading, &PullRow, &PullJson,
                                  [](const PullResult& r) { return r.ok; });
    // 130 is 128 plus the number of SIGINT (2), as shells report it. It replaces the computed
    // status even if each scale had succeeded, but the report has been printed by then.
    return g_interrupted.load() ? 130 : status;
}
