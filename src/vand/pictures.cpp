// SPDX-License-Identifier: MIT
// Pictures and labels of a handle, between the scale and files or memory.
#include "vand/handle.h"

namespace {

bool Known(vand_picture which) { return which == VAND_LOGO || which == VAND_FORMAT; }

}  // namespace

extern "C" {

int vand_read_picture_file(vand_t* h, vand_picture which, char mode, int scale, const char* path) {
    return vandapi::Call(h, [&](vand_t& self) -> int {
        if (!Known(which) || path == nullptr) return VAND_E_ARGUMENT;
        const int m = vandapi::Mode(mode);
        return which == VAND_LOGO ? self.app().logor(m, scale, path) : self.app().formr(m, scale, path);
    });
}

int vand_write_picture_file(vand_t* h, vand_picture which, char mode, int scale, const char* path) {
    return vandapi::Call(h, [&](vand_t& self) -> int {
        if (!Known(which) || path == nullptr) return VAND_E_ARGUMENT;
        const int m = vandapi::Mode(mode);
        return which == VAND_LOGO ? self.app().logow(m, scale, path) : self.app().formw(m, scale, path);
    });
}

int vand_read_label_file(vand_t* h, char mode, int scale, int label, const char* path) {
    return vandapi::Call(h, [&](vand_t& self) -> int {
        if (path == nullptr) return VAND_E_ARGUMENT;
        return self.app().labelr(vandapi::Mode(mode), scale, label, path);
    });
}

int vand_write_label_file(vand_t* h, char mode, int scale, int label, const char* path) {
    return vandapi::Call(h, [&](vand_t& self) -> int {
        if (path == nullptr) return VAND_E_ARGUMENT;
        return self.app().labelw(vandapi::Mode(mode), scale, label, path);
    });
}

}  // extern "C"
