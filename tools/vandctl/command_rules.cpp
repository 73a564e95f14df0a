// SPDX-License-Identifier: MIT
#include "command_rules.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// A text file larger than this is no text of records: refused unread.
constexpr long long kMaxTextFile = 64LL << 20;

// These say which scale and which records are meant, so MayBeLeftOut never lets them fall back to
// 0.
bool IsRequiredNumber(const std::string& name) { return name == "scale" || name == "first" || name == "last"; }

// At most kMaxTextFile bytes; what stands beyond is refused unread.
std::string ReadStream(std::istream& in, const std::string& what) {
    std::string text;
    char chunk[65536];
    // The last, short read fails but still leaves bytes in gcount, so the count is tested too.
    // Without it the tail of each input that is no multiple of the chunk would be lost.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(in.gcount()));
        // Tested after each chunk, so an endless input holds at most one chunk more than the limit
        // in memory.
        if (static_cast<long long>(text.size()) > kMaxTextFile)
            throw UsageError("cannot read " + what + ": larger than " + std::to_string(kMaxTextFile >> 20) + " MiB");
    }
    return text;
}

}  // namespace

std::string ReadTextFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw UsageError("cannot read '" + path + "': " + std::strerror(errno));
    // Tested before opening, since opening a named pipe could block until someone writes to it.
    if (!S_ISREG(st.st_mode)) throw UsageError("cannot read '" + path + "': not a regular file");
    if (st.st_size > kMaxTextFile)
        throw UsageError("cannot read '" + path + "': larger than " + std::to_string(kMaxTextFile >> 20) + " MiB");
    std::ifstream f(path, std::ios::binary);
    if (!f) throw UsageError("cannot read '" + path + "': " + std::strerror(errno));
    // ReadStream counts again, which catches a file that has grown since stat gave its size.
    std::string text = ReadStream(f, "'" + path + "'");
    if (f.bad()) throw UsageError("cannot read '" + path + "'");
    return text;
}

namespace {

std::string TextArgument(const std::string& arg, TextSources& sources) {
    // A lone "-" takes standard input and a leading @ names a file; other words are the text
    // itself. The flag lives in the caller's TextSources, so a second "-" is refused for as long
    // as the same object is passed on, instead of reading an empty text.
    if (arg == "-") {
        if (sources.stdinTaken) throw UsageError("standard input can be read only once");
        sources.stdinTaken = true;
        return ReadStream(std::cin, "standard input");
    }
    if (!arg.empty() && arg[0] == '@') return ReadTextFile(arg.substr(1));
    return arg;
}

// The library reads what it is asked for; a range that cannot be one is a
// mistake of the command line, told before the link is opened.
void CheckReadRange(const PreparedCall& call) {
    if (!call.range) return;
    // Both ends count and either may be the larger: 10 to 1 is 10 records. The subtraction is done
    // in long long because the distance between two ints can exceed an int. With plr and selector
    // 92, those 10 records become 30.
    long long records = std::llabs(static_cast<long long>(call.last) - call.first) + 1;
    // plr's selectors from 90 on read that many records more per number.
    if (std::string(call.sig->name) == "plr" && call.selector >= 90) records *= call.selector - 89;
    if (records > kMaxReadRecords)
        throw UsageError(std::string(call.sig->name) + ": " + std::to_string(records) +
                         " records are too many for one read (at most " + std::to_string(kMaxReadRecords) + ")");
}

bool SixDecimalDigits(const std::string& text) {
    if (text.size() != 6) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The number given for the parameter of that name, if the export has one.
bool NumberNamed(const PreparedCall& call, const std::vector<std::string>& names, const char* name, int* value) {
    // Names and kinds run in parallel, one entry for each parameter. When nothing matches, value
    // is left untouched, so callers must look at the result first.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name && call.sig->kinds[i] == 'i') {
            *value = call.args.number(i);
            return true;
        }
    return false;
}

void CheckWithin(const PreparedCall& call, const char* what, int value, int last, const char* carrier) {
    // Both bounds belong to the range.
    if (value >= 0 && value <= last) return;
    throw UsageError(std::string(call.sig->name) + " " + what + ": " + std::to_string(value) + " is outside 0 to " +
                     std::to_string(last) + " (" + carrier + ")");
}

}  // namespace

void CheckForLink(const PreparedCall& call, bool gateway) {
    // Works on what PrepareCall has filled in. The limits depend on the link, which is why they
    // are tested apart from the parsing.
    const std::vector<std::string> names = ParameterNames(*call.sig);
    const std::string name = call.sig->name;
    const char* carrier = gateway ? "what a gateway frame carries" : "what a Direct request carries";
    // Mode S holds for an export without a mode parameter. PrepareCall stores the letter in upper
    // case, so comparing with 'S' is enough.
    int mode = 'S';
    for (size_t i = 0; i < names.size(); ++i)
        if (call.sig->kinds[i] == 'm') mode = call.args.number(i);
    // The position in kinds is also the index into texts_, where the password stands after any
    // file or standard input has been read.
    const size_t text = std::string(call.sig->kinds).find('w');
    if (name == "pass" && text != std::string::npos && !SixDecimalDigits(call.args.texts_[text]))
        throw UsageError("pass: the password is not six decimal digits");
    int v = 0;
    if (NumberNamed(call, names, "scale", &v)) {
        // A Direct address is one byte, from 0x80 on in mode S; a gateway
        // frame has two digits, and a password goes to scales 0 to 10.
        const int last = gateway ? (name == "pass" ? 10 : 99) : mode == 'S' ? 0x7F : 0xFF;
        CheckWithin(call, "scale", v, last, carrier);
    }
    // Six decimal digits against two bytes: record 70000 passes for a gateway and is refused for a
    // Direct request, whose last is 65535.
    const int lastRecord = gateway ? 999999 : 0xFFFF;
    if (NumberNamed(call, names, "first", &v)) CheckWithin(call, "first", v, lastRecord, carrier);
    if (NumberNamed(call, names, "last", &v)) CheckWithin(call, "last", v, lastRecord, carrier);
    // Through a gateway only label 0 passes.
    if (NumberNamed(call, names, "label", &v)) CheckWithin(call, "label", v, gateway ? 0 : 9, "the labels a scale holds");
    if (name == "clrgt" && NumberNamed(call, names, "value", &v)) CheckWithin(call, "value", v, 7, "the kinds of totals");
    if (name == "plr" && NumberNamed(call, names, "selector", &v))
        CheckWithin(call, "selector", v, gateway ? 9999 : 0xFF, carrier);
}

bool MayBeLeftOut(const Signature& sig, size_t i) {
    const std::string kinds = sig.kinds;
    const std::vector<std::string> names = ParameterNames(sig);
    // Words are matched by position, so a parameter can be missing only if all after it can be
    // too. A label followed by a closing path may be left out; a label followed by a text may not,
    // as the text would then be taken for the label.
    for (size_t k = i; k < kinds.size(); ++k) {
        if (kinds[k] == 'r') continue;
        const bool number = kinds[k] == 'i' && !IsRequiredNumber(names[k]);
        const bool lastPath = kinds[k] == 'p' && k + 1 == kinds.size();
        if (!number && !lastPath) return false;
    }
    // An 'r' parameter takes no word from the command line, so there is nothing to leave out.
    return kinds[i] != 'r';
}

int ParseNumber(const std::string& text, const std::string& what) {
    const char* s = text.c_str();
    // A bare "0x" is not taken as hex and then fails on its x. A sign goes with decimal only:
    // "-0x10" is refused for the same reason.
    const bool hex = (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) && text.size() > 2;
    const char* digits = hex ? s + 2 : (*s == '-' || *s == '+') ? s + 1 : s;
    // The digits are checked by hand because strtoll would skip leading blanks and stop quietly at
    // the first stray character, reading "12abc" as 12.
    bool ok = *digits != '\0';
    for (const char* p = digits; *p && ok; ++p)
        ok = hex ? std::isxdigit(static_cast<unsigned char>(*p)) != 0 : std::isdigit(static_cast<unsigned char>(*p)) != 0;
    if (!ok) throw UsageError(what + ": '" + text + "' is not a number");
    errno = 0;
    char* end = nullptr;
    // The base is given outright, so "010" is 10 and not octal 8.
    const long long v = std::strtoll(s, &end, hex ? 16 : 10);
    // ERANGE covers what does not fit a long long, the comparisons what does not fit an int:
    // 0xFFFFFFFF is refused and does not wrap to -1.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        throw UsageError(what + ": " + text + " is out of range (" + std::to_string(INT_MIN) + " to " +
                         std::to_string(INT_MAX) + ")");
    return static_cast<int>(v);
}

PreparedCall PrepareCall(const std::vector<std::string>& words, TextSources& sources) {
    PreparedCall call;
    // The first word is the export's name and must be there: at() throws std::out_of_range on an
    // empty list.
    call.sig = FindSignature(words.at(0));
    if (call.sig == nullptr) throw UsageError("no export named '" + words[0] + "' (see --list)");
    const Signature& sig = *call.sig;
    const std::string kinds = sig.kinds;
    const std::vector<std::string> names = ParameterNames(sig);
    const bool isPass = std::string(sig.name) == "pass";
    CallArguments& a = call.args;
    // One slot for each parameter in every list, whatever its kind, so one index serves kinds,
    // names and values. A number left out keeps the 0 set here.
    a.numbers_.assign(kinds.size(), 0);
    a.texts_.assign(kinds.size(), std::string());
    a.absent_.assign(kinds.size(), false);

    auto usage = [&](const std::string& why) { return UsageError(why + "; usage: " + UsageLine(sig)); };
    // Index of the next unread word; 0 was the name. It moves only when a parameter takes a word,
    // so 'r' entries do not shift the rest.
    size_t given = 1;
    bool haveFirst = false, haveLast = false;
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == 'r') continue;
        const std::string what = std::string(sig.name) + " " + names[i];
        if (given >= words.size()) {
            // Comes before the test for leaving out, which a 'w' parameter never passes. A
            // password from the options is used only when no word was given for it.
            if (isPass && kinds[i] == 'w' && sources.password != nullptr) {
                a.texts_[i] = *sources.password;
                call.shown.push_back("***");
                continue;
            }
            if (!MayBeLeftOut(sig, i)) throw usage("missing " + names[i]);
            // An omitted path is marked, which sets it apart from one given as an empty string.
            a.absent_[i] = kinds[i] == 'p';
            continue;
        }
        const std::string& w = words[given++];
        // The words as they may be shown again; a password is masked even when it is only the name
        // of its file.
        call.shown.push_back(isPass && kinds[i] == 'w' ? "***" : w);
        switch (kinds[i]) {
        case 'm':
            // The library knows the two modes only; anything else would be refused after the link opened.
            if (w.size() != 1 || std::strchr("SsTt", w[0]) == nullptr)
                throw usage(what + ": '" + w + "' is not S or T");
            a.numbers_[i] = std::toupper(static_cast<unsigned char>(w[0]));
            break;
        case 'i':
            a.numbers_[i] = ParseNumber(w, what);
            // The comma keeps both assignments under the one condition. The flags are needed
            // because 0 is itself a valid record number.
            if (names[i] == "first") call.first = a.numbers_[i], haveFirst = true;
            if (names[i] == "last") call.last = a.numbers_[i], haveLast = true;
            if (names[i] == "selector") call.selector = a.numbers_[i];
            break;
        case 'w':
            a.texts_[i] = TextArgument(w, sources);
            // Record lines in the scales' code page, checked whole before anything is sent.
            if (!isPass) {
                std::string why;
                // A copy, because ToScaleText writes its result into the slot the text came from.
                const std::string given = a.texts_[i];
                if (!ToScaleText(given, sources.form, &a.texts_[i], &why))
                    throw UsageError(what + (w[0] == '@' ? " (" + w.substr(1) + ")" : std::string()) + ": " + why);
            }
            // Only a password typed out as the word itself earns the warning; the file and
            // standard input forms do not show it.
            if (isPass && !sources.quiet && w != "-" && w[0] != '@')
                std::fprintf(stderr,
                             "vandctl: warning: a password on the command line is seen by other users; "
                             "give --password-file, --password-env, --password-stdin, @FILE or -\n");
            break;
        case 'p':
        case 'a':
            a.texts_[i] = w;
            break;
        case 'v': {
            std::istringstream ss(w);
            std::string part;
            int k = 0;
            for (; std::getline(ss, part, ','); ++k) {
                // Stops a fifth value before it is written past the four slots. "5,10" fills the
                // first two, and an empty part as in "1,,2" is refused by ParseNumber.
                if (k == 4) throw usage(what + ": at most four values");
                a.values_[k] = ParseNumber(part, what);
            }
            break;
        }
        }
    }
    // After the loop this is the first word no parameter took.
    if (given < words.size()) throw usage("too many arguments ('" + words[given] + "')");

    // Only an export with an 'r' parameter and both ends given is held to the read limit; delplu
    // is left out by name.
    call.range = haveFirst && haveLast && std::string(sig.name) != "delplu" && kinds.find('r') != std::string::npos;
    CheckReadRange(call);
    return call;
}
