// SPDX-License-Identifier: MIT
// Every export called with the mistakes a caller makes: null pointers,
// negative and huge numbers, unknown mode letters, huge texts, overlong file
// names. Each call must come back with a code the header names (the socket
// calls may give a system error code too), having read and written nothing
// out of bounds, which the sanitizer builds watch.
//
// Used by a test on each platform: resolve(name) gives the export's address.
#pragma once

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/result_codes.h"
#include "vanddll.h"

namespace callermistakes {

struct Mistake {
    const char* name;
    int mode;
    int number;
    bool nullPointers;
    const char* text;     // write texts, passwords
    const char* path;     // file names
    const char* address;  // opensocket's address
};

// The caller's buffers: room for what a read of one record or the line
// survey writes, and a values array for setparams.
struct Buffers {
    std::vector<std::vector<char>> reads = std::vector<std::vector<char>>(8, std::vector<char>(64 * 1024));
    int values[4] = {0, 0, 0, 0};
};

template <class T>
struct Arg;
template <>
struct Arg<int> {
    static int Get(char letter, size_t, const Mistake& m, Buffers&) { return letter == 'm' ? m.mode : m.number; }
};
template <>
struct Arg<char*> {
    static char* Get(char, size_t i, const Mistake& m, Buffers& b) {
        return m.nullPointers ? nullptr : b.reads[i].data();
    }
};
template <>
struct Arg<const char*> {
    static const char* Get(char letter, size_t, const Mistake& m, Buffers&) {
        if (m.nullPointers) return nullptr;
        return letter == 'p' ? m.path : letter == 'a' ? m.address : m.text;
    }
};
template <>
struct Arg<const int*> {
    static const int* Get(char, size_t, const Mistake& m, Buffers& b) {
        for (int& v : b.values) v = m.number;
        return m.nullPointers ? nullptr : b.values;
    }
};

template <class... A, size_t... I>
int CallWith(int(VANDDLL_API* fn)(A...), const char* letters, const Mistake& m, Buffers& b,
             std::index_sequence<I...>) {
    return fn(Arg<A>::Get(letters[I], I, m, b)...);
}
template <class... A>
int Call(int(VANDDLL_API* fn)(A...), const char* letters, const Mistake& m, Buffers& b) {
    return CallWith(fn, letters, m, b, std::index_sequence_for<A...>{});
}


// The mistakes, each applied to every argument of every export at once.
inline std::vector<Mistake> Mistakes(const std::string& hugeText, const std::string& longPath) {
    return {
        {"null pointers", 'S', 1, true, nullptr, nullptr, nullptr},
        {"negative numbers", 'S', -1, false, "S 05 000001", "/", "127.0.0.1"},
        {"the largest number", 'S', INT_MAX, false, "S 05 000001", "", ""},
        {"the smallest number", 'T', INT_MIN, false, "", "", "999.1.1.1"},
        {"unknown mode letters", 'x', 3, false, "x 03 000003 1 1\r\n", "nowhere/at/all.bmp", "localhost"},
        {"a text of 100 KB without a line end", 0, 2, false, hugeText.c_str(), hugeText.c_str(),
         hugeText.c_str()},
        {"a file name of 5000 characters", -1, 2, false, longPath.c_str(), longPath.c_str(), longPath.c_str()},
    };
}

struct Failure {
    std::string what;
};

// Runs every export with every mistake. restore() puts the library back in
// the state the next call expects (a link open, short time-outs); fail()
// hears of a code the header does not name.
template <class Resolve>
void Run(Resolve resolve, const std::function<void()>& restore,
         const std::function<void(const std::string&)>& fail) {
    const std::string hugeText(100 * 1024, 'S');
    const std::string longPath(5000, 'p');
    Buffers buffers;
    for (const Mistake& m : Mistakes(hugeText, longPath)) {
#define VANDDLL_EXPORT(fn_name, ordinal, arguments, names)                                                \
    {                                                                                                  \
        auto fn = reinterpret_cast<decltype(&::fn_name)>(resolve(#fn_name));                                 \
        if (fn == nullptr) {                                                                           \
            fail(std::string(#fn_name) + ": not exported");                                               \
        } else {                                                                                       \
            const int rc = Call(fn, arguments, m, buffers);                                            \
            const bool socketCall = std::strcmp(#fn_name, "opensocket") == 0 ||                           \
                                    std::strcmp(#fn_name, "closesockets") == 0;                           \
            if (!IsHeaderCode(rc) && !(socketCall && rc > 0))                                             \
                fail(std::string(#fn_name) + " with " + m.name + ": code " + std::to_string(rc));         \
        }                                                                                              \
        restore();                                                                                     \
    }
#include "interface/export_table.inc"
#undef VANDDLL_EXPORT
    }
}

}  // namespace callermistakes
