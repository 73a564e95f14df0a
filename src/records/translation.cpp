// SPDX-License-Identifier: MIT
#include "records/translation.h"

#include <climits>
#include <cstring>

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

int32_t TraduccioPC2BAL(CommandContext& cx, const char* line, size_t lineLength, uint8_t* record) {
    const RecordLayout* layout = cx.pLayout;
    if (layout == nullptr || record == nullptr) return 0;
    if (line == nullptr) lineLength = 0;
    const LineChars l{line, lineLength};

    if (static_cast<int32_t>(l.at(0)) != cx.cMode) return 0;
    if (readNumber(l, 2, lineLength) != cx.nScale) return 0;
    const int32_t recordNumber = readNumber(l, 5, lineLength);
    cx.nRecord = recordNumber;
    if (recordNumber < cx.nFirst || recordNumber > cx.nLast) return 0;

    const bool plu = cx.nFile == 1;
    // The selector comes as a read writes it, one character: a digit, or from
    // 'A' on a letter for 10 and up (so a line read back writes its own
    // sub-record, not the PLU itself); a caller may give it in decimal.
    if (plu && l.at(12) == '9') {
        const unsigned char sel = l.at(14);
        cx.nSelector = sel >= 'A' ? sel - 55 : readNumber(l, 14, lineLength);
    } else {
        cx.nSelector = 0;
    }
    // The selector travels in one byte; a larger one would reach another
    // sub-record.
    if (cx.nSelector < 0 || cx.nSelector > 0xFF) return kTranslateOutOfRange;

    // Every command starts from a clean record: bytes the layout leaves alone
    // must not carry another command's data to the scale.
    int clearEnd = cx.nRecLen > kRecordAreaBytes ? cx.nRecLen : kRecordAreaBytes;
    if (clearEnd > kOrderBufferSize) clearEnd = kOrderBufferSize;
    std::memset(record + 4, 0, static_cast<size_t>(clearEnd - 4));

    record[4] = static_cast<uint8_t>(recordNumber & 0xFF);
    record[5] = static_cast<uint8_t>((recordNumber >> 8) & 0xFF);

    const RecordArea rec{record};
    const bool selectorForm = plu && cx.nSelector != 0;
    size_t pos = static_cast<size_t>(layout->recordWidth) + 5;
    size_t reach = 0;  // one past the last character a field took
    bool joined = false;
    for (const LayoutEntry* e = layout->entries; e->code != FldEnd; ++e) {
        if (!joined) ++pos;
        joined = false;
        pos += e->zeros;
        const size_t start = pos;
        const int f = e->offset - 2;
        const int n = e->length;
        const unsigned char c = l.at(pos);
        switch (e->code) {
        case FldHex:
            for (int i = 0; i < n; ++i, pos += 2)
                rec.set(f + i, HexToByte(static_cast<char>(l.at(pos)), static_cast<char>(l.at(pos + 1))));
            break;
        case FldText: {
            char text[256];
            for (int i = 0; i < n; ++i) text[i] = static_cast<char>(l.at(pos + i));
            AnsiFieldToOem(text, reinterpret_cast<uint8_t*>(text), n);
            for (int i = 0; i < n; ++i) rec.set(f + i, static_cast<uint8_t>(text[i]));
            pos += n;
            break;
        }
        case FldBit7First:
            if (!(plu && (c & 0x0F) == 9)) rec.set(f, static_cast<uint8_t>((c & 1) << 7));
            ++pos;
            break;
        case FldLow3:
            rec.set(f, static_cast<uint8_t>(c & 7));
            break;
        case FldBits45:
            if (selectorForm)
                rec.set(f, 0);
            else
                rec.merge(f, static_cast<uint8_t>((c & 3) << 4));
            ++pos;
            break;
        case FldBit7:
            rec.merge(f, static_cast<uint8_t>((c & 1) << 7));  // bit 0 of c - '0'; '0' is even
            ++pos;
            break;
        case FldLow6:
            // The low digit is read out as a hexadecimal digit: 'A' to 'F'
            // must come back as 10 to 15, not as 1 to 6.
            rec.set(f, static_cast<uint8_t>(((c & 3) << 4) | HexToByte('0', static_cast<char>(l.at(pos + 1)))));
            pos += 2;
            joined = n == 0;
            break;
        case FldBits67:
            rec.merge(f, static_cast<uint8_t>((c & 3) << 6));
            ++pos;
            break;
        case FldBit0:
            if (!selectorForm && plu) rec.merge(f, static_cast<uint8_t>(c & 1));
            ++pos;
            break;
        case FldBits12:
            if (selectorForm)
                rec.set(f, static_cast<uint8_t>(c >= 'A' ? c - 55 : c - '0'));
            else
                rec.merge(f, static_cast<uint8_t>((c & 3) << 1));
            ++pos;
            break;
        case FldRaw:
            for (int i = 0; i < n; ++i) rec.set(f + i, l.at(pos + i));
            pos += n;
            break;
        case FldDec2:
            for (int i = 0; i < n; ++i, pos += 2)
                rec.set(f + i, static_cast<uint8_t>(readNumber(l, pos, pos + 2)));
            break;
        case FldZeros:
            for (int i = 0; i < n; ++i) rec.set(f + i, 0);
            break;
        case FldBit3:
            if (plu && !selectorForm) {
                rec.merge(f, static_cast<uint8_t>((c & 1) << 3));
                ++pos;
            }
            break;
        default:  // read-only codes and codes without meaning take nothing
            break;
        }
        if (pos > start) {
            reach = pos;
        } else if (e->code == FldLow3) {
            reach = start + 1;  // read where the next field starts
        }
    }
    cx.nPos = pos > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(pos);
    // A line that ends before the fields it must carry would send zeros for
    // them (a price of 0): it is not a record to send.
    if (reach > ContentLength(line, lineLength)) return kTranslateShortLine;
    return cx.nRecLen;
}
