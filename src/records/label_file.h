// SPDX-License-Identifier: MIT
// Label definition files: the bytes of one label as the scale stores them in
// consecutive 32-byte records of file 47, cut to the label length. The file
// starts with the label length (big-endian, the whole label included) and a
// count, then the label data.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kLabelRecordBytes = 32;
constexpr int kMaxLabelBytes = 1024;
constexpr int kMaxLabelRecords = kMaxLabelBytes / kLabelRecordBytes;
// A length of this many bytes or fewer holds no label.
constexpr int kLabelHeadBytes = 28;

// Reads the label file at path for labelw, checking its start in this order
// (the result codes of vanddll.h): 2 it cannot be opened; 21 the length's
// second byte is 0xFF or the length is 28 or less (a file too short to hold
// the length too); 22 the length is above 1024; 20 the count's second byte is
// 0xFF, the file ends within its first 28 bytes, or byte 25 or byte 27 is
// 0xFF; 18 the count is 0 or above 10; 19 the file cannot be rewound; 20 the
// file ends before the length it gives; 32 a read error. Returns 0 with the
// label's bytes (the length, at most 1024) in out; bytes of the file past the
// length are not read.
int32_t LoadLabelFile(const char* path, uint8_t out[kMaxLabelBytes], int* length);

// The same for a label file's bytes held in memory: size bytes at data (none
// when data is null), with the code LoadLabelFile gives for a file of those
// bytes. Never 2, 19 nor 32.
int32_t ParseLabelBytes(const uint8_t* data, size_t size, uint8_t out[kMaxLabelBytes], int* length);

// The label length that record 0 of a label gives (its first two bytes).
inline int LabelLength(const uint8_t* record0) { return record0[0] * 256 + record0[1]; }
