// SPDX-License-Identifier: MIT
// One command of the command line (an export and its arguments) checked and
// converted before any link is opened: a usage error never reaches the scale.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "exports.h"
#include "locale_text.h"

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parameter i of sig may be left out of the command line (it and every
// parameter after it): trailing numbers other than the scale and a record
// range count as 0, a trailing path leaves the library its default.
bool MayBeLeftOut(const Signature& sig, size_t i);

// A whole 32-bit number: decimal, or hexadecimal after 0x. what names it in
// the message.
int ParseNumber(const std::string& text, const std::string& what);

// A file's whole text, for write text given as @FILE. Throws UsageError
// when it cannot be read, is no regular file or is too large.
std::string ReadTextFile(const std::string& path);

// Where the texts of write arguments come from besides the command line,
// and how they stand to the scales' code page.
struct TextSources {
    const std::string* password = nullptr;  // --password-file/-env/-stdin, for pass
    bool stdinTaken = false;                // standard input was read already
    TextForm form = TextForm::Bytes;        // of the command line, files and standard input
    bool quiet = false;                     // -q: no warnings
};

struct PreparedCall {
    const Signature* sig = nullptr;
    CallArguments args;
    std::vector<std::string> shown;  // the arguments as given, the password masked
    bool range = false;               // the export reads a record range
    int first = 0, last = 0, selector = 0;
};

// words[0] is the export's name. Throws UsageError.
PreparedCall PrepareCall(const std::vector<std::string>& words, TextSources& sources);

// The call's values against what the link carries (a gateway box's frame
// or a Direct request): scales, records, labels, selectors, the kind of
// totals, and the password's six digits. Throws UsageError for the first
// that is not carried whole.
void CheckForLink(const PreparedCall& call, bool gateway);

// The largest number of records a single range read may ask for: more than
// the scale's record numbers give, so that a mistyped range never starts.
constexpr long long kMaxReadRecords = 200000;
