// SPDX-License-Identifier: MIT
// vandctl: the library's commands from the command line, over one libvand link.
//
//   vandctl [options] EXPORT ARGS... [-- EXPORT ARGS...]...
//   vandctl push|pull [options]      (many scales at once: fleet_commands.cpp)
//   vandctl chain publish|status     (a chain's stores on its broker: chain_commands.cpp)
//   vandctl log [options] FILE...    (the trace log decoded: log_command.cpp)
//   vandctl help [EXPORT]
//
// The link is a libvand handle, and every command runs over it. Every
// command is checked before the link is opened, so that a mistake on the
// command line (exit status 2) never reaches the scale. Read buffers are not
// given: the library hands vandctl the records read. What was read goes to
// standard output, each failed result code and its meaning to standard error
// (with -v each one); with --json each command is one document on standard
// output instead. The exit
// status tells the first failure's cause apart (exit_status.h). Texts are converted between
// the locale's character set and the scales' code page (locale_text.h).

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <string>
#include <vector>

#ifdef VANDCTL_HAVE_CHAIN
#include "chain_commands.h"
#endif
#include "command_rules.h"
#include "exit_status.h"
#include "export_help.h"
#include "exports.h"
#include "fleet.h"
#include "fleet_commands.h"
#include "handle_calls.h"
#include "json_output.h"
#include "link_open.h"
#include "locale_text.h"
#include "log_command.h"
#include "ports.h"
#include "survey_progress.h"
#include "vand.h"

#ifndef VANDCTL_VERSION
#define VANDCTL_VERSION "unknown"
#endif
#ifndef VANDCTL_BUILD
#define VANDCTL_BUILD "unknown"
#endif

namespace {

const char kFooter[] =
    "Commands: EXPORT ARGS..., several separated by --; 'vandctl --list' lists the exports, 'vandctl help\n"
    "EXPORT' shows one. Modes are S or T. Write text is the text itself, @FILE or - (standard input).\n"
    "Trailing numbers other than the scale and a record range may be left out (0); so may a trailing path\n"
    "(the library's default). The password of pass may come from --password-file, --password-env or\n"
    "--password-stdin instead of the command line.\n"
    "Texts are the locale's (UTF-8 is converted to the scales' Windows-1252 and back); --raw passes bytes.\n"
    "Many scales at once: vandctl push --help, vandctl pull --help.\n"
#ifdef VANDCTL_HAVE_CHAIN
    "A chain's stores on its MQTT broker: vandctl chain publish --help, vandctl chain status --help.\n"
#endif
    "Standard error holds what failed; -v adds each success, -q leaves the rest out.\n"
    "Exit status, of the first failure: 0 done, 1 a command failed otherwise, 2 a usage error (nothing\n"
    "sent), 3 the link cannot be opened (host, device, socket) or went away, 4 no reply, 5 refused by the\n"
    "scale; push and pull: 6 some scales succeeded and others not.";

struct Options {
    LinkOptions link;
    int timeout = -1, retries = -1;
    bool trace = false, list = false, json = false, listPorts = false, raw = false, verbose = false, quiet = false;
    std::string passwordFile, passwordEnv;
    bool passwordStdin = false;
};

// The speeds libvand offers.
const int kSpeeds[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

bool g_json = false;
bool g_raw = false;
// How much goes to standard error besides the errors: -v each result, even
// success; by default what failed and the progress of long reads on a
// terminal; -q the errors alone.
enum class Talk { Quiet, Normal, Verbose };
Talk g_talk = Talk::Normal;

void ReportCode(const CommandResult& r) {
    if (r.ok && g_talk != Talk::Verbose) return;
    std::fprintf(stderr, "%s: %d (%s)\n", r.name.c_str(), r.code, r.meaning.c_str());
}
TextForms g_forms;

void Report(const CommandResult& r) {
    if (g_json) {
        std::printf("%s\n", JsonLine(CommandJson(r), r.raw).c_str());
        std::fflush(stdout);
        return;
    }
    for (const std::string& buffer : r.buffers) {
        const std::string text = FromScaleText(buffer, g_forms.console);
        std::fputs(text.c_str(), stdout);
        if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
    }
    std::fflush(stdout);
    ReportCode(r);
}

// The selector of plr, the type of cfg, cfgmr, cfgmw, bobr and bobw: what
// chooses the file its lines are of.
int ExtraOf(const PreparedCall& call) {
    const std::vector<std::string> names = ParameterNames(*call.sig);
    int extra = 0;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == "selector" || names[i] == "type") extra += call.args.number(i);
    return extra;
}

// A text of the command line as JSON takes it: UTF-8, or with --raw each
// byte as its code point.
std::string GivenText(const std::string& given) {
    return g_raw ? BytesAsCodePoints(given) : ValidUtf8(TextAsUtf8(given, g_forms.text));
}

// The arguments by their names: numbers as numbers, the mode as its letter,
// texts as given (the password masked), a path left out as null.
Json ArgumentsOf(const PreparedCall& call) {
    const std::string kinds = call.sig->kinds;
    const std::vector<std::string> names = ParameterNames(*call.sig);
    Json out = Json::object();
    size_t given = 0;  // only trailing parameters are left out, so shown follows the order
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == 'r') continue;
        const bool present = given < call.shown.size();
        const std::string shown = present ? call.shown[given++] : std::string();
        Json& v = out[names[i]];
        switch (kinds[i]) {
        case 'm': {
            const int m = call.args.number(i);
            v = m > 0x20 && m < 0x7F ? Json(std::string(1, static_cast<char>(m))) : Json(m);
            break;
        }
        case 'i':
            v = call.args.number(i);
            break;
        case 'v': {
            v = Json::array();
            for (int k = 0; k < 4; ++k) v.push_back(call.args.values()[k]);
            break;
        }
        default:
            v = present ? Json(GivenText(shown)) : Json(nullptr);
            break;
        }
    }
    return out;
}

// The survey as the library gives it: where each S entry was found, the
// kind of each scale number, the scales that answered.
Json SurveyJson(const vand_survey& s) {
    auto text = [](const std::string& cp1252) {
        return g_raw ? BytesAsCodePoints(cp1252) : ValidUtf8(FromScaleText(cp1252, TextForm::Utf8));
    };
    Json out;
    Json& entries = out["s_entry_lines"] = Json::array();
    for (int line : s.s_entry_line) entries.push_back(line < 0 ? Json(nullptr) : Json(line));
    out["kinds"] = std::string(s.kinds, s.kind_count);
    Json& scales = out["scales"] = Json::array();
    for (size_t i = 0; i < s.scale_count; ++i) {
        Json scale;
        scale["number"] = s.scales[i].number;
        scale["kind"] = std::string(1, s.scales[i].kind);
        scale["info"] = text(s.scales[i].info);
        scales.push_back(std::move(scale));
    }
    return out;
}

// What a write did with the lines of its text, counted by outcome.
Json WriteJson(const vand_write_summary& w) {
    Json out;
    out["lines"] = w.lines;
    out["sent"] = w.sent;
    out["skipped"] = w.skipped;
    out["refused"] = w.refused;
    out["unconfirmed"] = w.failed;
    out["not_tried"] = w.not_tried;
    return out;
}

std::string WriteText(const char* name, const vand_write_summary& w) {
    std::string text = std::string(name) + ": " + std::to_string(w.sent) + " sent, " + std::to_string(w.skipped) +
                       " skipped, " + std::to_string(w.refused) + " refused";
    if (w.failed != 0) text += ", " + std::to_string(w.failed) + " unconfirmed";
    if (w.not_tried != 0) text += ", " + std::to_string(w.not_tried) + " not tried";
    return text + " (" + std::to_string(w.lines) + (w.lines == 1 ? " line)" : " lines)");
}

// The exit status the command gives: 0 when it succeeded.
int Run(HandleSession& session, const PreparedCall& call) {
    const Signature& sig = *call.sig;
    const bool terminal = !g_json && g_talk != Talk::Quiet && isatty(STDERR_FILENO);
    std::vector<std::string> read;
    int code = 0;
    if (std::string(sig.name) == "analin" && terminal) {
        code = RunSurveyShowingProgress(session.h, sig.name, [&] { return RunOverHandle(session, call, &read); });
    } else {
        // One call for the whole range, as any caller makes it.
        if (call.range && terminal && call.first != call.last)
            std::fprintf(stderr, "%s: reading records %d to %d\n", sig.name, call.first, call.last);
        code = RunOverHandle(session, call, &read);
    }
    CommandResult r;
    r.name = sig.name;
    r.raw = g_raw;
    r.arguments = ArgumentsOf(call);
    r.code = code;
    r.ok = code == VAND_OK;
    r.meaning = vand_strerror(code);
    r.buffers = read;
    // Every read of records whose lines the library can name.
    const vand_field* fields = nullptr;
    size_t count = 0;
    r.extra = ExtraOf(call);
    r.records = !session.wrote && vand_record_fields(sig.name, r.extra, &fields, &count) == VAND_OK;
    if (session.surveyed) r.more["survey"] = SurveyJson(session.survey);
    if (session.wrote) {
        const vand_write_summary& w = session.written;
        r.more["write"] = WriteJson(w);
        // Lines all for another mode, scale or record range: the scale was
        // asked for nothing, which a script must not take for done.
        if (r.ok && w.sent == 0 && w.skipped != 0) {
            r.ok = false;
            r.meaning = "nothing sent: every line is for another mode, scale or record range";
        }
        if (!g_json && g_talk != Talk::Quiet) std::fprintf(stderr, "%s\n", WriteText(sig.name, w).c_str());
    }
    Report(r);
    return r.ok ? kExitDone : ExitStatusOf(r.code);
}

void ListExports() {
    std::string why;
    for (const Signature& s : Signatures()) {
        if (!RunsOverHandle(s.name, &why)) continue;
        std::string names;
        const std::vector<std::string> params = ParameterNames(s);
        for (size_t k = 0; params.size() > k; ++k) names += s.kinds[k] == 'r' ? " (" + params[k] + ")" : " " + params[k];
        std::printf("%-12s%s\n", s.name, names.c_str());
    }
}

int HelpFor(const std::string& name) {
    const Signature* sig = FindSignature(name);
    if (sig == nullptr) {
        std::fprintf(stderr, "vandctl: no export named '%s' (see --list)\n", name.c_str());
        return 2;
    }
    std::string why;
    if (!RunsOverHandle(sig->name, &why)) {
        std::fprintf(stderr, "vandctl: %s does not run over a libvand handle: %s\n", sig->name, why.c_str());
        return 2;
    }
    std::printf("usage: vandctl [options] %s\n", UsageLine(*sig).c_str());
    if (const char* meaning = ExportMeaning(sig->name)) std::printf("%s: %s\n", sig->name, meaning);
    const std::vector<std::string> names = ParameterNames(*sig);
    static const std::map<char, const char*> kKinds = {
        {'m', "mode: S or T"},
        {'i', "a number"},
        {'r', "read by the library, printed on standard output (not given)"},
        {'w', "text: the text itself, @FILE or - for standard input"},
        {'p', "the path of a file"},
        {'a', "an address"},
        {'v', "up to four numbers separated by commas"}};
    for (size_t i = 0; i < names.size(); ++i) {
        // A number's or mode's meaning says all; a text's keeps how it is given.
        const char* meaning = ArgumentMeaning(sig->name, names[i]);
        const char* kind = kKinds.at(sig->kinds[i]);
        if (meaning == nullptr) std::printf("  %-12s %s\n", names[i].c_str(), kind);
        else if (std::strchr("mi", sig->kinds[i]) != nullptr) std::printf("  %-12s %s\n", names[i].c_str(), meaning);
        else std::printf("  %-12s %s; %s\n", names[i].c_str(), meaning, kind);
    }
    // The names its records have in JSON, for the file of type 0 where the
    // type chooses it.
    const vand_field* fields = nullptr;
    size_t count = 0;
    if (vand_record_fields(sig->name, 0, &fields, &count) == VAND_OK) {
        std::string line;
        for (size_t i = 0; i < count; ++i) line += std::string(" ") + fields[i].name;
        std::printf("line fields (--json):%s\n", line.c_str());
    }
    return 0;
}

std::string ReadPassword(const Options& o, TextSources& sources) {
    int given = !o.passwordFile.empty() + !o.passwordEnv.empty() + o.passwordStdin;
    if (given > 1) throw UsageError("give one of --password-file, --password-env and --password-stdin");
    std::string password;
    if (!o.passwordFile.empty()) {
        std::ifstream f(o.passwordFile, std::ios::binary);
        if (!f || !std::getline(f, password))
            throw UsageError("cannot read the password from '" + o.passwordFile + "': " + std::strerror(errno));
    } else if (!o.passwordEnv.empty()) {
        const char* value = std::getenv(o.passwordEnv.c_str());
        if (value == nullptr) throw UsageError("the environment has no " + o.passwordEnv);
        password = value;
    } else if (o.passwordStdin) {
        sources.stdinTaken = true;
        std::getline(std::cin, password);
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

std::string CheckAddress(const std::string& v) {
    ScaleAddress a;
    std::string why;
    return ParseScaleAddress(v, &a, &why) ? std::string() : why;
}

std::string CheckSpeed(const std::string& v) {
    try {
        const int speed = ParseNumber(v, "speed");
        for (int s : kSpeeds)
            if (s == speed) return std::string();
        return std::string("not a speed of the table");
    } catch (const UsageError& e) {
        return std::string(e.what());
    }
}

// Data bits 5-8, parity N E O M S, stop bits 1, 1.5 or 2: "8N1", "7E2".
std::string CheckFraming(const std::string& v) {
    const bool ok = v.size() >= 3 && v[0] >= '5' && v[0] <= '8' && std::strchr("NEOMS", v[1]) != nullptr &&
                    (v.substr(2) == "1" || v.substr(2) == "1.5" || v.substr(2) == "2");
    return ok ? std::string() : std::string("data bits 5-8, parity N/E/O/M/S, stop bits 1, 1.5 or 2 (8N1)");
}

std::string VersionText() {
    return std::string("vandctl ") + VANDCTL_VERSION + " (libvand " + vand_version() + ", build " VANDCTL_BUILD ")";
}

int Main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "push") == 0 || std::strcmp(argv[1], "pull") == 0))
        return RunFleetCommand(argc - 1, argv + 1);
#ifdef VANDCTL_HAVE_CHAIN
    if (argc >= 2 && std::strcmp(argv[1], "chain") == 0) return RunChainCommand(argc - 1, argv + 1);
#endif
    if (argc >= 2 && std::strcmp(argv[1], "log") == 0) return RunLogCommand(argc - 1, argv + 1);
    Options o;
    LinkOptions& link = o.link;
    CLI::App app{"vandctl: runs the commands of the VandDll library over one link from the command line", "vandctl"};
    app.prefix_command();
    app.footer(kFooter);
    app.set_version_flag("--version", VersionText());
    auto* com = app.add_option("--com", link.com, "open the serial device COM<N> (see VANDDLL_COM<N>)")
                    ->check(CLI::Range(1, 256));
    auto* device = app.add_option("--device", link.device, "open this serial device (a path, or COM<N>)");
    auto* udp = app.add_option("-u,--udp", link.udp, "open the UDP link to a scale at HOST[:PORT] (port 4001 unless given)")
                    ->check(CheckAddress);
    std::vector<CLI::Option*> serial;
    serial.push_back(app.add_option("--baud", link.baud, "line speed, 110 to 256000 (default 115200)")->check(CheckSpeed));
    serial.push_back(app.add_option("--framing", link.framing, "data bits, parity, stop bits (default 8N1)")
                         ->check(CheckFraming));
    serial.push_back(app.add_option("--device-type", link.deviceType,
                                    "0 gateway box; 1 Direct (the default), 2 Direct Scale-Converter and any "
                                    "other number open a Direct line"));
    app.add_option("-t,--timeout", o.timeout, "the reply time-out in milliseconds, 100 to 600000")
        ->check(CLI::Range(100, 600000));
    app.add_option("--retries", o.retries, "UDP: sends in all; serial: repeats after the first; gateway: rewrites of a frame; 0 to 100")
        ->check(CLI::Range(0, 100));
    app.add_flag("--trace", o.trace, "switch the trace log (DezavOdod.log) on for the session");
    app.add_flag("-j,--json", o.json,
                 "one JSON document per command on standard output (with --list-ports, the list of ports)");
    app.add_flag("--raw", o.raw,
                 "pass texts as the scales' bytes (Windows-1252), unconverted; in JSON each byte from 0x7F on "
                 "is the code point of its value");
    auto* verbose = app.add_flag("-v,--verbose", o.verbose,
                                 "say each result on standard error, success too (the open's as well)");
    auto* quiet = app.add_flag("-q,--quiet", o.quiet, "nothing on standard error but the errors");
    verbose->excludes(quiet);
    app.add_option("--password-file", o.passwordFile, "pass: the password is the first line of this file");
    app.add_option("--password-env", o.passwordEnv, "pass: the password is this environment variable");
    app.add_flag("--password-stdin", o.passwordStdin, "pass: the password is the first line of standard input");
    app.add_flag("--list", o.list, "list the exports that run over a link, and their arguments");
    app.add_flag("--list-ports", o.listPorts, "list the serial devices");
    udp->excludes(com);
    udp->excludes(device);
    for (CLI::Option* s : serial) s->excludes(udp);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
        std::fprintf(stderr, "vandctl: %s\nRun vandctl --help for the options.\n", e.what());
        return 2;
    }
    std::vector<std::string> rest = app.remaining();
    if (!rest.empty() && rest[0] == "--") rest.erase(rest.begin());
    if (o.list) return ListExports(), 0;
    if (o.listPorts) return ListPorts(o.json) ? 0 : 1;
    if (!rest.empty() && rest[0] == "help") {
        if (rest.size() == 1) return std::printf("%s", app.help().c_str()), 0;
        return HelpFor(rest[1]);
    }
    if (rest.size() == 2 && (rest[1] == "--help" || rest[1] == "-h")) return HelpFor(rest[0]);
    if (rest.empty()) {
        std::fprintf(stderr, "vandctl: no export given\nRun vandctl --help for the options.\n");
        return 2;
    }
    if (rest[0].size() > 1 && rest[0][0] == '-') {
        std::fprintf(stderr, "vandctl: unknown option '%s'\nRun vandctl --help for the options.\n", rest[0].c_str());
        return 2;
    }
    bool serialSettings = false;
    for (CLI::Option* s : serial) serialSettings = serialSettings || s->count() > 0;
    if (serialSettings && !link.serial()) {
        std::fprintf(stderr, "vandctl: the serial settings need --com or --device\n");
        return 2;
    }
    g_json = o.json;
    g_talk = o.quiet ? Talk::Quiet : o.verbose ? Talk::Verbose : Talk::Normal;
    g_raw = o.raw;
    if (!o.raw) g_forms = SystemTextForms();

    // Every command checked and its files read before the link is opened.
    std::vector<PreparedCall> calls;
    TextSources sources;
    sources.form = g_forms.text;
    sources.quiet = o.quiet;
    try {
        const std::string password = ReadPassword(o, sources);
        const bool passwordGiven = !o.passwordFile.empty() || !o.passwordEnv.empty() || o.passwordStdin;
        if (passwordGiven) sources.password = &password;
        std::vector<std::string> words;
        for (size_t i = 0; i <= rest.size(); ++i) {
            if (i == rest.size() || rest[i] == "--") {
                if (!words.empty()) calls.push_back(PrepareCall(words, sources));
                words.clear();
            } else {
                words.push_back(rest[i]);
            }
        }
        std::string why;
        for (const PreparedCall& call : calls) {
            if (!RunsOverHandle(call.sig->name, &why))
                throw UsageError(std::string(call.sig->name) + " does not run over a libvand handle: " + why);
            CheckForLink(call, link.serial() && link.deviceType == 0);
        }
        if (o.link.udp.empty() && !link.serial()) throw UsageError("no link given: --device, --com or --udp");
    } catch (const UsageError& e) {
        std::fprintf(stderr, "vandctl: %s\n", e.what());
        return 2;
    }

    if (o.trace) vand_log_settings(1, 1, 1, 1);
    CommandResult opened;
    bool named = false;
    HandleSession session;
    session.h = OpenLink(link, &opened, &named);
    // The open is no command: it is told on standard error, never in JSON.
    ReportCode(opened);
    // The first failure's cause is the session's: an open that failed is the link's.
    int status = session.h != nullptr ? kExitDone : kExitNoLink;
    const bool ok = session.h != nullptr;
    if (ok && (o.timeout != -1 || o.retries != -1)) {
        session.timeoutMs = o.timeout != -1 ? o.timeout : session.timeoutMs;
        session.retries = o.retries != -1 ? o.retries : session.retries;
        // Both were checked against the library's bounds by the options.
        (void)vand_set_timeouts(session.h, session.timeoutMs, session.retries);
    }
    if (ok)
        for (const PreparedCall& call : calls) {
            const int ran = Run(session, call);
            if (status == kExitDone) status = ran;
        }
    vand_close(session.h);
    if (o.trace) vand_log_settings(0, 0, 0, 0);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vandctl: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vandctl: %s\n", e.what());
    }
    return 1;
}
