// SPDX-License-Identifier: MIT
// labelr and labelw: one label definition (file 47, 32-byte records, the
// label number as every request's selector) between the scale and a file.
#include <cstdio>
#include <cstring>

#include "vanddll.h"
#include "gateway/gateway_exchanges.h"
#include "interface/refusals.h"
#include "interface/scale_link_app.h"
#include "records/label_file.h"
#include "records/record_text.h"
#include "records/whole_file.h"
#include "trace/trace.h"

namespace {

constexpr int32_t kLabelFile = 47;
constexpr int32_t kLabelRecordLength = 32;
// Writes use this layout, while reads pass 47 as both layout and file.
constexpr int kLabelWriteLayout = 38;

// One record read lands here: a Direct line, or a gateway box's answer text.
constexpr size_t kLineArea = kMaxVandAnswerText + 1;

}  // namespace

// A gateway box's label frames name no label (their label digit is always
// 0), so the box cannot tell another label from label 0: reading or writing
// one there would reach label 0 instead.
int32_t CScaleLinkApp::RefusedLabel(const char* function, int32_t label) {
    if (int32_t refused = RefusedLabelNumber(function, label)) return refused;
    // Label 0 passes, since the fixed digit names it correctly; label 5 is refused with
    // VANDDLL_E_RANGE through a gateway but can go out on a Direct link.
    if (label != 0 && GatewayInUse()) {
        char text[64];
        std::snprintf(text, sizeof text, "Label %d cannot be named through a gateway box", label);
        TraceLine(TraceLevel::Command, TraceKind::Error, function, text);
        return VANDDLL_E_RANGE;
    }
    return VANDDLL_OK;
}

// Checks link, path and label in that order, then creates the file, reads the whole label into
// memory and only then writes and commits it. The first failure decides the code returned.
int32_t CScaleLinkApp::labelr(int32_t mode, int32_t scale, int32_t label, const char* path) {
    const char* F = "labelr";
    if (!LinkOpen()) return VANDDLL_E_NO_LINK;
    if (path == nullptr || path[0] == '\0') {
        TraceLine(TraceLevel::Command, TraceKind::Error, F, "No label file given");
        return VANDDLL_E_LABEL_PATH;
    }
    if (int32_t refused = RefusedLabel(F, label)) return refused;
    WholeFile out;
    // Created before the first read, so a path that cannot take a file costs the scale no
    // commands.
    const WholeFile::Outcome made = out.Create(path);
    if (made != WholeFile::Outcome::Ready) {
        TraceLine(TraceLevel::Command, TraceKind::Error, F,
                  made == WholeFile::Outcome::CannotCreate ? "Label file cannot be created" : WholeFile::Text(made));
        return VANDDLL_E_LABEL_CREATE;
    }
    uint8_t bytes[kMaxLabelBytes];
    int length = 0;
    // Leaving here skips Commit, so a label that was read only in part does not become the target
    // file.
    if (const int32_t result = ReadLabelBytes(mode, scale, label, bytes, &length)) return result;
    if (!out.Write(bytes, static_cast<size_t>(length)) || !out.Commit()) {
        TraceLine(TraceLevel::Command, TraceKind::Error, F, "Label file cannot be written");
        return VANDDLL_E_LABEL_IO;
    }
    return VANDDLL_OK;
}

// Fills out from single-record reads. length stays 0 unless the whole label has come, though out
// may by then hold its first records, so callers must go by the result and not by the contents of
// out.
int32_t CScaleLinkApp::ReadLabelBytes(int32_t mode, int32_t scale, int32_t label, uint8_t out[kMaxLabelBytes],
                                      int* length) {
    const char* F = "labelr";
    *length = 0;
    if (!LinkOpen()) return VANDDLL_E_NO_LINK;
    if (int32_t refused = RefusedLabel(F, label)) return refused;

    const bool gateway = GatewayInUse();
    char line[kLineArea];
    int total = 0;
    // The label's size is known only from its first record, so the loop always runs for k = 0 and
    // from then on until total bytes are collected. A label one byte longer than two full records
    // takes three reads, the last adding a single byte.
    for (int k = 0, collected = 0; k == 0 || collected < total; ++k) {
        // Clears the previous record's text, so that a shorter answer cannot be completed with old
        // bytes.
        std::memset(line, 0, sizeof line);
        SetCommand(kLabelRecordLength, kLabelFile, 'W', kLabelFile);
        // k is both first and last, so each command asks for one record; the label number goes
        // along as the selector.
        const int32_t result = ExeCmdInto(mode, scale, k, k, line, sizeof line, label);
        if (result != VANDDLL_OK) return result;
        uint8_t record[kLabelRecordBytes];
        // A Direct line is taken apart with its byte count from nPos and its record number k. nPos
        // belongs to the command just run, so it has to be used before the next one.
        const bool taken = gateway ? RecordBytesFromGatewayLine(line, record, kLabelRecordBytes)
                                   : RecordBytesFromDirectLine(line, static_cast<size_t>(nPos), k, record,
                                                               kLabelRecordBytes);
        if (!taken) {
            TraceLine(TraceLevel::Command, TraceKind::Error, F, "Record line without its label bytes");
            return VANDDLL_E_BAD_RECORD;
        }
        if (k == 0) {
            total = LabelLength(record);
            // This must come before the first copy: out holds kMaxLabelBytes, and total bounds
            // everything written to it. Together with the next check it lets through 29 to 1024;
            // 1025 gives VANDDLL_E_LABEL_LENGTH and 28 gives VANDDLL_E_LABEL_SHORT.
            if (total == 0 || total > kMaxLabelBytes) {
                TraceLine(TraceLevel::Command, TraceKind::Error, F, "Label length 0 or above 1024");
                return VANDDLL_E_LABEL_LENGTH;
            }
            if (total <= kLabelHeadBytes) {
                TraceLine(TraceLevel::Command, TraceKind::Error, F, "Label length 28 or less");
                return VANDDLL_E_LABEL_SHORT;
            }
        }
        // The last record counts only up to the label's end; the filler behind it is not copied.
        const int take = total - collected < kLabelRecordBytes ? total - collected : kLabelRecordBytes;
        std::memcpy(out + collected, record, static_cast<size_t>(take));
        collected += take;
    }
    *length = total;
    return VANDDLL_OK;
}

int32_t CScaleLinkApp::labelw(int32_t mode, int32_t scale, int32_t label, const char* path) {
    const char* F = "labelw";
    if (!LinkOpen()) return VANDDLL_E_NO_LINK;
    // label_er sets this flag and does not clear it itself. Without the reset, a write that
    // follows an erase would start with the flag still set.
    g_bLabelErase = 0;
    if (path == nullptr || path[0] == '\0') {
        TraceLine(TraceLevel::Command, TraceKind::Error, F, "No label file given");
        return VANDDLL_E_LABEL_PATH;
    }
    if (int32_t refused = RefusedLabel(F, label)) return refused;
    // The whole label is read and checked before the first record is sent.
    uint8_t bytes[kMaxLabelBytes];
    int length = 0;
    // The loader's own code goes back to the caller unchanged, and the trace line shows it as a
    // number.
    if (const int32_t refused = LoadLabelFile(path, bytes, &length)) {
        char text[64];
        std::snprintf(text, sizeof text, "Label file refused with %d", refused);
        TraceLine(TraceLevel::Command, TraceKind::Error, F, text);
        return refused;
    }
    return WriteLabelBytes(mode, scale, label, bytes, length);
}

// Sends bytes already in memory, one record per command. It repeats the link and label checks and
// the flag reset, so it does not depend on labelw having run first.
int32_t CScaleLinkApp::WriteLabelBytes(int32_t mode, int32_t scale, int32_t label, const uint8_t* bytes,
                                       int length) {
    const char* F = "labelw";
    if (!LinkOpen()) return VANDDLL_E_NO_LINK;
    g_bLabelErase = 0;
    if (int32_t refused = RefusedLabel(F, label)) return refused;
    // The codes ParseLabelBytes gives a label length it cannot take.
    const int32_t refused = bytes == nullptr || length <= kLabelHeadBytes ? VANDDLL_E_LABEL_SHORT
                            : length > kMaxLabelBytes                    ? VANDDLL_E_LABEL_LONG
                                                                         : VANDDLL_OK;
    if (refused != VANDDLL_OK) {
        char text[64];
        // A null pointer is traced as length 0, whatever length came with it, and shares the code
        // for a label that is too short. Length 28 is also too short, 29 is accepted, and 1025 is
        // too long.
        std::snprintf(text, sizeof text, "Label length %d refused with %d", bytes == nullptr ? 0 : length, refused);
        TraceLine(TraceLevel::Command, TraceKind::Error, F, text);
        return refused;
    }

    const bool gateway = GatewayInUse();
    int32_t result = VANDDLL_OK;
    // Records go out in order from 0 and the first failure ends the loop. Those sent before it are
    // not taken back, so the scale may then hold a mix of new and old records.
    for (int k = 0, sent = 0; sent < length && result == VANDDLL_OK; ++k) {
        // A short last record is filled up with 0xFF.
        uint8_t record[kLabelRecordBytes];
        std::memset(record, 0xFF, sizeof record);
        const int take = length - sent < kLabelRecordBytes ? length - sent : kLabelRecordBytes;
        std::memcpy(record, bytes + sent, static_cast<size_t>(take));
        // Sized for the gateway form, which needs two hex digits for each byte; a Direct link gets
        // the record's bytes as they are.
        char text[2 * kLabelRecordBytes + 3];
        if (gateway)
            RecordBytesAsHexLine(record, kLabelRecordBytes, text);
        else
            std::memcpy(text, record, sizeof record);
        SetCommand(kLabelRecordLength, kLabelWriteLayout, 'X', kLabelFile);
        result = ExeCmd(mode, scale, k, k, text, label);
        if (result == VANDDLL_OK) sent += take;
    }
    return result;
}
