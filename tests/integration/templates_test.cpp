// SPDX-License-Identifier: MIT
// The built-in clearing templates as the simulated scale receives them: the
// records of every request in its frame log.
#include <climits>
#include <functional>

#include "session.h"
#include "written_records.h"

namespace {

using vandsim::FaultKind;
using vandsim::FaultRule;

using Records = std::vector<WrittenRecord>;

// The address is 0x85 for scale 5 in mode S and 0x05 in mode T. 'Q' is 0x51, the command byte seen
// in write frames.
WrittenRecord Written(uint8_t address, uint8_t file, unsigned record, uint8_t selector, std::vector<uint8_t> data) {
    WrittenRecord r;
    r.address = address;
    r.letter = 'Q';
    r.file = file;
    r.record = record;
    r.selector = selector;
    r.data = std::move(data);
    return r;
}

// The 32 list records, each data byte 0 but byte 20 of the request.
Records ListRecords(uint8_t file, uint8_t last) {
    Records out;
    for (unsigned n = 0; n < 32; ++n) {
        std::vector<uint8_t> data(14, 0);
        // Counted from the address byte, the data of a request starts at byte 7, so byte 20 is
        // index 13, the last of the 14.
        data[20 - 7] = last;
        out.push_back(Written(0x85, file, n, 0, data));
    }
    return out;
}

// A deletion is a write of 32 zero bytes. All selectors of one record come before the next record,
// and the order matters because the lists are compared element by element. With first above last
// the list is empty.
Records Deleted(unsigned first, unsigned last, std::vector<uint8_t> selectors) {
    Records out;
    for (unsigned n = first; n <= last; ++n)
        for (uint8_t s : selectors) out.push_back(Written(0x85, 1, n, s, std::vector<uint8_t>(32, 0)));
    return out;
}

// Requests repeated after a refusal count once.
Records Collapsed(const Records& in) {
    Records out;
    for (const WrittenRecord& r : in)
        if (out.empty() || !(out.back() == r)) out.push_back(r);
    return out;
}

struct TemplateCase {
    const char* name;
    std::function<int()> call;
    uint32_t refuseFrom;  // the simulator refuses this request and every later one (0: none)
    int expected;
    Records records;
};

// Requests are counted from 1, so 0 is free to mean that no request is refused.
const uint32_t kNone = 0;

// Selectors 90 and 92 stand for groups: 90 deletes sub-record 0, 92 deletes 0, 1 and 2, while 3
// deletes just that one. The rows that expect VANDDLL_E_RANGE have no records because the
// arguments are checked before anything is sent: for 65535 to 65536 not even the first record,
// which would fit in two bytes, goes out.
std::vector<TemplateCase> Cases() {
    // Records count from 0, so refusing from request 8 on stops the call at record 7. Its repeated
    // sends collapse into one, which leaves the eight records 0 to 7 and nothing after them.
    Records refusedAt7 = ListRecords(48, 0x99);
    refusedAt7.resize(8);
    return {
        {"clrvnx_mode_t_scale_5", [] { return clrvnx('t', 5); }, kNone, 0,
         {Written(0x05, 30, 0, 0, std::vector<uint8_t>(39, 0))}},
        {"clrmerm_flag_1", [] { return clrmerm('S', 5, 1); }, kNone, 0, ListRecords(48, 0x99)},
        {"clrcmd_mode_s_flag_0", [] { return clrcmd('s', 5, 0); }, kNone, 0, ListRecords(46, 0x00)},
        {"clrmerm_refused_at_record_7", [] { return clrmerm('S', 5, 1); }, 8, VANDDLL_E_NACK, refusedAt7},
        {"delplu_10_to_12_selector_0", [] { return delplu('S', 5, 10, 12, 0); }, kNone, 0, Deleted(10, 12, {0})},
        {"delplu_selector_3", [] { return delplu('S', 5, 10, 10, 3); }, kNone, 0, Deleted(10, 10, {3})},
        {"delplu_selector_92", [] { return delplu('S', 5, 10, 10, 92); }, kNone, 0, Deleted(10, 10, {0, 1, 2})},
        {"delplu_selector_90", [] { return delplu('S', 5, 7, 8, 90); }, kNone, 0, Deleted(7, 8, {0})},
        {"delplu_first_above_last", [] { return delplu('S', 5, 12, 10, 0); }, kNone, 0, {}},
        {"clrvnx_scale_123", [] { return clrvnx('S', 123); }, kNone, VANDDLL_E_RANGE, {}},
        {"clrmerm_scale_100", [] { return clrmerm('S', 100, 0); }, kNone, VANDDLL_E_RANGE, {}},
        {"clrcmd_scale_negative", [] { return clrcmd('S', -5, 0); }, kNone, VANDDLL_E_RANGE, {}},
        {"delplu_scale_123", [] { return delplu('S', 123, 10, 12, 0); }, kNone, VANDDLL_E_RANGE, {}},
        // The line names a sub-record by one digit: these would delete the record itself.
        {"delplu_selector_15", [] { return delplu('S', 5, 10, 10, 15); }, kNone, VANDDLL_E_RANGE, {}},
        {"delplu_selector_100", [] { return delplu('S', 5, 10, 10, 100); }, kNone, VANDDLL_E_RANGE, {}},
        {"delplu_selector_negative", [] { return delplu('S', 5, 10, 10, -1); }, kNone, VANDDLL_E_RANGE, {}},
        {"delplu_record_beyond_two_bytes", [] { return delplu('S', 5, 65535, 65536, 0); }, kNone, VANDDLL_E_RANGE,
         {}},
    };
}

// Found by gtest through the argument type; a failure then shows the name of the case in place of
// the raw bytes of the struct.
void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.name; }

class Template : public Session, public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(Template, SendsItsRecords) {
    const TemplateCase& c = GetParam();
    ASSERT_TRUE(engine.putRecord(5, 1, 10, ApplesRecord()));
    OpenSerial();
    // The rule has to be left out for kNone: a range from 0 to UINT32_MAX would refuse every
    // request.
    if (c.refuseFrom != kNone) {
        FaultRule rule;
        rule.kind = FaultKind::Nack;
        rule.trigger = FaultRule::Trigger::Range;
        rule.first = c.refuseFrom;
        // Open-ended so that the retries are refused as well and the call ends with
        // VANDDLL_E_NACK.
        rule.last = UINT32_MAX;
        engine.addFault(rule);
    }
    EXPECT_EQ(c.call(), c.expected);
    // Checked for failing calls too, where the list shows how far the call got before it gave up.
    EXPECT_EQ(Collapsed(RequestsOf(server.frameLog())), c.records);
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Templates, Template, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TemplateCase>& i) { return std::string(i.param.name); });

TEST_F(Session, DeletedPluReadsAsEmpty) {
    ASSERT_TRUE(engine.putRecord(5, 1, 10, ApplesRecord()));
    // The last argument is the sub-record: the same PLU is stored under 0, the default, and under
    // 1.
    ASSERT_TRUE(engine.putRecord(5, 1, 10, ApplesRecord(), 1));
    OpenUdp();
    // Selector 91 covers sub-records 0 and 1, so both must read as zeros afterwards.
    ASSERT_EQ(delplu('S', 5, 10, 10, 91), 0);
    EXPECT_EQ(engine.record(5, 1, 10), vandsim::Bytes(32, 0));
    EXPECT_EQ(engine.record(5, 1, 10, 1), vandsim::Bytes(32, 0));
    // To the caller a deleted PLU looks the same as one never written: the read succeeds and gives
    // the line of zeros.
    ASSERT_EQ(plr('S', 5, 10, 10, buffer.data(), 0), 0);
    EXPECT_EQ(Lines(buffer.data()), std::vector<std::string>{EmptyPluLine(10)});
}

}  // namespace
