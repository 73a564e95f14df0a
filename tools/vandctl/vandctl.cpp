// SPDX-License-Identifier: MIT
// vandctl: calls any export of the library from the command line.
//
//   vandctl [options] EXPORT ARGS... [-- EXPORT ARGS...]...
//
// Options (before the first export):
//   --com N            open serial port COM<N> (iniport)
//   --device PATH      the device behind COM<N> (sets VANDDLL_COM<N>)
//   --baud I --parity I --data-bits I --stop-bits I --device-type T
//                      open with openport and these indexes instead
//   --udp ADDR:PORT    open the UDP link to a scale (opensocket)
//   --timeout MS --retries N   settimeouts before the first command
//   --trace            switch the trace log (DezavOdod.log) on for the session
//   --list             list the exports and their arguments (read buffers, in
//                      parentheses, are not given: vandctl provides them)
// Numbers at the end may be left out and count as 0; a path at the end may be
// left out too, and the library then takes its own default (logor.bmp,
// formr.bmp) or answers that none was given. Pictures and labels are read
// from and written to the files named. Mode arguments take S or
// T; write text takes the text itself, @FILE or - for standard input. Read
// buffers are printed to standard output; each result code and its meaning go
// to standard error. The exit status is 1 when any command failed. On a
// terminal, a range read shows its progress record by record, and ltest and
// analin the address they are reading.

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "survey_progress.h"
#include "vanddll.h"

namespace {

// The session's trace log is on (--trace).
bool g_sessionTrace = false;

// The arguments of one call, converted as its signature asks.
class CallArguments {
public:
    int number(size_t i) const { return numbers_.at(i); }
    const char* text(size_t i) const { return absent_.at(i) ? nullptr : texts_.at(i).c_str(); }
    char* buffer(size_t i) { return buffers_.at(i).data(); }
    const int* values() const { return values_; }

    std::vector<int> numbers_;
    std::vector<std::string> texts_;
    std::vector<bool> absent_;  // a path left out: null
    std::vector<std::vector<char>> buffers_;
    int values_[4] = {-1, -1, -1, -1};
};

// Each parameter of an export is taken from the call's arguments by its type:
// numbers and modes, read buffers, texts (write text, path, address), values.
template <typename P>
P Argument(CallArguments& a, size_t i);
template <>
int Argument<int>(CallArguments& a, size_t i) { return a.number(i); }
template <>
char* Argument<char*>(CallArguments& a, size_t i) { return a.buffer(i); }
template <>
const char* Argument<const char*>(CallArguments& a, size_t i) { return a.text(i); }
template <>
const int* Argument<const int*>(CallArguments& a, size_t) { return a.values(); }

template <typename... P, size_t... I>
int CallWith(int (*fn)(P...), CallArguments& a, std::index_sequence<I...>) {
    return fn(Argument<P>(a, I)...);
}

template <typename... P>
int Call(int (*fn)(P...), CallArguments& a) {
    return CallWith(fn, a, std::index_sequence_for<P...>{});
}

struct Signature {
    const char* name;
    const char* kinds;  // m mode, i number, r read buffer, w write text, p path, a address, v four numbers
    const char* names;
    int (*call)(CallArguments&);
};

// Every export of the library, from its export table.
const Signature kSignatures[] = {
#define VANDDLL_EXPORT(name, ordinal, arguments, names) \
    {#name, arguments, names, [](CallArguments& a) { return Call(&::name, a); }},
#include "export_table.inc"
#undef VANDDLL_EXPORT
};

const Signature* FindSignature(const std::string& name) {
    for (const Signature& s : kSignatures)
        if (name == s.name) return &s;
    return nullptr;
}

bool ParseNumber(const std::string& s, int* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 0);
    if (*end != '\0') return false;
    *out = static_cast<int>(v);
    return true;
}

bool ReadText(const std::string& arg, std::string* out) {
    if (arg == "-") {
        std::ostringstream ss;
        ss << std::cin.rdbuf();
        *out = ss.str();
        return true;
    }
    if (!arg.empty() && arg[0] == '@') {
        std::ifstream f(arg.substr(1), std::ios::binary);
        if (!f) return false;
        std::ostringstream ss;
        ss << f.rdbuf();
        *out = ss.str();
        return true;
    }
    *out = arg;
    return true;
}

// Room for the lines a read can produce: no size travels to the library, so
// the caller must be generous.
size_t ReadRoom(const Signature& sig, const std::vector<std::string>& args) {
    size_t records = 1;
    std::string kinds = sig.kinds;
    if (kinds.rfind("miiir", 0) == 0 && args.size() >= 4) {
        int first = 0, last = 0;
        ParseNumber(args[2], &first);
        ParseNumber(args[3], &last);
        records = static_cast<size_t>(std::labs(static_cast<long>(last) - first)) + 1;
        if (std::string(sig.name) == "plr" && args.size() >= 6) {
            int selector = 0;
            ParseNumber(args[5], &selector);
            if (selector >= 90) records *= static_cast<size_t>(selector - 89);
        }
    }
    return records * 1024 + 65536;
}

// leftOut marks the arguments that the command line did not give.
bool Prepare(const Signature& sig, const std::vector<std::string>& args, CallArguments* call,
             const std::vector<bool>& leftOut = {}) {
    std::string kinds = sig.kinds;
    if (args.size() != kinds.size()) {
        std::fprintf(stderr, "vandctl: %s takes %zu arguments: %s\n", sig.name, kinds.size(), sig.names);
        return false;
    }
    call->numbers_.assign(kinds.size(), 0);
    call->texts_.assign(kinds.size(), std::string());
    call->absent_.assign(kinds.size(), false);
    call->buffers_.assign(kinds.size(), std::vector<char>());
    for (size_t i = 0; i < kinds.size(); ++i) {
        const std::string& a = args[i];
        switch (kinds[i]) {
            case 'm':
                if (a.size() == 1 && !std::isdigit(static_cast<unsigned char>(a[0])))
                    call->numbers_[i] = static_cast<unsigned char>(a[0]);
                else if (!ParseNumber(a, &call->numbers_[i]))
                    return std::fprintf(stderr, "vandctl: bad mode '%s'\n", a.c_str()), false;
                break;
            case 'i':
                if (!ParseNumber(a, &call->numbers_[i]))
                    return std::fprintf(stderr, "vandctl: '%s' is not a number\n", a.c_str()), false;
                break;
            case 'r':
                call->buffers_[i].assign(ReadRoom(sig, args), '\0');
                break;
            case 'w':
                if (!ReadText(a, &call->texts_[i]))
                    return std::fprintf(stderr, "vandctl: cannot read '%s'\n", a.c_str() + 1), false;
                break;
            case 'p':
                call->texts_[i] = a;
                call->absent_[i] = i < leftOut.size() && leftOut[i];
                break;
            case 'a':
                call->texts_[i] = a;
                break;
            case 'v': {
                std::istringstream ss(a);
                std::string part;
                for (int k = 0; k < 4 && std::getline(ss, part, ','); ++k)
                    if (!ParseNumber(part, &call->values_[k]))
                        return std::fprintf(stderr, "vandctl: bad values '%s'\n", a.c_str()), false;
                break;
            }
        }
    }
    return true;
}

// Functions whose result is not a success/failure verdict.
bool Succeeded(const std::string& name, int code) {
    if (name == "settimeouts") return code == 1;
    return code == 0;
}

// Each buffer ends its own line, so that analin's scale kinds and the lines
// behind them do not run together.
void PrintBuffers(const Signature& sig, CallArguments& call) {
    std::string kinds = sig.kinds;
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] != 'r') continue;
        const char* text = call.buffer(i);
        std::fputs(text, stdout);
        const size_t n = std::strlen(text);
        if (n > 0 && text[n - 1] != '\n') std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

bool IsSurvey(const std::string& name) { return name == "ltest" || name == "analin"; }

// A range read shown record by record, so a terminal can watch its progress.
int RunWithProgress(const Signature& sig, std::vector<std::string> args) {
    int first = 0, last = 0;
    ParseNumber(args[2], &first);
    ParseNumber(args[3], &last);
    if (first > last) std::swap(first, last);
    int result = 0;
    for (int r = first; r <= last; ++r) {
        args[2] = args[3] = std::to_string(r);
        CallArguments call;
        if (!Prepare(sig, args, &call)) return -1;
        result = sig.call(call);
        PrintBuffers(sig, call);
        std::fprintf(stderr, "\r%s: record %d (%d of %d)", sig.name, r, r - first + 1, last - first + 1);
        if (result != 0) break;
    }
    std::fputc('\n', stderr);
    return result;
}

bool RunOne(const std::vector<std::string>& words) {
    const Signature* sig = FindSignature(words[0]);
    if (sig == nullptr) {
        std::fprintf(stderr, "vandctl: no export named '%s' (see --list)\n", words[0].c_str());
        return false;
    }
    // Read buffers are the library's to fill: the command line leaves them
    // out, and they are put back in their places here.
    std::string kinds = sig->kinds;
    std::vector<std::string> args;
    std::vector<bool> leftOut(kinds.size(), false);
    size_t given = 1;
    for (size_t k = 0; k < kinds.size(); ++k) {
        if (kinds[k] == 'r') {
            args.emplace_back();
        } else if (given < words.size()) {
            args.push_back(words[given++]);
        } else if (kinds.find_first_not_of("ir", k) == std::string::npos) {
            args.emplace_back("0");  // trailing numbers left out count as 0 (plr's selector)
        } else if (kinds[k] == 'p' && k + 1 == kinds.size()) {
            args.emplace_back();  // a path left out: the library's default
            leftOut[k] = true;
        } else {
            break;
        }
    }
    if (args.size() != kinds.size() || given != words.size()) {
        std::string names;
        std::istringstream all(sig->names);
        std::string name;
        for (char kind : kinds) {
            all >> name;
            if (kind != 'r') names += " " + name;
        }
        std::fprintf(stderr, "vandctl: usage: %s%s\n", sig->name, names.c_str());
        return false;
    }
    int result = 0;
    bool rangeRead = kinds.rfind("miiir", 0) == 0 && args.size() == kinds.size() &&
                     std::string(sig->name) != "lotr" && isatty(STDERR_FILENO) && args[2] != args[3];
    if (rangeRead) {
        result = RunWithProgress(*sig, args);
        if (result == -1) return false;
    } else {
        CallArguments call;
        if (!Prepare(*sig, args, &call, leftOut)) return false;
        if (IsSurvey(sig->name) && isatty(STDERR_FILENO))
            result = RunSurveyShowingProgress(sig->name, [&] { return sig->call(call); }, g_sessionTrace);
        else
            result = sig->call(call);
        PrintBuffers(*sig, call);
    }
    bool ok = Succeeded(sig->name, result);
    std::fprintf(stderr, "%s: %d (%s)\n", sig->name, result,
                 ok && result != 0 ? "done" : vanddll_result_text(result));
    return ok;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: vandctl [--com N [--device PATH] [--baud I --parity I --data-bits I --stop-bits I "
                 "--device-type T] | --udp ADDR:PORT] [--timeout MS] [--retries N] [--trace] "
                 "EXPORT ARGS... [-- EXPORT ARGS...]\n       vandctl --list\n");
}

}  // namespace

int main(int argc, char** argv) {
    int com = 0, baud = -1, parity = 0, dataBits = 4, stopBits = 0, deviceType = 1;
    int timeout = -1, retries = -1;
    bool trace = false, useOpenport = false;
    std::string device, udp;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0 && std::strcmp(argv[i], "--") != 0; ++i) {
        std::string opt = argv[i];
        auto value = [&](int* out) {
            if (i + 1 >= argc || !ParseNumber(argv[i + 1], out)) {
                std::fprintf(stderr, "vandctl: %s needs a number\n", opt.c_str());
                std::exit(2);
            }
            ++i;
        };
        if (opt == "--com") value(&com);
        else if (opt == "--device" && i + 1 < argc) device = argv[++i];
        else if (opt == "--udp" && i + 1 < argc) udp = argv[++i];
        else if (opt == "--baud") { value(&baud); useOpenport = true; }
        else if (opt == "--parity") { value(&parity); useOpenport = true; }
        else if (opt == "--data-bits") { value(&dataBits); useOpenport = true; }
        else if (opt == "--stop-bits") { value(&stopBits); useOpenport = true; }
        else if (opt == "--device-type") { value(&deviceType); useOpenport = true; }
        else if (opt == "--timeout") value(&timeout);
        else if (opt == "--retries") value(&retries);
        else if (opt == "--trace") trace = true;
        else if (opt == "--list") {
            for (const Signature& s : kSignatures) {
                std::string names;
                std::istringstream all(s.names);
                std::string name;
                for (const char* k = s.kinds; *k; ++k) {
                    all >> name;
                    names += *k == 'r' ? " (" + name + ")" : " " + name;
                }
                std::printf("%-12s%s\n", s.name, names.c_str());
            }
            return 0;
        } else {
            Usage();
            return 2;
        }
    }
    if (i >= argc) {
        Usage();
        return 2;
    }

    g_sessionTrace = trace;
    if (trace) setdebug(1, 1, 1, 1);
    if (timeout != -1 || retries != -1) settimeouts(timeout, retries, -1);

    bool ok = true;
    if (!udp.empty()) {
        size_t colon = udp.rfind(':');
        int port = 0;
        if (colon == std::string::npos || !ParseNumber(udp.substr(colon + 1), &port)) {
            std::fprintf(stderr, "vandctl: --udp takes ADDR:PORT\n");
            return 2;
        }
        int r = opensocket(udp.substr(0, colon).c_str(), 0, port);
        std::fprintf(stderr, "opensocket: %d (%s)\n", r, vanddll_result_text(r));
        ok = r == 0;
    } else if (com > 0) {
        if (!device.empty()) setenv(("VANDDLL_COM" + std::to_string(com)).c_str(), device.c_str(), 1);
        int r = useOpenport ? openport(com - 1, baud < 0 ? 12 : baud, parity, dataBits, stopBits, 0, deviceType)
                            : iniport(com - 1);
        std::fprintf(stderr, "%s: %d (%s)\n", useOpenport ? "openport" : "iniport", r, vanddll_result_text(r));
        ok = r == 0;
    }

    if (ok) {
        std::vector<std::string> words;
        for (; i <= argc; ++i) {
            if (i == argc || std::strcmp(argv[i], "--") == 0) {
                if (!words.empty() && !RunOne(words)) ok = false;
                words.clear();
            } else {
                words.push_back(argv[i]);
            }
        }
    }

    if (!udp.empty()) closesockets();
    else if (com > 0) closeport();
    if (trace) setdebug(0, 0, 0, 0);
    return ok ? 0 : 1;
}
