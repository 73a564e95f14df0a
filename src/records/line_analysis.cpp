// SPDX-License-Identifier: MIT
#include "records/line_analysis.h"

#include <cstdio>
#include <cstring>

#include "records/scale_info.h"
#include "trace/trace.h"

namespace {

enum class Kind : char { NoAnswer = '0', S = 'S', M = 'M' };

Kind KindOf(const ConfigurationLine& scale) { return scale.ScaleKind() >= kMasterKind ? Kind::M : Kind::S; }

// The S entry a scale kind names, or -1.
int SEntryOf(int kind) {
    const int d = kind - kMasterKind;
    return d >= 0 && d < kSEntries ? d : -1;
}

// One table of kinds by address; an address outside it reads as not polled.
template <int N>
struct KindTable {
    Kind kinds[N];
    KindTable() {
        for (Kind& k : kinds) k = Kind::NoAnswer;
    }
    void Set(int32_t at, Kind k) {
        if (at >= 0 && at < N) kinds[at] = k;
    }
    char At(int32_t at) const { return at >= 0 && at < N ? static_cast<char>(kinds[at]) : '0'; }
};

// The ten S-entry lines: entry d on line line[d], or unknown where that is -1.
void WriteSEntries(char* out, const int* line) {
    char* p = out;
    for (int d = 0; d < kSEntries; ++d) {
        if (line[d] >= 0)
            p += std::sprintf(p, "S%d>L%dp5\r\n", d, line[d]);
        else
            p += std::sprintf(p, "S%d>L?p?\r\n", d);
    }
}

// Where the three reads of one scale go.
struct ScaleReads {
    ConfigurationLine scale;  // type 4
    ConfigurationLine names;  // type 0
    ConfigurationLine setup;  // type 2
};

}  // namespace

int32_t LineTest(SurveyLink& link, char* out) {
    // Entry i stands for address i + 1.
    KindTable<kMaxSurveyAddresses> table;
    ConfigurationLine line;
    int32_t limit = kMaxSurveyAddresses;
    for (int32_t s = 1; s < limit; ++s) {
        if (line.Read(link, s, kScaleConfigurationType) != 0) continue;
        // A count read from the reply may reach 99 (or more, from hexadecimal
        // letters); the table ends at 32 addresses.
        limit = line.ScaleCount() + 1;
        if (limit > kMaxSurveyAddresses) limit = kMaxSurveyAddresses;
        table.Set(s - 1, KindOf(line));
    }
    int32_t n = 0;
    for (; n < limit; ++n) out[n] = table.At(n);
    out[n] = '\0';
    return 0;
}

int32_t AnalinDirect(SurveyLink& link, int32_t numM, int32_t deviceType, char* sEntries, char* kinds,
                     char* info) {
    TraceLine(TraceLevel::Io, TraceKind::InfoReceive, "Analin", "Entrem Analin");
    // Addresses 0 to 33: with deviceType 2 the string runs one past the last
    // address polled.
    KindTable<kMaxSurveyAddresses + 2> table;
    int sEntryLine[kSEntries];
    for (int& l : sEntryLine) l = -1;
    int32_t n = numM == 0 ? kMaxSurveyAddresses : numM;
    if (n > kMaxSurveyAddresses) n = kMaxSurveyAddresses;
    int32_t last = 0;
    char* end = info;
    *end = '\0';

    ScaleReads reads;
    for (int32_t s = 1; s <= n; ++s) {
        if (reads.scale.Read(link, s, kScaleConfigurationType) != 0) continue;
        last = s;
        if (deviceType != 2) n = reads.scale.ScaleCount();
        if (n > kMaxSurveyAddresses) n = kMaxSurveyAddresses;
        const int entry = SEntryOf(reads.scale.ScaleKind());
        if (entry >= 0) sEntryLine[entry] = 0;
        table.Set(s, KindOf(reads.scale));
        if (reads.names.Read(link, s, kNameConfigurationType) != 0) continue;
        // A failed read leaves zeros, not the previous scale's fields.
        (void)reads.setup.Read(link, s, kSetupConfigurationType);
        end = AppendScaleInfo(end, s, reads.names, reads.setup, reads.scale);
    }

    WriteSEntries(sEntries, sEntryLine);
    if (deviceType == 2) n = last + 1;
    int32_t k = 0;
    for (; k <= n; ++k) kinds[k] = table.At(k);
    kinds[k] = '\0';
    TraceLine(TraceLevel::Io, TraceKind::InfoReceive, "Analin", "Sortim Analin");
    return 0;
}

int32_t AnalinGateway(SurveyLink& link, char* sEntries, char* kinds, char* info) {
    char text[kLineLayoutTextSize] = {};
    const int32_t asked = link.RequestLineLayout(text);
    if (asked != 0) return asked;
    const LineLayout layout = ParseLineLayout(text);

    // The scale numbers of the four lines: nine per line, and the fourth line
    // from 29, where SetLin's fourth range starts, so that every number
    // reported is one whose commands the box takes to that same line (a 28
    // would go to the third line).
    static const int32_t kFirstNumber[kGatewayLines] = {1, 10, 19, 29};
    static const int32_t kSelector[kGatewayLines] = {1, 11, 21, 31};

    KindTable<kMaxGatewayKindNumber + 1> table;
    // Emptied, unlike what a plain append would leave: lines of an earlier
    // survey, or whatever the caller's buffer held, are not this survey's.
    char* end = info;
    *end = '\0';
    int32_t result = 0;
    ScaleReads reads;
    for (int line = 0; line < kGatewayLines; ++line) {
        result = link.SelectLine(kSelector[line]);
        // Without the line selected the reads would reach another line's
        // scales under this line's numbers.
        if (result != 0) continue;
        for (int32_t k = 1; k <= 9; ++k) {
            if (!layout.lists[line][k]) continue;
            result = reads.scale.Read(link, k, kScaleConfigurationType);
            if (result != 0) continue;
            const int32_t number = kFirstNumber[line] + k - 1;
            table.Set(number, KindOf(reads.scale));
            result = reads.names.Read(link, k, kNameConfigurationType);
            if (result != 0) continue;
            result = reads.setup.Read(link, k, kSetupConfigurationType);
            if (result != 0) continue;
            end = AppendScaleInfo(end, number, reads.names, reads.setup, reads.scale);
        }
    }

    WriteSEntries(sEntries, layout.sEntryLine);
    kinds[0] = '0';
    for (int32_t number = 1; number <= kMaxGatewayKindNumber; ++number) kinds[number] = table.At(number);
    kinds[kMaxGatewayKindNumber + 1] = '\0';
    return result;
}
