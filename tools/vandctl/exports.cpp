// SPDX-License-Identifier: MIT
#include "exports.h"

#include <cctype>
#include <sstream>

#include "command_rules.h"

// Builds the list of exports by including export_table.inc under two macros, and answers lookups,
// parameter names and usage lines from it. The list is built once, on first use, and not changed
// through this interface, so a pointer from FindSignature stays good while the program runs.
const std::vector<Signature>& Signatures() {
    static const std::vector<Signature> all = {
#define VANDDLL_EXPORT(name, ordinal, arguments, names) {#name, arguments, names, -1},
#define VANDDLL_TRANSFER(name, ordinal, arguments, names, file, letter, length, layout, records) \
    {#name, arguments, names, file},
#include "export_table.inc"
#undef VANDDLL_TRANSFER
#undef VANDDLL_EXPORT
    };
    return all;
}

const Signature* FindSignature(const std::string& name) {
    for (const Signature& s : Signatures())
        if (name == s.name) return &s;
    return nullptr;
}

std::vector<std::string> ParameterNames(const Signature& sig) {
    std::vector<std::string> names;
    std::istringstream all(sig.names);
    std::string name;
    while (all >> name) names.push_back(name);
    // Keeps names and kinds in step: a missing name becomes an empty string, a surplus one is
    // dropped, so names[i] exists for each kind.
    names.resize(std::string(sig.kinds).size());
    return names;
}

std::string UsageLine(const Signature& sig) {
    std::string line = sig.name;
    const std::vector<std::string> names = ParameterNames(sig);
    const std::string kinds = sig.kinds;
    for (size_t i = 0; i < kinds.size(); ++i) {
        // A read buffer is filled by the call, not typed by the user.
        if (kinds[i] == 'r') continue;
        std::string shown;
        for (char c : names[i]) shown += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        line += " " + (MayBeLeftOut(sig, i) ? "[" + shown + "]" : shown);
    }
    return line;
}
