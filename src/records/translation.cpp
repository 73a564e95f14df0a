// SPDX-License-Identifier: MIT
#include "records/translation.h"

#include <climits>
#include <cstring>
#include <memory>

#include "vanddll.h"
#include "platform/platform.h"
#include "records/record_layout.h"
#include "trace/trace.h"

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// The reply as the layout sees it: any offset may be named, and whatever lies
// beyond the bytes received reads as zero.
struct ReplyBytes {
    const uint8_t* bytes;
    int count;
    uint8_t at(int i) const { return (i >= 0 && i < count) ? bytes[i] : 0; }
};

// The text line as the layout reads it: fixed positions, NUL past its end.
struct LineChars {
    const char* chars;
    size_t count;
    unsigned char at(size_t i) const { return i < count ? static_cast<unsigned char>(chars[i]) : 0; }
};

// The characters of a line before its line end (a final CR LF, CR or LF);
// a raw field may hold any byte, so nothing inside the line ends it.
size_t ContentLength(const char* line, size_t n) {
    if (line == nullptr) return 0;
    if (n > 0 && line[n - 1] == '\n') --n;
    if (n > 0 && line[n - 1] == '\r') --n;
    return n;
}

// The outgoing record area; entries never reach outside it whatever their
// offset and length.
struct RecordArea {
    uint8_t* bytes;
    void set(int i, uint8_t v) const {
        if (i >= 0 && i < kOrderBufferSize) bytes[i] = v;
    }
    void merge(int i, uint8_t v) const {
        if (i >= 0 && i < kOrderBufferSize) bytes[i] = static_cast<uint8_t>(bytes[i] | v);
    }
};

bool isBlankForNumber(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The C runtime's atoi over the line from pos, limited to end: leading white
// space, a sign, digits up to the first non-digit. Values beyond 32 bits are
// clamped so that the outcome is defined.
int32_t readNumber(const LineChars& line, size_t pos, size_t end) {
    auto at = [&](size_t i) -> unsigned char { return i < end ? line.at(i) : 0; };
    while (isBlankForNumber(at(pos))) ++pos;
    bool negative = false;
    if (at(pos) == '+' || at(pos) == '-') {
        negative = at(pos) == '-';
        ++pos;
    }
    int64_t value = 0;
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    for (unsigned char c = at(pos); c >= '0' && c <= '9'; c = at(++pos)) {
        value = value * 10 + (c - '0');
        if (value > limit) value = limit;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// A selector byte or a sub-record flag as one character: digits, then letters
// from 'A' on, as the scale shows them.
char selectorChar(uint8_t v, uint8_t lastDigit) { return static_cast<char>(v <= lastDigit ? v + '0' : v + 55); }

int writeDecimal(char* out, uint32_t value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    return n;
}

// Last two characters of the scale number placed behind four '0' characters,
// as the scale has always been rendered (a negative number keeps its sign).
void writeScale(char* out, int32_t scale) {
    char text[16] = {'0', '0', '0', '0'};
    int n = 4;
    uint32_t magnitude = static_cast<uint32_t>(scale);
    if (scale < 0) {
        text[n++] = '-';
        magnitude = 0u - magnitude;
    }
    n += writeDecimal(text + n, magnitude);
    out[0] = text[n - 2];
    out[1] = text[n - 1];
}

// Mode, blank, scale, blank, record number of the reply, blank. Returns the
// characters written.
int writeHeader(const CommandContext& cx, const ReplyBytes& reply, int width, char* out) {
    int pos = 0;
    out[pos++] = static_cast<char>(cx.cMode);
    out[pos++] = ' ';
    writeScale(out + pos, cx.nScale);
    pos += 2;
    out[pos++] = ' ';
    char digits[10];
    const uint32_t record = static_cast<uint32_t>(reply.at(6)) | (static_cast<uint32_t>(reply.at(7)) << 8);
    const int n = writeDecimal(digits, record);
    for (int i = n; i < width; ++i) out[pos++] = '0';
    std::memcpy(out + pos, digits, static_cast<size_t>(n));
    pos += n;
    out[pos++] = ' ';
    return pos;
}

// The reply with no layout to read it by: its bytes as they came, so that
// nothing is lost and nothing is guessed.
int writeUninterpreted(const ReplyBytes& reply, char* out, int pos) {
    for (int i = 2; i <= reply.count - 3; ++i) {
        ByteToHex(out + pos, reply.at(i));
        pos += 2;
    }
    return pos;
}

}  // namespace

void ByteToHex(char* out, uint8_t b) {
    out[0] = kHexDigits[b >> 4];
    out[1] = kHexDigits[b & 0x0F];
}

uint8_t HexToByte(char high, char low) {
    auto nibble = [](char c) -> unsigned {
        unsigned v = static_cast<unsigned char>(c);
        if (v > '9') v -= 7;
        return v & 0x0F;
    };
    return static_cast<uint8_t>(nibble(high) * 16 + nibble(low));
}

void OemFieldToAnsi(CommandContext& cx, const uint8_t* src, char* dst, int n) {
    (void)cx;
    char scratch[256];
    while (n > 0) {
        const int chunk = n < static_cast<int>(sizeof scratch) ? n : static_cast<int>(sizeof scratch);
        for (int i = 0; i < chunk; ++i) scratch[i] = static_cast<char>(src[i] < 0x20 ? ' ' : src[i]);
        plat::oemToAnsi(scratch, dst, static_cast<size_t>(chunk));
        src += chunk;
        dst += chunk;
        n -= chunk;
    }
}

void AnsiFieldToOem(const char* src, uint8_t* dst, int n) {
    if (n <= 0) return;
    plat::ansiToOem(src, reinterpret_cast<char*>(dst), static_cast<size_t>(n));
}

int32_t TraduccioBAL2PC(CommandContext& cx, const uint8_t* reply, int replyLength, char* out) {
    if (out == nullptr) return 0;
    if (reply == nullptr || replyLength < 0) replyLength = 0;
    if (replyLength > kRxBufferSize) replyLength = kRxBufferSize;
    const ReplyBytes r{reply, replyLength};
    const RecordLayout* layout = cx.pLayout;

    int pos = writeHeader(cx, r, layout ? layout->recordWidth : 0, out);
    if (layout == nullptr) {
        pos = writeUninterpreted(r, out, pos);
    } else {
        const bool selectorForm = cx.nFile == 1 && cx.nSelector != 0;
        const bool pluFlags = cx.nFile == 1 && cx.nSelector == 0;
        for (const LayoutEntry* e = layout->entries; e->code != FldEnd; ++e) {
            for (int z = 0; z < e->zeros; ++z) out[pos++] = '0';
            const int o = e->offset;
            const int n = e->length;
            const uint8_t b = r.at(o);
            bool joinsNext = false;
            switch (e->code) {
            case FldHex:
                if (n == 0) {
                    ByteToHex(out + pos, b);
                    pos += 2;
                    joinsNext = true;
                    break;
                }
                [[fallthrough]];
            case FldHexReadOnly:
                for (int i = 0; i < n; ++i, pos += 2) ByteToHex(out + pos, r.at(o + i));
                break;
            case FldText: {
                uint8_t text[256];
                for (int i = 0; i < n; ++i) text[i] = r.at(o + i);
                OemFieldToAnsi(cx, text, out + pos, n);
                pos += n;
                break;
            }
            case FldBit7First:
                out[pos++] = selectorForm ? '9' : static_cast<char>('0' + (b >> 7));
                break;
            case FldLow3:
                out[pos++] = static_cast<char>('0' + (b & 7));
                break;
            case FldBits45:
                out[pos++] = selectorForm ? selectorChar(r.at(8), 9) : static_cast<char>('0' + ((b >> 4) & 3));
                break;
            case FldBit7:
                out[pos++] = static_cast<char>('0' + (b >> 7));
                break;
            case FldBit6ReadOnly:
                out[pos++] = static_cast<char>('0' + ((b >> 6) & 1));
                break;
            case FldLow6:
                ByteToHex(out + pos, static_cast<uint8_t>(b & 0x3F));
                pos += 2;
                joinsNext = n == 0;
                break;
            case FldBits67:
                out[pos++] = static_cast<char>('0' + (b >> 6));
                break;
            case FldBit0:
                out[pos++] = pluFlags ? static_cast<char>('0' + (b & 1)) : '0';
                break;
            case FldBits12:
                out[pos++] = selectorForm ? selectorChar(b, 9) : static_cast<char>('0' + ((b >> 1) & 3));
                break;
            case FldBits45ReadOnly:
                out[pos++] = static_cast<char>('0' + ((b >> 4) & 3));
                break;
            case FldRaw:
                for (int i = 0; i < n; ++i) out[pos++] = static_cast<char>(r.at(o + i));
                break;
            case FldDec2:
                for (int i = 0; i < n; ++i) {
                    const uint8_t v = static_cast<uint8_t>(r.at(o + i) % 100);
                    out[pos++] = static_cast<char>('0' + v / 10);
                    out[pos++] = static_cast<char>('0' + v % 10);
                }
                break;
            case FldZeros:
                for (int i = 0; i < n; ++i) out[pos++] = '0';
                break;
            case FldBit3:
                out[pos++] = pluFlags ? static_cast<char>('0' + ((b >> 3) & 1)) : '0';
                break;
            default:  // 5 and 18 to 254 stand for nothing
                break;
            }
            if (!joinsNext && e[1].code != FldEnd) out[pos++] = ' ';
        }
    }

    out[pos] = '\0';
    TraceLine(TraceLevel::Step, TraceKind::InfoReceive, "TraduccioBAL2PC", out);
    out[pos++] = '\r';
    out[pos++] = '\n';
    out[pos] = '\0';
    cx.nPos = pos;
    return pos;
}


namespace {

bool IsBlank(unsigned char c) { return c == ' '; }
bool IsZero(unsigned char c) { return c == '0'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(unsigned char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool IsBit(unsigned char c) { return c == '0' || c == '1'; }
bool IsTwoBits(unsigned char c) { return c >= '0' && c <= '3'; }
bool IsThreeBits(unsigned char c) { return c >= '0' && c <= '7'; }
bool IsMarker(unsigned char c) { return c == '9'; }
// Text as a read gives it: the read turns control bytes into blanks, and a
// control byte sent would reach the scale's display (or, through a gateway
// box, end its frame).
bool IsTextChar(unsigned char c) { return c >= 0x20; }
bool IsAnyChar(unsigned char) { return true; }
// A selector or a sub-record's flag byte as a read writes it: a digit, or
// from 'A' on a character for 10 and up.
bool IsSelectorChar(unsigned char c) { return IsDigit(c) || c >= 'A'; }
uint8_t SelectorValue(unsigned char c) { return static_cast<uint8_t>(c >= 'A' ? c - 55 : c - '0'); }

// A write line read from left to right, as the read wrote it: each field
// takes its characters, which must be of the field's kind. The first
// character that does not fit ends the walk; so does the line's end where a
// field still wants characters.
class LineWalk {
public:
    LineWalk(const LineChars& line, size_t content, size_t pos) : line_(line), content_(content), pos_(pos) {}

    bool Take(size_t n, bool (*fits)(unsigned char)) {
        for (size_t i = 0; i < n && fit_ == kFits; ++i) {
            if (pos_ >= content_) {
                fit_ = kTranslateShortLine;
            } else if (!fits(line_.at(pos_))) {
                fit_ = kTranslateBadField;
            } else {
                ++pos_;
            }
        }
        return fit_ == kFits;
    }
    // Takes the digits that stand here, as many as there are.
    size_t TakeDigits() {
        const size_t from = pos_;
        while (pos_ < content_ && IsDigit(line_.at(pos_))) ++pos_;
        return pos_ - from;
    }
    // Whether the next n characters are all '0' (and there).
    bool ZerosAhead(size_t n) const {
        for (size_t i = 0; i < n; ++i)
            if (pos_ + i >= content_ || line_.at(pos_ + i) != '0') return false;
        return true;
    }
    void Skip(size_t n) { pos_ += n; }
    // Whether nothing but blanks is left.
    bool RestIsBlank() const {
        for (size_t i = pos_; i < content_; ++i)
            if (line_.at(i) != ' ') return false;
        return true;
    }
    // Passes the blanks that are left; anything else does not fit.
    void StopAtRest() {
        while (pos_ < content_ && line_.at(pos_) == ' ') ++pos_;
        if (pos_ < content_) fit_ = kTranslateBadField;
    }
    void Fail(int32_t why) {
        if (fit_ == kFits) fit_ = why;
    }
    bool ok() const { return fit_ == kFits; }
    int32_t fit() const { return fit_; }
    size_t pos() const { return pos_; }
    unsigned char at(size_t i) const { return line_.at(i); }

    static constexpr int32_t kFits = 0;

private:
    const LineChars& line_;
    size_t content_;
    size_t pos_;
    int32_t fit_ = kFits;
};

// What a write line comes to: the record number and selector it names, and
// the record (in record) when it fits; the position where the walk ended.
struct LineVerdict {
    int32_t result = 0;
    bool forCommand = false;  // mode and scale match: nRecord is the line's
    int32_t record = 0;
    int32_t selector = 0;
    size_t pos = 0;
    size_t field = 0;  // after a refusal: the field it stopped at (0 mode, 1 scale, 2 record, 3 on the entries)
};

// Where each field was found, when asked: mode, scale, record, then one per
// entry.
struct SpanNotes {
    FieldSpan* spans;
    size_t count;
    void Note(size_t field, size_t at, size_t end) const {
        if (spans != nullptr && field < count) spans[field] = FieldSpan{at, end};
    }
};

LineVerdict TranslateLine(const CommandContext& cx, const LineChars& l, size_t content, uint8_t* record,
                          const SpanNotes& notes = SpanNotes{nullptr, 0}) {
    LineVerdict out;
    const RecordLayout* layout = cx.pLayout;
    if (layout == nullptr) return out;
    if (static_cast<int32_t>(l.at(0)) != cx.cMode) return out;
    if (readNumber(l, 2, l.count) != cx.nScale) return out;
    out.record = readNumber(l, 5, l.count);
    out.forCommand = true;
    if (out.record < cx.nFirst || out.record > cx.nLast) return out;

    // The header as the read writes it: two digits of scale, then the
    // record number in at least its layout's width (a larger number is
    // written whole, so the fields start behind it).
    LineWalk walk(l, content, 1);
    notes.Note(0, 0, 1);
    walk.Take(1, IsBlank);
    if (walk.ok() || walk.fit() == kTranslateShortLine) out.field = 1;
    walk.Take(2, IsDigit);
    notes.Note(1, 2, walk.pos());
    walk.Take(1, IsBlank);
    if (walk.ok() || walk.fit() == kTranslateShortLine) out.field = 2;
    const size_t width = layout->recordWidth > 0 ? layout->recordWidth : 1;
    if (walk.ok() && walk.TakeDigits() < width)
        walk.Fail(walk.pos() >= content ? kTranslateShortLine : kTranslateBadField);
    notes.Note(2, 5, walk.pos());
    if (!walk.ok()) {
        out.result = walk.fit();
        out.pos = walk.pos();
        return out;
    }
    const size_t fieldsAt = walk.pos();  // the blank before the first field

    const bool plu = cx.nFile == 1;
    // A PLU line whose first field is '9' names a sub-record by its second:
    // one character as a read writes it (a digit, or from 'A' on a letter for
    // 10 and up, so a line read back writes its own sub-record, not the PLU
    // itself), or the selector in decimal, whose digits the fields follow;
    // one too large for its byte is refused as such.
    const bool selectorForm = plu && l.at(fieldsAt + 1) == '9';
    if (selectorForm) {
        const unsigned char sel = l.at(fieldsAt + 3);
        out.selector = sel >= 'A' ? sel - 55 : readNumber(l, fieldsAt + 3, l.count);
    }
    // The selector travels in one byte; a larger one would reach another
    // sub-record.
    if (out.selector < 0 || out.selector > 0xFF) {
        out.result = kTranslateOutOfRange;
        // The second field carries it (of a layout that has one).
        size_t entries = 0;
        while (entries < 2 && layout->entries[entries].code != FldEnd) ++entries;
        out.field = 2 + entries;
        return out;
    }

    // Every command starts from a clean record: bytes the layout leaves alone
    // must not carry another command's data to the scale. The record is
    // built aside and handed over only when the whole line fits.
    uint8_t area[kOrderBufferSize] = {};
    if (record != nullptr) std::memcpy(area, record, sizeof area);
    int clearEnd = cx.nRecLen > kRecordAreaBytes ? cx.nRecLen : kRecordAreaBytes;
    if (clearEnd > kOrderBufferSize) clearEnd = kOrderBufferSize;
    std::memset(area + 4, 0, static_cast<size_t>(clearEnd - 4));
    area[4] = static_cast<uint8_t>(out.record & 0xFF);
    area[5] = static_cast<uint8_t>((out.record >> 8) & 0xFF);

    const RecordArea rec{area};
    bool joined = false;
    bool restUnread = false;
    size_t field = 3;
    for (const LayoutEntry* e = layout->entries; e->code != FldEnd && walk.ok(); ++e, ++field) {
        // Bit 3 of the flag byte travels in an ordinary PLU line only; a read
        // writes '0' for it elsewhere, which a line may leave out.
        const bool ordinaryPlu = plu && !selectorForm;
        if (e->code == FldBit3 && !ordinaryPlu && walk.RestIsBlank()) {
            notes.Note(field, walk.pos(), walk.pos());
            continue;
        }
        // A blank missing before a field is the field before running on.
        if (!joined) walk.Take(1, IsBlank);
        joined = false;
        if (walk.ok() || walk.fit() == kTranslateShortLine) out.field = field;
        const size_t start = walk.pos();
        walk.Take(e->zeros, IsZero);
        const size_t at = walk.pos();
        const unsigned char c = walk.at(at);
        const int f = e->offset - 2;
        const int n = e->length;
        switch (e->code) {
        case FldHex:
            if (n == 0) {  // the one byte at the offset, joined to the next field
                if (walk.Take(2, IsHexDigit))
                    rec.set(f, HexToByte(static_cast<char>(c), static_cast<char>(walk.at(at + 1))));
                joined = true;
                break;
            }
            if (walk.Take(2 * static_cast<size_t>(n), IsHexDigit)) {
                for (int i = 0; i < n; ++i) {
                    const size_t p = at + 2 * static_cast<size_t>(i);
                    rec.set(f + i, HexToByte(static_cast<char>(walk.at(p)), static_cast<char>(walk.at(p + 1))));
                }
            }
            break;
        case FldHexReadOnly:
            walk.Take(2 * static_cast<size_t>(n), IsHexDigit);
            break;
        case FldText:
            if (walk.Take(static_cast<size_t>(n), IsTextChar)) {
                char text[256];
                for (int i = 0; i < n; ++i) text[i] = static_cast<char>(walk.at(at + static_cast<size_t>(i)));
                AnsiFieldToOem(text, reinterpret_cast<uint8_t*>(text), n);
                for (int i = 0; i < n; ++i) rec.set(f + i, static_cast<uint8_t>(text[i]));
            }
            break;
        case FldBit7First:
            if (walk.Take(1, selectorForm ? IsMarker : IsBit) && !selectorForm)
                rec.set(f, static_cast<uint8_t>((c & 1) << 7));
            break;
        case FldLow3:
            if (walk.Take(1, IsThreeBits)) rec.set(f, static_cast<uint8_t>(c & 7));
            break;
        case FldBits45:
            if (selectorForm) {
                // The selector as read above: a letter, or decimal digits.
                if (c >= 'A')
                    walk.Take(1, IsSelectorChar);
                else if (walk.TakeDigits() == 0)
                    walk.Fail(walk.pos() >= content ? kTranslateShortLine : kTranslateBadField);
                rec.set(f, 0);
            } else if (walk.Take(1, IsTwoBits)) {
                rec.merge(f, static_cast<uint8_t>((c & 3) << 4));
            }
            break;
        case FldBit7:
            if (walk.Take(1, IsBit)) rec.merge(f, static_cast<uint8_t>((c & 1) << 7));
            break;
        case FldBit6ReadOnly:
            walk.Take(1, IsBit);
            break;
        case FldLow6:
            // The low digit is a hexadecimal digit, as the read writes it:
            // 'A' to 'F' come back as 10 to 15, not as 1 to 6.
            if (walk.Take(1, IsTwoBits) && walk.Take(1, IsHexDigit))
                rec.set(f, static_cast<uint8_t>(((c & 3) << 4) | HexToByte('0', static_cast<char>(walk.at(at + 1)))));
            joined = n == 0;
            break;
        case FldBits67:
            if (walk.Take(1, IsTwoBits)) rec.merge(f, static_cast<uint8_t>((c & 3) << 6));
            break;
        case FldBit0:
            if (walk.Take(1, IsBit) && ordinaryPlu) rec.merge(f, static_cast<uint8_t>(c & 1));
            break;
        case FldBits12:
            if (!walk.Take(1, selectorForm ? IsSelectorChar : IsTwoBits)) break;
            if (selectorForm)
                rec.set(f, SelectorValue(c));
            else
                rec.merge(f, static_cast<uint8_t>((c & 3) << 1));
            break;
        case FldBits45ReadOnly:
            walk.Take(1, IsTwoBits);
            break;
        case FldRaw:
            if (walk.Take(static_cast<size_t>(n), IsAnyChar))
                for (int i = 0; i < n; ++i) rec.set(f + i, walk.at(at + static_cast<size_t>(i)));
            break;
        case FldDec2:
            if (walk.Take(2 * static_cast<size_t>(n), IsDigit)) {
                for (int i = 0; i < n; ++i) {
                    const size_t p = at + 2 * static_cast<size_t>(i);
                    rec.set(f + i, static_cast<uint8_t>((walk.at(p) - '0') * 10 + (walk.at(p + 1) - '0')));
                }
            }
            break;
        case FldZeros:
            // Nothing of the line goes into these bytes. A read writes their
            // zeros, which are passed over; a line without them at the end of
            // its layout (the PLU delete line, read with the clearing layout)
            // carries nothing further for this record.
            if (walk.ZerosAhead(static_cast<size_t>(n)))
                walk.Skip(static_cast<size_t>(n));
            else if (e[1].code == FldEnd)
                restUnread = true;
            else
                walk.Take(static_cast<size_t>(n), IsZero);
            for (int i = 0; i < n; ++i) rec.set(f + i, 0);
            break;
        case FldBit3:
            if (walk.Take(1, IsBit) && ordinaryPlu) rec.merge(f, static_cast<uint8_t>((c & 1) << 3));
            break;
        default:  // codes without meaning take nothing
            break;
        }
        notes.Note(field, start, walk.pos());
        if (restUnread) break;
    }
    // Behind the last field only blanks may follow: anything else is a field
    // wider than its width, or one the record has no room for.
    if (walk.ok() && !restUnread) walk.StopAtRest();
    out.pos = walk.pos();
    out.result = walk.ok() ? cx.nRecLen : walk.fit();
    if (walk.ok() && record != nullptr) std::memcpy(record, area, sizeof area);
    return out;
}

}  // namespace

int32_t TraduccioPC2BAL(CommandContext& cx, const char* line, size_t lineLength, uint8_t* record) {
    if (cx.pLayout == nullptr || record == nullptr) return 0;
    if (line == nullptr) lineLength = 0;
    const LineChars l{line, lineLength};
    const LineVerdict out = TranslateLine(cx, l, ContentLength(line, lineLength), record);
    if (out.forCommand) cx.nRecord = out.record;
    if (out.result != 0) {
        cx.nSelector = out.selector;
        cx.nPos = out.pos > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(out.pos);
    }
    return out.result;
}

int32_t CheckWriteLine(const CommandContext& cx, const char* line, size_t lineLength) {
    if (line == nullptr) lineLength = 0;
    const LineChars l{line, lineLength};
    return TranslateLine(cx, l, ContentLength(line, lineLength), nullptr).result;
}

int32_t CheckLineFields(const RecordLayout& layout, int32_t file, int32_t recLen, const char* line, size_t lineLength,
                        FieldSpan* spans, size_t spanCount, size_t* field) {
    if (line == nullptr) lineLength = 0;
    const LineChars l{line, lineLength};
    const size_t content = ContentLength(line, lineLength);
    for (size_t i = 0; spans != nullptr && i < spanCount; ++i) spans[i] = FieldSpan{content, content};
    if (field != nullptr) *field = 0;
    if (l.at(0) != 'S' && l.at(0) != 'T') return content == 0 ? kTranslateShortLine : kTranslateBadField;
    // The line's own mode and scale, and any record a read can give.
    auto cx = std::make_unique<CommandContext>();
    cx->pLayout = &layout;
    cx->cMode = l.at(0);
    cx->nScale = readNumber(l, 2, l.count);
    cx->nFirst = 0;
    cx->nLast = 0xFFFF;
    cx->nFile = file;
    cx->nRecLen = recLen;
    const LineVerdict out = TranslateLine(*cx, l, content, nullptr, SpanNotes{spans, spanCount});
    if (field != nullptr) *field = out.result == 0 ? 2 : out.field;
    // A record number no read gives.
    if (out.result == 0) return kTranslateBadField;
    return out.result;
}

bool LineForCommand(const CommandContext& cx, const char* line, size_t lineLength) {
    if (line == nullptr) lineLength = 0;
    const LineChars l{line, lineLength};
    if (static_cast<int32_t>(l.at(0)) != cx.cMode) return false;
    if (readNumber(l, 2, l.count) != cx.nScale) return false;
    const int32_t record = readNumber(l, 5, l.count);
    return record >= cx.nFirst && record <= cx.nLast;
}

int32_t RefusalCode(int32_t translated) {
    switch (translated) {
    case kTranslateOutOfRange: return VANDDLL_E_RANGE;
    case kTranslateShortLine: return VANDDLL_E_SHORT_LINE;
    case kTranslateBadField: return VANDDLL_E_BAD_FIELD;
    default: return 0;
    }
}
