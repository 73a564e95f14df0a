// SPDX-License-Identifier: MIT
// The library's exports as vandctl names them on the command line: each
// one's argument kinds and names from the export table, and the arguments
// of one command converted as its signature asks.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CallArguments {
public:
    int number(size_t i) const { return numbers_.at(i); }
    const char* text(size_t i) const { return absent_.at(i) ? nullptr : texts_.at(i).c_str(); }
    const int* values() const { return values_; }

    std::vector<int> numbers_;
    std::vector<std::string> texts_;
    std::vector<bool> absent_;  // a path left out: null
    int values_[4] = {-1, -1, -1, -1};
};

struct Signature {
    const char* name;
    const char* kinds;  // m mode, i number, r read buffer, w write text, p path, a address, v four numbers
    const char* names;
    int file;  // the scale file a plain transfer reads or writes, or -1
};

const std::vector<Signature>& Signatures();
const Signature* FindSignature(const std::string& name);
// The names of the signature's parameters, one per kind.
std::vector<std::string> ParameterNames(const Signature& sig);
// "plr MODE SCALE FIRST LAST [SELECTOR]": what the command line gives.
std::string UsageLine(const Signature& sig);
