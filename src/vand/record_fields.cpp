// SPDX-License-Identifier: MIT
// The fields of the record lines by name and kind, and lines taken apart and
// built by them; the checks are the write's own, so that a line built here
// is a line the write takes.
#include <cstring>
#include <string>

#include "records/record_fields.h"
#include "records/translation.h"
#include "vand.h"
#include "vand/record_ops.h"

namespace {

// Zeros leaves the switch for the shared return, which also covers a value outside the
// enumeration.
vand_field_kind PublicKind(FieldKind k) {
    switch (k) {
    case FieldKind::Text: return VAND_FIELD_TEXT;
    case FieldKind::Decimal: return VAND_FIELD_DECIMAL;
    case FieldKind::Hex: return VAND_FIELD_HEX;
    case FieldKind::Digit: return VAND_FIELD_DIGIT;
    case FieldKind::SixBits: return VAND_FIELD_SIX_BITS;
    case FieldKind::Raw: return VAND_FIELD_RAW;
    case FieldKind::Zeros: break;
    }
    return VAND_FIELD_ZEROS;
}

// The public descriptions of every layout, made once.
struct PublicLists {
    // The one object of this type is static and so starts out zeroed; slots without a field list,
    // and the entries behind a list's count, stay that way.
    vand_field fields[kLayoutSlots][kMaxRecordFields];
    PublicLists() {
        for (int i = 0; i < kLayoutSlots; ++i) {
            const RecordFieldList* list = FieldsOfLayout(i);
            for (size_t k = 0; list != nullptr && k < list->count; ++k) {
                const RecordField& f = list->fields[k];
                fields[i][k] = vand_field{f.name,  PublicKind(f.kind), f.column, f.width,
                                          f.zeros, f.writable ? 1 : 0, f.joinsNext ? 1 : 0};
            }
        }
    }
};

// The lists are built on the first call, and C++ makes that construction happen once even with
// several threads. They last as long as the process, so callers may keep the pointer. The index is
// not checked here: ShapeOf must have accepted the layout before.
const vand_field* PublicFields(int layout) {
    static const PublicLists lists;
    return lists.fields[layout];
}

// The operation's lines: their layout, its fields and the file they go to.
struct LineShape {
    OperationShape shape;
    const RecordLayout* layout;
    const RecordFieldList* list;
};

// Extra matters only to operations whose shape depends on it, such as cfg. On false, out may be
// partly filled and is not to be used.
bool ShapeOf(const char* op, int extra, LineShape* out) {
    const RecordOp* found = FindRecordOp(op);
    if (found == nullptr) return false;
    out->shape = found->shape(extra);
    out->layout = FindRecordLayout(out->shape.layout);
    out->list = FieldsOfLayout(out->shape.layout);
    return out->layout != nullptr && out->list != nullptr;
}

// The two named codes are matched first; of the rest, a positive result means the line passed, and
// zero or a negative one is a bad field.
int PublicRefusal(int32_t checked) {
    switch (checked) {
    case kTranslateShortLine: return VAND_E_SHORT_LINE;
    case kTranslateOutOfRange: return VAND_E_RANGE;
    default: return checked > 0 ? VAND_OK : VAND_E_BAD_FIELD;
    }
}

// An empty text counts as all digits, and DecimalValue then makes it 0.
bool AllDigits(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

unsigned long long DecimalValue(const char* text, size_t length) {
    unsigned long long v = 0;
    for (size_t i = 0; i < length; ++i) v = v * 10 + static_cast<unsigned>(text[i] - '0');
    return v;
}

// The + 10 belongs to the letters alone: '7' gives 7, 'b' and 'B' give 11. The character must
// already be known to be a hexadecimal digit.
unsigned HexValue(char c) {
    return static_cast<unsigned>(c <= '9' ? c - '0' : (c >= 'a' ? c - 'a' : c - 'A') + 10);
}

// The number a field's characters stand for (they passed the write's check);
// false when a decimal field holds other than decimal digits.
bool ValueOf(const RecordField& f, const char* text, size_t length, unsigned long long* number) {
    *number = 0;
    // Kinds without a case of their own, hexadecimal ones included, succeed with the number 0;
    // their content is read from the text.
    switch (f.kind) {
    case FieldKind::Decimal:
        if (!AllDigits(text, length)) return false;
        *number = DecimalValue(text, length);
        return true;
    // A single character from 'A' up counts as its code less 55, so 'A' is 10 and 'Z' is 35; a
    // text such as "12" is read as the decimal 12.
    case FieldKind::Digit:
        // One character, or a sub-record's number in decimal digits.
        if (length == 1 && static_cast<unsigned char>(text[0]) >= 'A')
            *number = static_cast<unsigned char>(text[0]) - 55u;
        else if (AllDigits(text, length))
            *number = DecimalValue(text, length);
        else
            return false;
        return true;
    case FieldKind::SixBits:
        // The exact width is required before two characters are read behind the leading zeros.
        // "3F" without such zeros gives 3 * 16 + 15 = 63.
        if (length != f.width) return false;
        *number = HexValue(text[f.zeros]) * 16u + HexValue(text[f.zeros + 1]);
        return true;
    default:
        return true;
    }
}

const char kHex[] = "0123456789ABCDEF";

// The characters of field i for the value given; false when it cannot be.
bool Characters(const RecordField& f, size_t i, const vand_field_value& v, std::string& out) {
    // The third field, the record number, is the one allowed to be longer than its width; the
    // tests below make an exception for it.
    const bool record = i == 2;
    // Filler is produced whatever the caller put into the value.
    if (f.kind == FieldKind::Zeros) {
        out.append(f.width, '0');
        return true;
    }
    // A text takes precedence over the number, which is looked at only when text is null.
    if (v.text != nullptr) {
        // Short texts are padded on the right with spaces, since the fields behind them sit at
        // fixed columns.
        if (f.kind == FieldKind::Text) {
            if (v.length > f.width) return false;
            out.append(v.text, v.length);
            out.append(f.width - v.length, ' ');
            return true;
        }
        // No padding for the other kinds: a text of the wrong length is refused, not guessed at.
        if (v.length != f.width && !(record && v.length > f.width)) return false;
        out.append(v.text, v.length);
        return true;
    }
    const unsigned long long n = v.number;
    std::string chars;
    switch (f.kind) {
    case FieldKind::Decimal:
        // Digits by hand: the C++ library's formatting would bring its own
        // unique symbols into the static archive.
        for (unsigned long long rest = n; chars.empty() || rest != 0; rest /= 10)
            chars.insert(chars.begin(), static_cast<char>('0' + rest % 10));
        // With a width of 6, 47 becomes "000047". The loop above runs at least once, so 0 still
        // yields a digit.
        if (chars.size() < f.width) chars.insert(0, f.width - chars.size(), '0');
        if (chars.size() > f.width && !record) return false;
        // The second field is held to two digits' worth, whatever its width.
        if (i == 1 && n > 99) return false;
        break;
    case FieldKind::Hex:
        // For 0 the loop adds nothing and the padding supplies all the zeros: at width 4, 0
        // becomes "0000" and 47 becomes "002F".
        for (unsigned long long rest = n; rest != 0; rest >>= 4) chars.insert(chars.begin(), kHex[rest & 15]);
        if (chars.size() > f.width) return false;
        chars.insert(0, f.width - chars.size(), '0');
        break;
    case FieldKind::Digit:
        // The limit is 200, the largest value whose character code, 55 + n, still fits in a byte.
        // 10 becomes 'A', the reverse of ValueOf.
        if (n > 0xFF - 55) return false;
        chars.assign(f.zeros, '0');
        chars += static_cast<char>(n < 10 ? '0' + n : 55 + n);
        break;
    case FieldKind::SixBits:
        // Six bits end at 63. 45 is written as "2D": 45 >> 4 is 2, and 45 & 15 is 13.
        if (n > 63) return false;
        chars.assign(f.zeros, '0');
        chars += kHex[n >> 4];
        chars += kHex[n & 15];
        break;
    default:  // text and raw bytes are given as text
        return false;
    }
    out += chars;
    return true;
}

// Checks line as the write does, and by kind; fills values when given.
int Split(const LineShape& s, const char* line, size_t length, vand_field_value* values, size_t* bad) {
    // Each span holds the start and end offsets of one field within line, as found by the check.
    FieldSpan spans[kMaxRecordFields];
    size_t field = 0;
    const int32_t checked = CheckLineFields(*s.layout, s.shape.file, s.shape.recLen, line, length, spans,
                                            s.list->count, &field);
    const int refusal = PublicRefusal(checked);
    if (refusal != VAND_OK) {
        *bad = field;
        return refusal;
    }
    for (size_t i = 0; i < s.list->count; ++i) {
        const char* text = line + spans[i].at;
        const size_t n = spans[i].end - spans[i].at;
        unsigned long long number = 0;
        // A second test by kind, beyond the write's own: a decimal field with other characters in
        // it is refused here. The values of the fields before it have been stored by then, so
        // values counts only on VAND_OK.
        if (!ValueOf(s.list->fields[i], text, n, &number)) {
            *bad = i;
            return VAND_E_BAD_FIELD;
        }
        // The text points into the caller's line, is not terminated, and lives only as long as
        // that line.
        if (values != nullptr) values[i] = vand_field_value{text, n, number};
    }
    return VAND_OK;
}

}  // namespace

extern "C" {

// The array handed out belongs to the library and must not be freed.
int vand_record_fields(const char* op, int extra, const vand_field** fields, size_t* count) {
    if (op == nullptr || fields == nullptr || count == nullptr) return VAND_E_ARGUMENT;
    try {
        LineShape s{};
        if (!ShapeOf(op, extra, &s)) return VAND_E_OPERATION;
        *fields = PublicFields(s.shape.layout);
        *count = s.list->count;
        return VAND_OK;
    } catch (...) {
        return VAND_E_INTERNAL;
    }
}

int vand_split_record(const char* op, int extra, const char* line, size_t length, vand_field_value* values,
                      size_t count, size_t* bad_field) {
    size_t bad = 0;
    // Reset at once, so that a failure not tied to a field leaves 0 there. As 0 is also the first
    // field's index, the result code has to be read first.
    if (bad_field != nullptr) *bad_field = 0;
    if (op == nullptr || line == nullptr || values == nullptr) return VAND_E_ARGUMENT;
    try {
        LineShape s{};
        if (!ShapeOf(op, extra, &s)) return VAND_E_OPERATION;
        // The count must match the layout exactly, because Split stores one value for each field
        // of the list.
        if (count != s.list->count) return VAND_E_ARGUMENT;
        const int result = Split(s, line, length, values, &bad);
        if (bad_field != nullptr) *bad_field = bad;
        return result;
    } catch (...) {
        return VAND_E_INTERNAL;
    }
}

// Builds the whole line in memory, checks it, and only then touches the caller's buffer.
int vand_join_record(const char* op, int extra, const vand_field_value* values, size_t count, char* line,
                     size_t size, size_t* needed, size_t* bad_field) {
    size_t bad = 0;
    if (bad_field != nullptr) *bad_field = 0;
    if (op == nullptr || values == nullptr || (line == nullptr && size != 0)) return VAND_E_ARGUMENT;
    try {
        LineShape s{};
        if (!ShapeOf(op, extra, &s)) return VAND_E_OPERATION;
        if (count != s.list->count) return VAND_E_ARGUMENT;
        std::string built;
        for (size_t i = 0; i < count; ++i) {
            const RecordField& f = s.list->fields[i];
            // One space goes between two fields unless the earlier one is marked as joined to the
            // next.
            if (i > 0 && !s.list->fields[i - 1].joinsNext) built += ' ';
            if (!Characters(f, i, values[i], built)) {
                if (bad_field != nullptr) *bad_field = i;
                return VAND_E_BAD_FIELD;
            }
        }
        // Characters looks at each field by itself; this pass puts the finished line through the
        // write's check, which can still refuse it, for instance as out of range.
        const int result = Split(s, built.data(), built.size(), nullptr, &bad);
        if (bad_field != nullptr) *bad_field = bad;
        if (result != VAND_OK) return result;
        // Counts the terminator, and is set only for a valid record. A null line with size 0 thus
        // asks for the length and gets VAND_E_BUFFER.
        if (needed != nullptr) *needed = built.size() + 1;
        if (built.size() + 1 > size) return VAND_E_BUFFER;
        std::memcpy(line, built.c_str(), built.size() + 1);
        return VAND_OK;
    } catch (...) {
        return VAND_E_INTERNAL;
    }
}

}  // extern "C"
