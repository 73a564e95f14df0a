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

inline bool NamedCode(int rc) {
    static const int kCodes[] = {
        VANDDLL_OK, VANDDLL_E_NO_LINK, VANDDLL_E_NOT_OPEN, VANDDLL_E_TIMEOUT, VANDDLL_E_SETTINGS,
        VANDDLL_E_CHECKSUM, VANDDLL_E_NACK, VANDDLL_E_REFUSED, VANDDLL_E_PURGE, VANDDLL_E_BITMAP,
        VANDDLL_E_OTHER_SCALE, VANDDLL_E_OTHER_REQUEST, VANDDLL_E_LABEL_REWIND, VANDDLL_E_LABEL_FORMAT,
        VANDDLL_E_LABEL_SHORT, VANDDLL_E_LABEL_LONG, VANDDLL_E_LABEL_CREATE, VANDDLL_E_LABEL_PATH,
        VANDDLL_E_LINE_TOO_LONG, VANDDLL_E_REQUEST_TOO_LONG, VANDDLL_E_LABEL_IO, VANDDLL_E_LABEL_LENGTH,
        VANDDLL_E_SOCKET_OPEN, VANDDLL_E_OTHER_LINK, VANDDLL_E_GATEWAY_ON_SOCKET, VANDDLL_E_SERIAL_ONLY,
        VANDDLL_E_NULL_ARGUMENT, VANDDLL_E_RANGE, VANDDLL_E_PASSWORD, VANDDLL_E_LINK_LOST, VANDDLL_E_SHORT_LINE,
        VANDDLL_E_NOT_BUILT, VANDDLL_E_CONNECT, VANDDLL_E_INTERNAL};
    for (int c : kCodes)
        if (rc == c) return true;
    return false;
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
            if (!NamedCode(rc) && !(socketCall && rc > 0))                                             \
                fail(std::string(#fn_name) + " with " + m.name + ": code " + std::to_string(rc));         \
        }                                                                                              \
        restore();                                                                                     \
    }
#include "interface/export_table.inc"
#undef VANDDLL_EXPORT
    }
}

}  // namespace callermistakes
