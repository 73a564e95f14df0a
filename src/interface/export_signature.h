// SPDX-License-Identifier: MIT
// Compile-time helpers of exports.cpp: the buffer type of a catalogue
// transfer, and the check of the export table's argument letters against the
// declarations of vanddll.h.
#pragma once

#include <cstddef>
#include <type_traits>

#include "vanddll.h"

// A read fills the caller's buffer; a write only reads the caller's text.
template <int letter>
struct TransferBufferOf;
template <>
struct TransferBufferOf<'P'> {
    using type = char*;
};
template <>
struct TransferBufferOf<'Q'> {
    using type = const char*;
};
template <int letter>
using TransferBuffer = typename TransferBufferOf<letter>::type;

// m mode and i number are ints; r a read buffer; w write text, p path and a
// address are texts; v the array of four numbers.
template <typename P>
constexpr bool FitsArgumentLetter(char letter) {
    if constexpr (std::is_same_v<P, int>) return letter == 'm' || letter == 'i';
    else if constexpr (std::is_same_v<P, char*>) return letter == 'r';
    else if constexpr (std::is_same_v<P, const char*>) return letter == 'w' || letter == 'p' || letter == 'a';
    else if constexpr (std::is_same_v<P, const int*>) return letter == 'v';
    else return false;
}

template <typename... P, size_t N>
constexpr bool TakesArguments(int (VANDDLL_API*)(P...), const char (&letters)[N]) {
    if (sizeof...(P) != N - 1) return false;
    size_t i = 0;
    bool fits = true;
    ((fits = fits && FitsArgumentLetter<P>(letters[i++])), ...);
    return fits;
}
