// SPDX-License-Identifier: MIT
// logor, formr, logow and formw: the logo (file 38) and the format picture
// (file 39) between the scale and monochrome bitmap files, one row per record.
#include <cstring>

#include "vanddll.h"
#include "gateway/gateway_exchanges.h"
#include "interface/scale_link_app.h"
#include "records/bitmap_file.h"
#include "records/record_text.h"
#include "records/whole_file.h"
#include "trace/trace.h"

namespace {

constexpr int32_t kLogoFile = 38;
constexpr int32_t kFormatFile = 39;
constexpr int32_t kPictureRecordLength = 32;

// One record read lands here: a Direct line, or the record lines a gateway
// box sends (as many as it likes; the read keeps within the area).
constexpr size_t kLineArea = 2 * (kMaxVandAnswerText + 1);

// Through a gateway the box learns a format row's hundreds from the extra
// value: the request carries only the record's last two digits.
int32_t RowHundreds(bool gateway, int32_t file, int record) {
    return gateway && file == kFormatFile ? record / 100 : 0;
}

}  // namespace

int32_t CScaleLinkApp::logor(int32_t mode, int32_t scale, const char* path) {
    return ReadPicture(kLogoFile, kLogoRows, mode, scale, path, "logor");
}

int32_t CScaleLinkApp::formr(int32_t mode, int32_t scale, const char* path) {
    return ReadPicture(kFormatFile, kFormatRows, mode, scale, path, "formr");
}

int32_t CScaleLinkApp::logow(int32_t mode, int32_t scale, const char* path) {
    return WritePicture(kLogoFile, kLogoRows, mode, scale, path, "logow");
}

int32_t CScaleLinkApp::formw(int32_t mode, int32_t scale, const char* path) {
    return WritePicture(kFormatFile, kFormatRows, mode, scale, path, "formw");
}

int32_t CScaleLinkApp::ReadPicture(int32_t file, int rows, int32_t mode, int32_t scale, const char* path,
                                   const char* function) {
    if (!LinkOpen()) return VANDDLL_E_NO_LINK;
    const char* target = path != nullptr && path[0] != '\0' ? path : file == kLogoFile ? "logor.bmp" : "formr.bmp";
    // Found out before the first record is read: a path that takes no
    // bitmap costs the scale nothing.
    WholeFile out;
    const WholeFile::Outcome made = out.Create(target);
    if (made != WholeFile::Outcome::Ready) {
        TraceLine(TraceLevel::Command, TraceKind::Error, function,
                  made == WholeFile::Outcome::CannotCreate ? "Bitmap file cannot be created" : WholeFile::Text(made));
        return VANDDLL_E_BITMAP;
    }
    // The whole picture is kept until its last row has come: the file then
    // takes the target's name complete, or is dropped.
    uint8_t image[kBitmapHeaderBytes + kPictureRowBytes * kFormatRows];
    if (const int32_t result = ReadPictureImage(file, rows, mode, scale, image, function)) return result;
    if (!out.Write(image, static_cast<size_t>(kBitmapHeaderBytes + kPictureRowBytes * rows)) || !out.Commit()) {
        TraceLine(TraceLevel::Command, TraceKind::Error, function, "Bitmap file cannot be written");
        return VANDDLL_E_BITMAP;
    }
    return VANDDLL_OK;
}

int32_t CScaleLinkApp::ReadPictureImage(int32_t file, int rows, int32_t mode, int32_t scale, uint8_t* image,
                                        const char* function) {
    if (!LinkOpen()) return VANDDLL_E_NO_LINK;
    BuildBitmapHeader(rows, image);
    const bool gateway = GatewayInUse();
    char line[kLineArea];
    for (int r = rows - 1; r >= 0; --r) {
        std::memset(line, 0, sizeof line);
        SetCommand(kPictureRecordLength, file, 'P', file);
        if (const int32_t result = ExeCmdInto(mode, scale, r, r, line, sizeof line, 0)) return result;
        // The bottom row, record rows - 1, is stored first.
        uint8_t* row = image + kBitmapHeaderBytes + kPictureRowBytes * (rows - 1 - r);
        const bool taken = gateway ? RecordBytesFromGatewayLine(line, row, kPictureRowBytes)
                                   : RecordBytesFromDirectLine(line, static_cast<size_t>(nPos), r, row,
                                                               kPictureRowBytes);
        if (!taken) {
            TraceLine(TraceLevel::Command, TraceKind::Error, function, "Record line without its row");
            return VANDDLL_E_BAD_RECORD;
        }
        for (int i = 0; i < kPictureRowBytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    }
    return VANDDLL_OK;
}

int32_t CScaleLinkApp::WritePicture(int32_t file, int rows, int32_t mode, int32_t scale, const char* path,
                                    const char* function) {
    if (!LinkOpen()) return VANDDLL_E_NO_LINK;
    if (path == nullptr || path[0] == '\0') {
        TraceLine(TraceLevel::Command, TraceKind::Error, function, "No bitmap file given");
        return VANDDLL_E_BITMAP;
    }
    // Every row is read and checked before the first one is sent.
    uint8_t pixels[kPictureRowBytes * kFormatRows];
    const BitmapVerdict verdict = LoadPictureBitmap(path, rows, pixels);
    if (verdict != BitmapVerdict::Fit) {
        TraceLine(TraceLevel::Command, TraceKind::Error, function, BitmapVerdictText(verdict));
        return VANDDLL_E_BITMAP;
    }
    return WritePictureRows(file, rows, mode, scale, pixels, function);
}

int32_t CScaleLinkApp::WritePictureRows(int32_t file, int rows, int32_t mode, int32_t scale, const uint8_t* pixels,
                                        const char* /*function*/) {
    if (!LinkOpen()) return VANDDLL_E_NO_LINK;
    const bool gateway = GatewayInUse();
    int32_t result = VANDDLL_OK;
    for (int i = 0; i < rows && result == VANDDLL_OK; ++i) {
        const int r = rows - 1 - i;
        const uint8_t* row = pixels + kPictureRowBytes * i;
        char text[2 * kPictureRowBytes + 3];
        if (gateway) {
            RecordBytesAsHexLine(row, kPictureRowBytes, text);
        } else {
            std::memcpy(text, row, kPictureRowBytes);
            text[kPictureRowBytes] = '\r';
            text[kPictureRowBytes + 1] = '\n';
        }
        SetCommand(kPictureRecordLength, file, 'X', file);
        result = ExeCmd(mode, scale, r, r, text, RowHundreds(gateway, file, r));
    }
    return result;
}
