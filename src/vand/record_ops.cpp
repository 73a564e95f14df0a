// SPDX-License-Identifier: MIT
#include "vand/record_ops.h"

#include <cstring>

#include "interface/scale_link_app.h"

namespace {

size_t RangeLines(const RecordCall& c) {
    const int64_t n = c.last >= c.first ? int64_t{c.last} - c.first : int64_t{c.first} - c.last;
    return n < 0 || n > 65535 ? 65536 : static_cast<size_t>(n) + 1;
}

size_t OneLine(const RecordCall&) { return 1; }

// A selector from 90 reads each record and its sub-records 1 to selector - 90.
size_t PluLines(const RecordCall& c) {
    const int32_t subs = c.extra >= 90 && c.extra <= 99 ? c.extra - 89 : c.extra >= 100 ? 256 : 1;
    return RangeLines(c) * static_cast<size_t>(subs);
}

// lotr reads records 0 to first.
size_t LotLines(const RecordCall& c) {
    RecordCall r = c;
    r.last = 0;
    return RangeLines(r);
}

#define VANDDLL_EXPORT(name, ordinal, arguments, names)
#define VANDDLL_TRANSFER(name, ordinal, arguments, names, file, letter, length, layout, records)     \
    RecordOp{#name, letter == 'Q',                                                                  \
             [](CScaleLinkApp& app, const RecordCall& c) -> int32_t {                               \
                 const bool whole = std::strcmp(#records, "Range") == 0;                            \
                 return app.Transfer(file, letter, length, layout, c.mode, c.scale, whole ? c.first : 0, \
                                     whole ? c.last : 0, c.buffer);                                 \
             },                                                                                     \
             std::strcmp(#records, "Range") == 0 ? &RangeLines : &OneLine},

const RecordOp kOps[] = {
#include "interface/export_table.inc"
    RecordOp{"plr", false,
             [](CScaleLinkApp& app, const RecordCall& c) {
                 return app.plr(c.mode, c.scale, c.first, c.last, c.buffer, c.extra);
             },
             &PluLines},
    RecordOp{"lotr", false,
             [](CScaleLinkApp& app, const RecordCall& c) { return app.lotr(c.mode, c.scale, c.first, c.buffer); },
             &LotLines},
    RecordOp{"ivar", false,
             [](CScaleLinkApp& app, const RecordCall& c) {
                 return app.ivar(c.mode, c.scale, c.first, c.last, c.buffer);
             },
             &RangeLines},
    RecordOp{"cfg", false,
             [](CScaleLinkApp& app, const RecordCall& c) { return app.cfg(c.mode, c.scale, c.extra, c.buffer); },
             &OneLine},
    RecordOp{"cfgmr", false,
             [](CScaleLinkApp& app, const RecordCall& c) { return app.cfgmr(c.mode, c.scale, c.extra, c.buffer); },
             &OneLine},
    RecordOp{"cfgmw", true,
             [](CScaleLinkApp& app, const RecordCall& c) { return app.cfgmw(c.mode, c.scale, c.extra, c.buffer); },
             &OneLine},
    RecordOp{"bobr", false,
             [](CScaleLinkApp& app, const RecordCall& c) {
                 return app.bob('P', c.mode, c.scale, c.first, c.last, c.buffer, c.extra);
             },
             &RangeLines},
    RecordOp{"bobw", true,
             [](CScaleLinkApp& app, const RecordCall& c) {
                 return app.bob('Q', c.mode, c.scale, c.first, c.last, c.buffer, c.extra);
             },
             &RangeLines},
    RecordOp{"epromr", false, [](CScaleLinkApp& app, const RecordCall& c) { return app.eprom('P', c.buffer); },
             &OneLine},
    RecordOp{"epromw", true, [](CScaleLinkApp& app, const RecordCall& c) { return app.eprom('Q', c.buffer); },
             &OneLine},
    RecordOp{"FDebug", false,
             [](CScaleLinkApp& app, const RecordCall& c) {
                 return app.Transfer(57, 'P', 31, 57, c.mode, c.scale, 0, 0, c.buffer);
             },
             &OneLine},
};

#undef VANDDLL_TRANSFER
#undef VANDDLL_EXPORT

}  // namespace

const RecordOp* FindRecordOp(const char* name) {
    if (name == nullptr) return nullptr;
    for (const RecordOp& op : kOps) {
        if (std::strcmp(op.name, name) == 0) return &op;
    }
    return nullptr;
}
