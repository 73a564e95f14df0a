// SPDX-License-Identifier: MIT
// Pictures and labels of a handle, between the scale and files or memory.
#include <cstring>

#include "records/bitmap_file.h"
#include "records/label_file.h"
#include "trace/trace.h"
#include "vand/handle.h"

namespace {

// A C caller can pass any number as the enum. Rows and Name take everything but VAND_LOGO for the
// format picture, so this test has to come before them.
bool Known(vand_picture which) { return which == VAND_LOGO || which == VAND_FORMAT; }

int Rows(vand_picture which) { return which == VAND_LOGO ? kLogoRows : kFormatRows; }

const char* Name(vand_picture which, bool write) {
    if (which == VAND_LOGO) return write ? "logow" : "logor";
    return write ? "formw" : "formr";
}

}  // namespace

extern "C" {

// The size depends only on the kind of picture, so it can be asked for without any traffic: a null
// buf with size 0 sets *needed and returns VAND_E_BUFFER before the scale is addressed.
int vand_read_picture(vand_t* h, vand_picture which, char mode, int scale, void* buf, size_t size,
                      size_t* needed) {
    return vandapi::CallWithMode(h, mode, [&](vand_t& self, int m) -> int {
        if (!Known(which)) return VAND_E_ARGUMENT;
        const size_t length = static_cast<size_t>(kBitmapHeaderBytes + kPictureRowBytes * Rows(which));
        if (needed != nullptr) *needed = length;
        if (buf == nullptr && size != 0) return VAND_E_ARGUMENT;
        if (size < length) return VAND_E_BUFFER;
        // The caller's buffer holds the picture only once it is complete.
        uint8_t image[kBitmapHeaderBytes + kPictureRowBytes * kFormatRows];
        // The image array is sized by kFormatRows for both kinds, so kLogoRows must not grow
        // beyond that.
        const int32_t result = self.app().ReadPictureImage(static_cast<int32_t>(which), Rows(which),
                                                           m, scale, image, Name(which, false));
        if (result == VAND_OK) std::memcpy(buf, image, length);
        return result;
    });
}

// The picture is parsed completely before the first row is sent, so a bitmap that does not fit
// leaves the scale's picture as it was.
int vand_write_picture(vand_t* h, vand_picture which, char mode, int scale, const void* bmp, size_t size) {
    return vandapi::CallWithMode(h, mode, [&](vand_t& self, int m) -> int {
        if (!Known(which) || (bmp == nullptr && size != 0)) return VAND_E_ARGUMENT;
        // Tested ahead of the parsing, so that a closed link is reported as such even when the
        // bitmap is bad too.
        if (!self.app().LinkOpen()) return VAND_E_NO_LINK;
        uint8_t pixels[kPictureRowBytes * kFormatRows];
        // Pixels receives the rows alone, without the bitmap header; that is why it is smaller
        // than the image of the read.
        const BitmapVerdict verdict =
            ParsePictureBitmap(static_cast<const uint8_t*>(bmp), size, Rows(which), pixels);
        if (verdict != BitmapVerdict::Fit) {
            // The caller gets one code for every verdict; the exact reason goes to the trace,
            // under the scope that vandapi::Call has set for this handle.
            TraceLine(TraceLevel::Command, TraceKind::Error, Name(which, true), BitmapVerdictText(verdict));
            return VAND_E_BITMAP;
        }
        return self.app().WritePictureRows(static_cast<int32_t>(which), Rows(which), m, scale,
                                           pixels, Name(which, true));
    });
}

// A label's length is known only once it has been read. Asking for the size with a null buf
// therefore costs a full transfer, and the call with the real buffer reads the label again.
int vand_read_label(vand_t* h, char mode, int scale, int label, void* buf, size_t size, size_t* needed) {
    return vandapi::CallWithMode(h, mode, [&](vand_t& self, int m) -> int {
        if (buf == nullptr && size != 0) return VAND_E_ARGUMENT;
        uint8_t bytes[kMaxLabelBytes];
        int length = 0;
        const int32_t result = self.app().ReadLabelBytes(m, scale, label, bytes, &length);
        if (result != VAND_OK) return result;
        // Set only after a successful read, but before the size test, so a caller whose buffer was
        // too small learns what to allocate.
        if (needed != nullptr) *needed = static_cast<size_t>(length);
        if (size < static_cast<size_t>(length)) return VAND_E_BUFFER;
        std::memcpy(buf, bytes, static_cast<size_t>(length));
        return VAND_OK;
    });
}

// The bytes are checked and converted into label_bytes first, and only that result is sent.
int vand_write_label(vand_t* h, char mode, int scale, int label, const void* bytes, size_t size) {
    return vandapi::CallWithMode(h, mode, [&](vand_t& self, int m) -> int {
        if (bytes == nullptr && size != 0) return VAND_E_ARGUMENT;
        if (!self.app().LinkOpen()) return VAND_E_NO_LINK;
        uint8_t label_bytes[kMaxLabelBytes];
        int length = 0;
        const int32_t refused = ParseLabelBytes(static_cast<const uint8_t*>(bytes), size, label_bytes, &length);
        // Here 0 means accepted; any other value is passed on unchanged as the result of the call.
        if (refused != 0) return refused;
        return self.app().WriteLabelBytes(m, scale, label, label_bytes, length);
    });
}

// Unlike the buffer calls, the file calls leave the size, the format and the link to the
// application's own operations, and return their codes as they are.
int vand_read_picture_file(vand_t* h, vand_picture which, char mode, int scale, const char* path) {
    return vandapi::CallWithMode(h, mode, [&](vand_t& self, int m) -> int {
        if (!Known(which) || path == nullptr) return VAND_E_ARGUMENT;
        return which == VAND_LOGO ? self.app().logor(m, scale, path) : self.app().formr(m, scale, path);
    });
}

int vand_write_picture_file(vand_t* h, vand_picture which, char mode, int scale, const char* path) {
    return vandapi::CallWithMode(h, mode, [&](vand_t& self, int m) -> int {
        if (!Known(which) || path == nullptr) return VAND_E_ARGUMENT;
        return which == VAND_LOGO ? self.app().logow(m, scale, path) : self.app().formw(m, scale, path);
    });
}

int vand_read_label_file(vand_t* h, char mode, int scale, int label, const char* path) {
    return vandapi::CallWithMode(h, mode, [&](vand_t& self, int m) -> int {
        if (path == nullptr) return VAND_E_ARGUMENT;
        return self.app().labelr(m, scale, label, path);
    });
}

// Only the path is tested here; the label number goes through unchecked by this function, as in
// the other label calls.
int vand_write_label_file(vand_t* h, char mode, int scale, int label, const char* path) {
    return vandapi::CallWithMode(h, mode, [&](vand_t& self, int m) -> int {
        if (path == nullptr) return VAND_E_ARGUMENT;
        return self.app().labelw(m, scale, label, path);
    });
}

}  // extern "C"
