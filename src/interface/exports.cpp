// The 76 exported functions. Each forwards to the application object; none
// lets an exception cross into the caller.
#include "vanddll.h"

#include <cstdint>

#include "vanddll.h"
#include "interface/scale_link_app.h"
#include "trace/monitor_thread.h"

#ifdef _WIN32
// The .def file names the exports and their ordinals.
#define VANDDLL_EXPORTED extern "C"
#else
#define VANDDLL_EXPORTED extern "C" __attribute__((visibility("default")))
#endif

namespace {

CScaleLinkApp& app() { return theApp(); }

// Whatever throws inside the library reaches the caller as a code.
template <typename F>
int Guard(F&& f) {
    try {
        return f();
    } catch (...) {
        return VANDDLL_E_INTERNAL;
    }
}

}  // namespace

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

VANDDLL_EXPORTED int VANDDLL_API cfg(int mode, int scale, int type, char* buffer) {
    return Guard([&]() -> int {
        return app().cfg(mode, scale, type, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API car(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(0, 'P', 31, 0, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API caw(int mode, int scale, int first, int last, const char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(0, 'Q', 31, 0, mode, scale, first, last, const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API famr(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(2, 'P', 33, 2, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API famw(int mode, int scale, int first, int last, const char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(2, 'Q', 33, 2, mode, scale, first, last, const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API pldr(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(4, 'P', 9, 4, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API pldw(int mode, int scale, int first, int last, const char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(4, 'Q', 9, 4, mode, scale, first, last, const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API acvnr(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(7, 'P', 43, 7, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API acplr(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(8, 'P', 23, 8, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API cdir(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(9, 'P', 18, 9, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API chor(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(10, 'P', 18, 10, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API relr(int mode, int scale, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(20,'P',16,20, mode, scale, 0, 0, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API relw(int mode, int scale, const char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(20,'Q',16,20, mode, scale, 0, 0, const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API plr(int mode, int scale, int first, int last, char* buffer, int selector) {
    return Guard([&]() -> int {
        return app().plr(mode, scale, first, last, buffer, selector);
    });
}

VANDDLL_EXPORTED int VANDDLL_API plw(int mode, int scale, int first, int last, const char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(1, 'Q', 39, 1, mode, scale, first, last, const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API cbr(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(28, 'P', 31, 28, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API cbw(int mode, int scale, int first, int last, const char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(28, 'Q', 31, 28, mode, scale, first, last, const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API totvnxr(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(30, 'P', 46, 30, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API opvnxr(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(31, 'P', 25, 31, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API fimr(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(34, 'P', 31, 34, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API fimw(int mode, int scale, int first, int last, const char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(34, 'Q', 31, 34, mode, scale, first, last, const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API vnr(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(35, 'P', 31, 35, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API vnw(int mode, int scale, int first, int last, const char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(35, 'Q', 31, 35, mode, scale, first, last, const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API lotr(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        (void)last;
        return app().lotr(mode, scale, first, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API lotw(int mode, int scale, int first, int last, const char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(40, 'Q', 43, 40, mode, scale, first, last, const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API prplr(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(50, 'P', 43, 50, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API prplw(int mode, int scale, int first, int last, const char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(50, 'Q', 43, 50, mode, scale, first, last, const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API mermr(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(48, 'P', 21, 48, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API clrmerm(int mode, int scale, int flag) {
    return Guard([&]() -> int {
        (void)mode; (void)scale; (void)flag;
        return app().NotBuilt("clrmerm");
    });
}

VANDDLL_EXPORTED int VANDDLL_API cmdr(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(46, 'P', 21, 46, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API clrcmd(int mode, int scale, int flag) {
    return Guard([&]() -> int {
        (void)mode; (void)scale; (void)flag;
        return app().NotBuilt("clrcmd");
    });
}

VANDDLL_EXPORTED int VANDDLL_API cfgmr(int mode, int scale, int type, char* buffer) {
    return Guard([&]() -> int {
        return app().cfgmr(mode, scale, type, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API cfgmw(int mode, int scale, int type, const char* buffer) {
    return Guard([&]() -> int {
        return app().cfgmw(mode, scale, type, const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API ivar(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().ivar(mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API ivaw(int mode, int scale, int first, int last, const char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(33, 'Q', 9, 33, mode, scale, first, last, const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API clrvnx(int mode, int scale) {
    return Guard([&]() -> int {
        (void)mode; (void)scale;
        return app().NotBuilt("clrvnx");
    });
}

VANDDLL_EXPORTED int VANDDLL_API tcadr(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(36, 'P', 31, 36, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API tcadw(int mode, int scale, int first, int last, const char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(36, 'Q', 31, 36, mode, scale, first, last, const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API tlotr(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(51, 'P', 43, 51, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API tlotw(int mode, int scale, int first, int last, const char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(51, 'Q', 43, 51, mode, scale, first, last, const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API cor(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(52, 'P', 43, 52, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API cow(int mode, int scale, int first, int last, const char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(52, 'Q', 43, 52, mode, scale, first, last, const_cast<char*>(buffer));
    });
}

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

VANDDLL_EXPORTED int VANDDLL_API ltest(char* buffer) {
    return Guard([&]() -> int {
        (void)buffer;
        return app().NotBuilt("ltest");
    });
}

VANDDLL_EXPORTED int VANDDLL_API delplu(int mode, int scale, int first, int last, int selector) {
    return Guard([&]() -> int {
        (void)mode; (void)scale; (void)first; (void)last; (void)selector;
        return app().NotBuilt("delplu");
    });
}

VANDDLL_EXPORTED int VANDDLL_API setdebug(int trace, int info, int data, int errors) {
    return Guard([&]() -> int {
        return SetDebug(trace, info, data, errors);
    });
}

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

VANDDLL_EXPORTED int VANDDLL_API epldr(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(49, 'P', 11, 49, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API epldw(int mode, int scale, int first, int last, const char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(49, 'Q', 11, 49, mode, scale, first, last, const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API ifack(void) {
    return Guard([&]() -> int {
        return app().ifack();
    });
}

VANDDLL_EXPORTED int VANDDLL_API racr(int mode, int scale, int first, int last, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(54, 'P', 20, 54, mode, scale, first, last, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API racw(int mode, int scale, int first, int last, const char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(54, 'Q', 20, 54, mode, scale, first, last, const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API logor(int mode, int scale, const char* path) {
    return Guard([&]() -> int {
        (void)mode; (void)scale; (void)path;
        return app().NotBuilt("logor");
    });
}

VANDDLL_EXPORTED int VANDDLL_API logow(int mode, int scale, const char* path) {
    return Guard([&]() -> int {
        (void)mode; (void)scale; (void)path;
        return app().NotBuilt("logow");
    });
}

VANDDLL_EXPORTED int VANDDLL_API formr(int mode, int scale, const char* path) {
    return Guard([&]() -> int {
        (void)mode; (void)scale; (void)path;
        return app().NotBuilt("formr");
    });
}

VANDDLL_EXPORTED int VANDDLL_API formw(int mode, int scale, const char* path) {
    return Guard([&]() -> int {
        (void)mode; (void)scale; (void)path;
        return app().NotBuilt("formw");
    });
}

VANDDLL_EXPORTED int VANDDLL_API pass(int mode, int scale, const char* buffer) {
    return Guard([&]() -> int {
        return app().pass(mode, scale, const_cast<char*>(buffer));
    });
}

VANDDLL_EXPORTED int VANDDLL_API labelw(int mode, int scale, int label, const char* path) {
    return Guard([&]() -> int {
        (void)mode; (void)scale; (void)label; (void)path;
        return app().NotBuilt("labelw");
    });
}

VANDDLL_EXPORTED int VANDDLL_API label_er(int mode, int scale, int label) {
    return Guard([&]() -> int {
        return app().label_er(mode, scale, label);
    });
}

VANDDLL_EXPORTED int VANDDLL_API labelr(int mode, int scale, int label, const char* path) {
    return Guard([&]() -> int {
        (void)mode; (void)scale; (void)label; (void)path;
        return app().NotBuilt("labelr");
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

VANDDLL_EXPORTED int VANDDLL_API versiobal(int mode, int scale, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(45,'P',31,45, mode, scale, 0, 0, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API settimeouts(int timeout, int retries, int numM) {
    return Guard([&]() -> int {
        return app().settimeouts(timeout, retries, numM);
    });
}

VANDDLL_EXPORTED int VANDDLL_API setparams(const int* values) {
    return Guard([&]() -> int {
        return app().setparams(reinterpret_cast<const int32_t*>(values));
    });
}

VANDDLL_EXPORTED int VANDDLL_API FDebug(int mode, int scale, int unused1, int unused2, char* buffer) {
    return Guard([&]() -> int {
        (void)unused1; (void)unused2;
        return app().Transfer(57, 'P', 31, 57, mode, scale, 0, 0, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API Displayr(int mode, int scale, char* buffer) {
    return Guard([&]() -> int {
        return app().Transfer(21,'P',31,21, mode, scale, 0, 0, buffer);
    });
}

VANDDLL_EXPORTED int VANDDLL_API Clau(int unused) {
    return Guard([&]() -> int {
        return app().Clau(unused);
    });
}

VANDDLL_EXPORTED int VANDDLL_API analin(char* sEntries, char* scaleKinds, char* scaleInfo) {
    return Guard([&]() -> int {
        (void)sEntries; (void)scaleKinds; (void)scaleInfo;
        return app().NotBuilt("analin");
    });
}
