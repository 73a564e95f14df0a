// SPDX-License-Identifier: MIT
#include "vand/record_ops.h"

#include <cstring>

#include "interface/scale_link_app.h"

namespace {

// The included table lists its entries through these two macros. This one expands to nothing, so
// plain exports leave no trace in kOps.
#define VANDDLL_EXPORT(name, ordinal, arguments, names)
// Turns a table entry into an operation; the letter 'Q' marks it as a write. The entry's file,
// letter, length and layout are pasted into the lambdas, which need no captures. The records word
// is compared as text: only "Range" passes the caller's first and last on, anything else sends 0
// for both.
#define VANDDLL_TRANSFER(name, ordinal, arguments, names, file, letter, length, layout, records)     \
    RecordOp{#name, letter == 'Q',                                                                  \
             [](CScaleLinkApp& app, const RecordCall& c) -> int32_t {                               \
                 const bool whole = std::strcmp(#records, "Range") == 0;                            \
                 return app.Transfer(file, letter, length, layout, c.mode, c.scale, whole ? c.first : 0, \
                                     whole ? c.last : 0, c.buffer);                                 \
             },                                                                                     \
             [](int32_t) { return OperationShape{file, length, layout}; }},

// Entries from the table come first, then those whose call or shape does not fit the macro. Names
// should be unique, as the search stops at the first match. Each shape gives file, record length
// and layout in that order, and must agree with what the call transfers, since lines are split and
// joined by it.
const RecordOp kOps[] = {
#include "interface/export_table.inc"
    RecordOp{"plr", false,
             [](CScaleLinkApp& app, const RecordCall& c) {
                 // Extra reaches the call but not the shape, which is the same for every value.
                 return app.plr(c.mode, c.scale, c.first, c.last, c.buffer, c.extra);
             },
             [](int32_t) { return OperationShape{1, 39, 1}; }},
    RecordOp{"lotr", false,
             [](CScaleLinkApp& app, const RecordCall& c) { return app.lotr(c.mode, c.scale, c.first, c.buffer); },
             [](int32_t) { return OperationShape{40, 43, 40}; }},
    RecordOp{"ivar", false,
             [](CScaleLinkApp& app, const RecordCall& c) {
                 return app.ivar(c.mode, c.scale, c.first, c.last, c.buffer);
             },
             [](int32_t) { return OperationShape{33, 9, 33}; }},
    RecordOp{"cfg", false,
             [](CScaleLinkApp& app, const RecordCall& c) { return app.cfg(c.mode, c.scale, c.extra, c.buffer); },
             ConfigurationShape},
    RecordOp{"cfgmr", false,
             [](CScaleLinkApp& app, const RecordCall& c) { return app.cfgmr(c.mode, c.scale, c.extra, c.buffer); },
             [](int32_t type) { return ConfigurationMemoryShape(type, false); }},
    RecordOp{"cfgmw", true,
             [](CScaleLinkApp& app, const RecordCall& c) { return app.cfgmw(c.mode, c.scale, c.extra, c.buffer); },
             [](int32_t type) { return ConfigurationMemoryShape(type, true); }},
    RecordOp{"bobr", false,
             [](CScaleLinkApp& app, const RecordCall& c) {
                 // Reading and writing share one method and one shape function; the letter 'P' or
                 // 'Q' alone tells them apart.
                 return app.bob('P', c.mode, c.scale, c.first, c.last, c.buffer, c.extra);
             },
             BobShape},
    RecordOp{"bobw", true,
             [](CScaleLinkApp& app, const RecordCall& c) {
                 return app.bob('Q', c.mode, c.scale, c.first, c.last, c.buffer, c.extra);
             },
             BobShape},
    RecordOp{"epromr", false, [](CScaleLinkApp& app, const RecordCall& c) { return app.eprom('P', c.buffer); },
             [](int32_t) { return OperationShape{63, 43, 63}; }},
    RecordOp{"epromw", true, [](CScaleLinkApp& app, const RecordCall& c) { return app.eprom('Q', c.buffer); },
             [](int32_t) { return OperationShape{63, 43, 63}; }},
    RecordOp{"FDebug", false,
             [](CScaleLinkApp& app, const RecordCall& c) {
                 // Passes 0 for first and last, so a range given by the caller has no effect.
                 return app.Transfer(57, 'P', 31, 57, c.mode, c.scale, 0, 0, c.buffer);
             },
             [](int32_t) { return OperationShape{57, 31, 57}; }},
};

#undef VANDDLL_TRANSFER
#undef VANDDLL_EXPORT

}  // namespace

// The comparison is exact, including case. The result points into the static table, so it stays
// valid and is not to be freed; null means no such operation.
const RecordOp* FindRecordOp(const char* name) {
    if (name == nullptr) return nullptr;
    for (const RecordOp& op : kOps) {
        if (std::strcmp(op.name, name) == 0) return &op;
    }
    return nullptr;
}
