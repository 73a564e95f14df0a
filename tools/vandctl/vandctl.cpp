// SPDX-License-Identifier: MIT
// vandctl: calls any export of the library from the command line.
//
//   vandctl [options] EXPORT ARGS... [-- EXPORT ARGS...]...
//   vandctl help [EXPORT]
//
// Every command is checked before the link is opened, so that a mistake on
// the command line (exit status 2) never reaches the scale. Read buffers are
// not given: vandctl provides them, sized from the record range. Read
// buffers go to standard output, each result code and its meaning to
// standard error; with --json each command is one object on standard output
// instead. The exit status is 1 when a command or the link failed.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "command_rules.h"
#include "exports.h"
#include "json_output.h"
#include "ports.h"
#include "survey_progress.h"
#include "vanddll.h"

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
    "Exit status: 0 done, 1 a command or the link failed, 2 a usage error.";

struct Options {
    int com = 0;
    std::string device, udp;
    int baud = 0, parity = 0, dataBits = 4, stopBits = 0, deviceType = 1;
    int timeout = -1, retries = -1;
    bool trace = false, list = false, json = false, listPorts = false;
    std::string passwordFile, passwordEnv;
    bool passwordStdin = false;
    bool openport = false;
};

// The library's baud table, by speed.
const std::map<int, int> kBaudIndex = {{110, 0},    {300, 1},    {600, 2},     {1200, 3},    {2400, 4},
                                       {4800, 5},   {9600, 6},   {14400, 7},   {19200, 8},   {38400, 9},
                                       {56000, 10}, {57600, 11}, {115200, 12}, {128000, 13}, {256000, 14}};

bool g_json = false;

// Functions whose result is not a success/failure verdict.
bool Succeeded(const std::string& name, int code) {
    if (name == "settimeouts") return code == 1;
    return code == 0;
}

std::string Meaning(bool ok, int code) { return ok && code != 0 ? "done" : vanddll_result_text(code); }

void Report(const CommandResult& r) {
    if (g_json) {
        std::printf("%s\n", CommandJson(r).c_str());
        std::fflush(stdout);
        return;
    }
    for (const std::string& text : r.buffers) {
        std::fputs(text.c_str(), stdout);
        if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %d (%s)\n", r.name.c_str(), r.code, r.meaning.c_str());
}

// The records whose lines hold a text, which may have blanks of its own: the
// PLU's name, and the files that are one text each.
void TextFieldOf(const Signature& sig, int selector, int* field, size_t* width) {
    static const std::map<int, size_t> kTextFiles = {{0, 24}, {2, 24}, {28, 12}, {34, 24}, {35, 24}, {36, 24}};
    const std::string name = sig.name;
    if (name == "plr" && selector == 0) {
        *field = 2;
        *width = 24;
    } else if (name == "lotr") {
        *field = 0;
        *width = 24;
    } else if (kTextFiles.count(sig.file) != 0) {
        *field = 0;
        *width = kTextFiles.at(sig.file);
    }
}

bool IsSurvey(const std::string& name) { return name == "ltest" || name == "analin"; }

bool Run(PreparedCall& call, bool trace) {
    const Signature& sig = *call.sig;
    const bool terminal = !g_json && isatty(STDERR_FILENO);
    int code = 0;
    if (IsSurvey(sig.name) && terminal) {
        code = RunSurveyShowingProgress(sig.name, [&] { return sig.call(call.args); }, trace);
    } else {
        // One call for the whole range, as any caller makes it.
        if (call.range && terminal && call.first != call.last)
            std::fprintf(stderr, "%s: reading records %d to %d\n", sig.name, call.first, call.last);
        code = sig.call(call.args);
    }
    CommandResult r;
    r.name = sig.name;
    r.arguments = call.shown;
    r.code = code;
    r.ok = Succeeded(sig.name, code);
    r.meaning = Meaning(r.ok, code);
    const std::string kinds = sig.kinds;
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == 'r') r.buffers.emplace_back(call.args.buffer(i));
    r.records = call.range && std::string(sig.name) != "FDebug";
    TextFieldOf(sig, call.selector, &r.textField, &r.textWidth);
    Report(r);
    return r.ok;
}

void ListExports() {
    for (const Signature& s : Signatures()) {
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
    std::printf("usage: vandctl [options] %s\n", UsageLine(*sig).c_str());
    const std::vector<std::string> names = ParameterNames(*sig);
    static const std::map<char, const char*> kKinds = {
        {'m', "mode: S or T"},
        {'i', "a number"},
        {'r', "read by the library, printed on standard output (not given)"},
        {'w', "text: the text itself, @FILE or - for standard input"},
        {'p', "the path of a file"},
        {'a', "an address"},
        {'v', "up to four numbers separated by commas"}};
    for (size_t i = 0; i < names.size(); ++i) std::printf("  %-12s %s\n", names[i].c_str(), kKinds.at(sig->kinds[i]));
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

// Opens the link the options name; true when there is none to open.
bool OpenLink(const Options& o, bool* opened) {
    *opened = false;
    CommandResult r;
    if (!o.udp.empty()) {
        const size_t colon = o.udp.rfind(':');
        const int port = ParseNumber(o.udp.substr(colon + 1), "--udp port");
        r.name = "opensocket";
        r.arguments = {o.udp.substr(0, colon), "0", std::to_string(port)};
        r.code = opensocket(o.udp.substr(0, colon).c_str(), 0, port);
    } else if (o.com > 0 || !o.device.empty()) {
        // --device alone takes COM1's name for the time of the session.
        const int com = o.com > 0 ? o.com : 1;
        if (!o.device.empty()) SetComDevice(com, o.device);
        r.name = o.openport ? "openport" : "iniport";
        if (o.openport) {
            r.arguments = {std::to_string(com - 1), std::to_string(o.baud), std::to_string(o.parity),
                           std::to_string(o.dataBits), std::to_string(o.stopBits), "0",
                           std::to_string(o.deviceType)};
            r.code = openport(com - 1, o.baud, o.parity, o.dataBits, o.stopBits, 0, o.deviceType);
        } else {
            r.arguments = {std::to_string(com - 1)};
            r.code = iniport(com - 1);
        }
        if (r.code != 0) {
            const std::string device = ComDevice(com);
            const std::string why = OpenError(device);
            if (!why.empty()) r.meaning = std::string(vanddll_result_text(r.code)) + ": " + device + ": " + why;
        }
    } else {
        return true;
    }
    *opened = true;
    r.ok = r.code == 0;
    if (r.meaning.empty()) r.meaning = Meaning(r.ok, r.code);
    Report(r);
    return r.ok;
}

int Main(int argc, char** argv) {
    Options o;
    CLI::App app{"vandctl: calls any export of the VandDll library from the command line", "vandctl"};
    app.prefix_command();
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("vandctl ") + VANDCTL_VERSION + " (VandDll " VANDCTL_VERSION
                                          ", build " VANDCTL_BUILD ")");
    auto* com = app.add_option("--com", o.com, "open serial port COM<N> (iniport)")->check(CLI::Range(1, 256));
    auto* device = app.add_option("--device", o.device, "open this serial device (as COM<N> with --com)");
    auto* udp = app.add_option("--udp", o.udp, "open the UDP link to a scale at ADDR:PORT (opensocket)")
                    ->check([](const std::string& v) {
                        const size_t colon = v.rfind(':');
                        if (colon == std::string::npos || colon == 0) return std::string("ADDR:PORT wanted");
                        try {
                            const int port = ParseNumber(v.substr(colon + 1), "port");
                            return port >= 1 && port <= 65535 ? std::string() : std::string("port 1 to 65535");
                        } catch (const UsageError& e) {
                            return std::string(e.what());
                        }
                    });
    int speed = 0;
    std::vector<CLI::Option*> serial;
    serial.push_back(app.add_option("--baud", speed, "line speed, 110 to 256000 (9600 ... 115200); opens with openport")
                         ->check([](const std::string& v) {
                             try {
                                 return kBaudIndex.count(ParseNumber(v, "speed")) ? std::string()
                                                                                 : std::string("not a speed of the table");
                             } catch (const UsageError& e) {
                                 return std::string(e.what());
                             }
                         }));
    serial.push_back(app.add_option("--parity", o.parity, "parity index: 0 none, 1 even, 2 odd, 3 mark, 4 space")
                         ->check(CLI::Range(0, 4)));
    serial.push_back(app.add_option("--data-bits", o.dataBits, "data bits less four (4: eight bits)")->check(CLI::Range(0, 4)));
    serial.push_back(app.add_option("--stop-bits", o.stopBits, "stop bits index: 0 one, 1 one and a half, 2 two")
                         ->check(CLI::Range(0, 2)));
    serial.push_back(app.add_option("--device-type", o.deviceType, "0 gateway, 1 Direct, 2 Direct Scale-Converter")
                         ->check(CLI::Range(0, 2)));
    app.add_option("--timeout", o.timeout, "settimeouts: the reply time-out in milliseconds (whole seconds count)");
    app.add_option("--retries", o.retries, "settimeouts: repeats (serial) or time-outs (UDP) before giving up");
    app.add_flag("--trace", o.trace, "switch the trace log (DezavOdod.log) on for the session");
    app.add_flag("--json", o.json, "one JSON object per command on standard output");
    app.add_option("--password-file", o.passwordFile, "pass: the password is the first line of this file");
    app.add_option("--password-env", o.passwordEnv, "pass: the password is this environment variable");
    app.add_flag("--password-stdin", o.passwordStdin, "pass: the password is the first line of standard input");
    app.add_flag("--list", o.list, "list the exports and their arguments");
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
    if (o.listPorts) return ListPorts() ? 0 : 1;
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
    o.openport = false;
    for (CLI::Option* s : serial) o.openport = o.openport || s->count() > 0;
    if (o.openport && o.com == 0 && o.device.empty()) {
        std::fprintf(stderr, "vandctl: the serial settings need --com or --device\n");
        return 2;
    }
    o.baud = speed != 0 ? kBaudIndex.at(speed) : 12;
    g_json = o.json;

    // Every command checked and its files read before the link is opened.
    std::vector<PreparedCall> calls;
    TextSources sources;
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
    } catch (const UsageError& e) {
        std::fprintf(stderr, "vandctl: %s\n", e.what());
        return 2;
    }

    if (o.trace) setdebug(1, 1, 1, 1);
    if (o.timeout != -1 || o.retries != -1) settimeouts(o.timeout, o.retries, -1);
    bool opened = false;
    bool ok = OpenLink(o, &opened);
    if (ok)
        for (PreparedCall& call : calls) ok = Run(call, o.trace) && ok;
    if (opened) {
        if (!o.udp.empty()) closesockets();
        else closeport();
    }
    if (o.trace) setdebug(0, 0, 0, 0);
    return ok ? 0 : 1;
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
