// SPDX-License-Identifier: MIT
#include "exports.h"

#include <sstream>
#include <utility>

#include "command_rules.h"
#include "vanddll.h"

namespace {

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

#if defined(_WIN32) && !defined(_WIN64)
// The 32-bit DLL's exports are stdcall, a calling convention of their own.
template <typename... P, size_t... I>
int CallWith(int(__stdcall* fn)(P...), CallArguments& a, std::index_sequence<I...>) {
    return fn(Argument<P>(a, I)...);
}

template <typename... P>
int Call(int(__stdcall* fn)(P...), CallArguments& a) {
    return CallWith(fn, a, std::index_sequence_for<P...>{});
}
#endif

}  // namespace

const std::vector<Signature>& Signatures() {
    static const std::vector<Signature> all = {
#define VANDDLL_EXPORT(name, ordinal, arguments, names) \
    {#name, arguments, names, [](CallArguments& a) { return Call(&::name, a); }, -1},
#define VANDDLL_TRANSFER(name, ordinal, arguments, names, file, letter, length, layout, records) \
    {#name, arguments, names, [](CallArguments& a) { return Call(&::name, a); }, file},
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
    names.resize(std::string(sig.kinds).size());
    return names;
}

std::string UsageLine(const Signature& sig) {
    std::string line = sig.name;
    const std::vector<std::string> names = ParameterNames(sig);
    const std::string kinds = sig.kinds;
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == 'r') continue;
        std::string shown;
        for (char c : names[i]) shown += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        line += " " + (MayBeLeftOut(sig, i) ? "[" + shown + "]" : shown);
    }
    return line;
}
