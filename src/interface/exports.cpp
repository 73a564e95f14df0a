// SPDX-License-Identifier: MIT
// The 76 exported functions. Each holds the default link's lock for its
// whole duration and forwards to the application object; none lets an
// exception cross into the caller. The plain catalogue transfers are made from
// their rows of the export table; the others are written out below.
#include <cstdint>

#include "vanddll.h"
#include "interface/default_link.h"
#include "interface/export_signature.h"
#include "interface/scale_link_app.h"
#include "trace/monitor_thread.h"

#ifdef _WIN32
// The .def file made from the export table names the exports and their ordinals.
#define VANDDLL_EXPORTED extern "C"
#else
// Keeps the name visible to callers even where the rest of the library is built with hidden
// symbols.
#define VANDDLL_EXPORTED extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Every call to this sits inside a function passed to Guard, so the default handle, which is made
// at its first use, is made under the lock and a throw from its construction becomes a return
// code. Keep new calls inside Guard as well.
CScaleLinkApp& app() { return theApp(); }

// One caller at a time: a second one waits here until the first returns.
// Whatever throws inside the library reaches the caller as a code.
template <typename F>
int Guard(F&& f) {
    // The lock is taken inside the try, so a throw while locking is also turned into a code. The
    // result of f() is computed before hold is destroyed, and a throw releases the lock before the
    // handler runs.
    try {
        plat::LockGuard hold(DefaultLinkLock());
        return f();
    } catch (...) {
        // The cause is dropped here without a trace line. Whatever the call had already sent or
        // written to the caller's buffer before the throw stays as it is.
        return VANDDLL_E_INTERNAL;
    }
}

}  // namespace

// Every line of the table agrees with its declaration in vanddll.h.
#define VANDDLL_EXPORT(name, ordinal, arguments, names)      \
    static_assert(TakesArguments(&::name, arguments), \
                  "the export table's arguments of " #name " differ from vanddll.h");
#include "interface/export_table.inc"
#undef VANDDLL_EXPORT

// The plain catalogue transfers.
#define VANDDLL_EXPORT(name, ordinal, arguments, names)
// In this pass the VANDDLL_EXPORT rows expand to nothing and each VANDDLL_TRANSFER row becomes a
// function. The records column is pasted onto the macro name, so it must read Range or Record0;
// another word there does not compile.
#define VANDDLL_TRANSFER(name, ordinal, arguments, names, file, letter, length, layout, records) \
    VANDDLL_TRANSFER_##records(name, file, letter, length, layout)
// For rows whose caller names the records. TransferBuffer derives the buffer's type from the
// command letter, and the const_cast brings it to the one char* that Transfer takes for both
// directions.
#define VANDDLL_TRANSFER_Range(name, file, letter, length, layout)                                 \
    VANDDLL_EXPORTED int VANDDLL_API name(int mode, int scale, int first, int last,                \
                                          TransferBuffer<letter> buffer) {                         \
        return Guard([&]() -> int {                                                                \
            return app().Transfer(file, letter, length, layout, mode, scale, first, last,          \
                                  const_cast<char*>(buffer));                                      \
        });                                                                                        \
    }
// For rows without record numbers in their signature: first and last are both sent as 0, so the
// command covers record 0 alone.
#define VANDDLL_TRANSFER_Record0(name, file, letter, length, layout)                               \
    VANDDLL_EXPORTED int VANDDLL_API name(int mode, int scale, TransferBuffer<letter> buffer) {    \
        return Guard([&]() -> int {                                                                \
            return app().Transfer(file, letter, length, layout, mode, scale, 0, 0,                 \
                                  const_cast<char*>(buffer));                                      \
        });                                                                                        \
    }
#include "interface/export_table.inc"
#undef VANDDLL_TRANSFER_Record0
#undef VANDDLL_TRANSFER_Range
#undef VANDDLL_TRANSFER
#undef VANDDLL_EXPORT

// The others.
VANDDLL_EXPORTED int VANDDLL_API iniport(int port) {
    return Guard([&]() -> int {
        return app().iniport(port);
    });
}

VANDDLL_EXPORTED int VANDDLL_API closeport(void) {
    return Guard([&]() -> int {
        return app().closeport();
    });
}

// The type chooses only the layout of the answer; file 100 and record length 43 stay the same.
// Type 4 gives layout 3, for example, and a type outside 1 to 5 falls back to layout 11.
VANDDLL_EXPORTED int VANDDLL_API cfg(int mode, int scale, int type, char* buffer) {
    return Guard([&]() -> int {
        return app().cfg(mode, scale, type, buffer);
    });
}

// A selector below 90 sends the whole range as one command. From 90 on, a Direct link reads
// sub-records 0 to selector - 90 of each record: selector 92 with records 5 to 6 makes six
// commands, their texts appended in buffer. Through a gateway it is one command for each record.
VANDDLL_EXPORTED int VANDDLL_API plr(int mode, int scale, int first, int last, char* buffer, int selector) {
    return Guard([&]() -> int {
        return app().plr(mode, scale, first, last, buffer, selector);
    });
}

VANDDLL_EXPORTED int VANDDLL_API lotr(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        (void)last;
        // last is part of the signature only; the operation puts 0 in its place, so no value given
        // there changes the command.
        return app().lotr(mode, scale, first, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API clrmerm(int mode, int scale, int flag) {
    return Guard([&]() -> int {
        return app().clrmerm(mode, scale, flag);
    });
}

VANDDLL_EXPORTED int VANDDLL_API clrcmd(int mode, int scale, int flag) {
    return Guard([&]() -> int {
        return app().clrcmd(mode, scale, flag);
    });
}

// Reads with letter 'P' from file 99, where the type sets both record length and layout: type 2
// gives length 17 and layout 37.
VANDDLL_EXPORTED int VANDDLL_API cfgmr(int mode, int scale, int type, char* buffer) {
    return Guard([&]() -> int {
        return app().cfgmr(mode, scale, type, buffer);
    });
}

// Not a mirror of cfgmr: type 0 is written with record length 42 but read with 26, and the write
// names records 0 to 1 where the read names record 0 alone.
VANDDLL_EXPORTED int VANDDLL_API cfgmw(int mode, int scale, int type, const char* buffer) {
    return Guard([&]() -> int {
        return app().cfgmw(mode, scale, type, const_cast<char*>(buffer));
    });
}

// A last above 3 is cut to 3, so a request for records 0 to 10 asks for 0 to 3.
VANDDLL_EXPORTED int VANDDLL_API ivar(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().ivar(mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API clrvnx(int mode, int scale) {
    return Guard([&]() -> int {
        return app().clrvnx(mode, scale);
    });
}

// The type picks the file, which also serves as the layout: 1 is 53, 2 is 55, 3 is 56, and any
// other value is 54. bobw uses the same choice and differs in the letter.
VANDDLL_EXPORTED int VANDDLL_API bobr(int mode, int scale, int first, int last, char* buffer, int type) {
    return Guard([&]() -> int {
        return app().bob('P', mode, scale, first, last, buffer, type);
    });
}

VANDDLL_EXPORTED int VANDDLL_API bobw(int mode, int scale, int first, int last, const char* buffer, int type) {
    return Guard([&]() -> int {
        return app().bob('Q', mode, scale, first, last, const_cast<char*>(buffer), type);
    });
}

VANDDLL_EXPORTED int VANDDLL_API bloq(int mode, int scale) {
    return Guard([&]() -> int {
        return app().bloq(mode, scale);
    });
}

// With the link open, a value outside 0 to 255 is refused before anything is sent, because it
// travels in one byte and 256 would arrive as 0.
VANDDLL_EXPORTED int VANDDLL_API clrgt(int mode, int scale, int value) {
    return Guard([&]() -> int {
        return app().clrgt(mode, scale, value);
    });
}

VANDDLL_EXPORTED int VANDDLL_API openport(int port, int baud, int parity, int dataBits, int stopBits, int option, int deviceType) {
    return Guard([&]() -> int {
        return app().openport(port, baud, parity, dataBits, stopBits, option, deviceType);
    });
}

// The survey's reads all run under this one lock, so other callers wait until it ends. A closed
// link is reported first, then a null buffer, then a gateway reached over a socket.
VANDDLL_EXPORTED int VANDDLL_API ltest(char* buffer) {
    return Guard([&]() -> int {
        return app().ltest(buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API delplu(int mode, int scale, int first, int last, int selector) {
    return Guard([&]() -> int {
        return app().delplu(mode, scale, first, last, selector);
    });
}

// Goes to SetDebug and not to the application object, but still takes the lock, so the trace
// settings do not change in the middle of another exported call.
VANDDLL_EXPORTED int VANDDLL_API setdebug(int trace, int info, int data, int errors) {
    return Guard([&]() -> int {
        return SetDebug(trace, info, data, errors);
    });
}

// Takes no mode or scale: eprom fixes them at 'T' and 0 and works on record 0, for epromw too.
VANDDLL_EXPORTED int VANDDLL_API epromr(char* buffer) {
    return Guard([&]() -> int {
        return app().eprom('P', buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API epromw(const char* buffer) {
    return Guard([&]() -> int {
        return app().eprom('Q', const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API ifack(void) {
    return Guard([&]() -> int {
        return app().ifack();
    });
}

// A null or empty path means "logor.bmp". The picture is collected in full before the file is
// written, so a read that fails halfway leaves no partial bitmap.
VANDDLL_EXPORTED int VANDDLL_API logor(int mode, int scale, const char* path) {
    return Guard([&]() -> int {
        return app().logor(mode, scale, path);
    });
}

// Unlike logor there is no default name: a null or empty path gives VANDDLL_E_BITMAP. The bitmap
// is checked as a whole before its first row is sent.
VANDDLL_EXPORTED int VANDDLL_API logow(int mode, int scale, const char* path) {
    return Guard([&]() -> int {
        return app().logow(mode, scale, path);
    });
}

VANDDLL_EXPORTED int VANDDLL_API formr(int mode, int scale, const char* path) {
    return Guard([&]() -> int {
        return app().formr(mode, scale, path);
    });
}

VANDDLL_EXPORTED int VANDDLL_API formw(int mode, int scale, const char* path) {
    return Guard([&]() -> int {
        return app().formw(mode, scale, path);
    });
}

// With the link open, the text must be exactly six decimal digits and a closing zero; "12345" and
// "1234567" both give VANDDLL_E_PASSWORD and nothing is sent.
VANDDLL_EXPORTED int VANDDLL_API pass(int mode, int scale, const char* buffer) {
    return Guard([&]() -> int {
        return app().pass(mode, scale, const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API labelw(int mode, int scale, int label, const char* path) {
    return Guard([&]() -> int {
        return app().labelw(mode, scale, label, path);
    });
}

// Erasing is itself a write to file 47: a zeroed record with the label number in its third byte,
// sent with the erase flag set.
VANDDLL_EXPORTED int VANDDLL_API label_er(int mode, int scale, int label) {
    return Guard([&]() -> int {
        return app().label_er(mode, scale, label);
    });
}

VANDDLL_EXPORTED int VANDDLL_API labelr(int mode, int scale, int label, const char* path) {
    return Guard([&]() -> int {
        return app().labelr(mode, scale, label, path);
    });
}

VANDDLL_EXPORTED int VANDDLL_API opensocket(const char* address, int localPort, int remotePort) {
    return Guard([&]() -> int {
        return app().opensocket(address, localPort, remotePort);
    });
}

VANDDLL_EXPORTED int VANDDLL_API closesockets(void) {
    return Guard([&]() -> int {
        return app().closesockets();
    });
}

VANDDLL_EXPORTED int VANDDLL_API settimeouts(int timeout, int retries, int numM) {
    return Guard([&]() -> int {
        return app().settimeouts(timeout, retries, numM);
    });
}

VANDDLL_EXPORTED int VANDDLL_API setparams(const int* values) {
    return Guard([&]() -> int {
        // The cast relies on int being 32 bits wide. No count is passed, so the caller's array
        // must hold as many values as setparams reads.
        return app().setparams(reinterpret_cast<const int32_t*>(values));
    });
}

VANDDLL_EXPORTED int VANDDLL_API FDebug(int mode, int scale, int unused1, int unused2, char* buffer) {
    return Guard([&]() -> int {
        (void)unused1; (void)unused2;
        // The same form as a Record0 transfer, written out by hand because its signature has two
        // extra parameters that are not used.
        return app().Transfer(57, 'P', 31, 57, mode, scale, 0, 0, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API Clau(int unused) {
    return Guard([&]() -> int {
        return app().Clau(unused);
    });
}

// All three buffers are required: one null among them gives VANDDLL_E_NULL_ARGUMENT before
// anything is sent. A deviceType of 0 in the settings then selects the gateway form of the
// analysis.
VANDDLL_EXPORTED int VANDDLL_API analin(char* sEntries, char* scaleKinds, char* scaleInfo) {
    return Guard([&]() -> int {
        return app().analin(sEntries, scaleKinds, scaleInfo);
    });
}
