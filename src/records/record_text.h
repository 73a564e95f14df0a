// SPDX-License-Identifier: MIT
// Picture rows and label records as they travel in text: a Direct read gives
// the record's raw bytes behind the line header; a gateway box carries them as
// uppercase hexadecimal digits, two per byte, high digit first.
#pragma once

#include <cstddef>
#include <cstdint>

// The first character of the digits in a gateway box's record line.
constexpr int kGatewayRecordDigitsAt = 8;

// Takes n bytes of record from the text line of a Direct read of that record
// (line of length characters, CR LF included): the header "M SS r " and the n
// raw bytes. False, taking nothing, unless the line is exactly that long and
// its header ends where the record number's digits put it.
bool RecordBytesFromDirectLine(const char* line, size_t length, int record, uint8_t* out, int n);

// Takes n bytes from the 2 * n hexadecimal digits at kGatewayRecordDigitsAt of
// a zero-terminated gateway line. False, taking nothing, when any of them is
// missing or not a hexadecimal digit.
bool RecordBytesFromGatewayLine(const char* line, uint8_t* out, int n);

// The n bytes as 2 * n uppercase hexadecimal digits, CR LF and a zero:
// out holds 2 * n + 3 characters.
void RecordBytesAsHexLine(const uint8_t* bytes, int n, char* out);
