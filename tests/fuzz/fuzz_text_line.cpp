// SPDX-License-Identifier: MIT
// PC-to-scale translation of any text line under any layout slot.
//
// Input: byte 0 the layout slot (low six bits), byte 1 flags (bit 0 mode 'T',
// bit 1 PLU file 1 instead of the slot's number), byte 2 the scale, byte 3 the
// record length less one (a length of 0 would hide whether the line was
// taken); the rest is the line, handed over with its exact length. The seeds
// hold a line of every layout of the table.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/command_context.h"
#include "records/record_fields.h"
#include "records/record_layout.h"
#include "records/translation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    auto cx = std::make_unique<CommandContext>();
    const int slot = data[0] & 63;
    cx->pLayout = FindRecordLayout(slot);
    cx->cMode = (data[1] & 1) ? 'T' : 'S';
    cx->nFile = (data[1] & 2) ? 1 : slot;
    cx->nScale = data[2];
    cx->nRecLen = data[3] + 1;
    cx->nFirst = 0;
    cx->nLast = 99999;

    const size_t length = size - 4;
    std::unique_ptr<char[]> line(new char[length ? length : 1]);
    if (length) std::memcpy(line.get(), data + 4, length);
    // The record area as large as bufOrd and no larger: a write outside it
    // leaves the allocation.
    std::unique_ptr<uint8_t[]> record(new uint8_t[kOrderBufferSize]);
    std::memset(record.get(), 0xEE, kOrderBufferSize);

    const int32_t n = TraduccioPC2BAL(*cx, line.get(), length, record.get());
    // A selector that does not fit its byte is refused only in a PLU line.
    if (n == kTranslateOutOfRange && cx->nFile != 1) std::abort();
    // A line not for this command and a refused one alike leave the record
    // as it was: nothing of them may go out.
    const bool refused = n == 0 || n == kTranslateOutOfRange || n == kTranslateShortLine || n == kTranslateBadField;
    if (!refused && n != cx->nRecLen) std::abort();
    // The check that flows sending the line as text make says the same.
    if (CheckWriteLine(*cx, line.get(), length) != n) std::abort();
    // The fields by name see the line as the write does: where they stand
    // lies inside the line, one after the other, and a refusal names a field.
    if (cx->pLayout != nullptr) {
        const RecordFieldList* fields = FieldsOfLayout(slot);
        FieldSpan spans[kMaxRecordFields];
        size_t field = 0;
        const int32_t checked =
            CheckLineFields(*cx->pLayout, cx->nFile, cx->nRecLen, line.get(), length, spans, fields->count, &field);
        if (field >= fields->count) std::abort();
        if (n > 0 && cx->nRecord <= 0xFFFF && checked != n) std::abort();
        for (size_t i = 0; checked > 0 && i < fields->count; ++i) {
            if (spans[i].at > spans[i].end || spans[i].end > length) std::abort();
            if (i > 0 && spans[i].at < spans[i - 1].end) std::abort();
        }
    }
    if (refused) {
        for (int i = 0; i < kOrderBufferSize; ++i)
            if (record[i] != 0xEE) std::abort();  // a refused line touches nothing
    } else {
        int clearEnd = cx->nRecLen > kRecordAreaBytes ? cx->nRecLen : kRecordAreaBytes;
        if (clearEnd > kOrderBufferSize) clearEnd = kOrderBufferSize;
        for (int i = clearEnd; i < kOrderBufferSize; ++i)
            if (record[i] != 0xEE) std::abort();  // nothing beyond the record
    }
    return 0;
}
