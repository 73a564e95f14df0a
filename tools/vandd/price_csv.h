// SPDX-License-Identifier: MIT
// A price list as CSV, as back-office systems export it: a header row naming
// the record's fields (the names of RecordFields: record, name, price, ...),
// then one row per record. A field left out takes its default (FieldShape::
// fallback: zeros, a blank name, scale 00 for every target, mode S); the
// record number is required. Values are padded to their field: digits with
// zeros on the left, text with blanks on the right.
#pragma once

#include <string>

namespace vandd {

// The rows as the scales' text lines, one per row, into text; false with
// error "row R, column C (FIELD): reason" (rows and columns from 1, the
// header being row 1).
bool CsvToLines(const std::string& csv, const std::string& op, std::string& text, std::string& error);

}  // namespace vandd
