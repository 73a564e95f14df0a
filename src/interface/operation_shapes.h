// SPDX-License-Identifier: MIT
// The file, record length and layout of the operations whose type (extra)
// chooses them, for the operations themselves and for those who describe
// their lines.
#pragma once

#include <cstdint>

struct OperationShape {
    int32_t file;
    int32_t recLen;
    int layout;
};

// cfg: the configuration record of that type, read as file 100.
inline OperationShape ConfigurationShape(int32_t type) {
    int layout;
    switch (type) {
        case 1: layout = 24; break;
        case 2: layout = 25; break;
        case 3: layout = 26; break;
        case 4: layout = 3; break;
        case 5: layout = 42; break;
        default: layout = 11; break;
    }
    return {100, 43, layout};
}

// cfgmr and cfgmw: the configuration memory of that type, file 99.
inline OperationShape ConfigurationMemoryShape(int32_t type, bool write) {
    switch (type) {
        case 0: return {99, write ? 42 : 26, 27};
        case 1: return {99, 12, 26};
        case 2: return {99, 17, 37};
        default: return {99, 26, 27};
    }
}

// bobr and bobw: the file of that type, which is also its layout.
inline OperationShape BobShape(int32_t type) {
    const int32_t file = type == 1 ? 53 : type == 2 ? 55 : type == 3 ? 56 : 54;
    return {file, 31, file};
}
