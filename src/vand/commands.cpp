// SPDX-License-Identifier: MIT
// The commands of a handle that carry no records of the caller's.
#include <cstring>

#include "vand/handle.h"

extern "C" {

// Each function wraps one call on the handle's app() object in a lambda and returns what the
// vandapi helper gives back. Checks of the caller's arguments sit inside the lambda, ahead of the
// command, so a refused argument never reaches app().
int vand_block(vand_t* h, char mode, int scale) {
    return vandapi::CallWithMode(h, mode, [&](vand_t& self, int m) { return self.app().bloq(m, scale); });
}

int vand_clear_totals(vand_t* h, char mode, int scale, int value) {
    return vandapi::CallWithMode(h, mode, [&](vand_t& self, int m) {
        // Any other value would clear other totals than asked for, on some links.
        if (value < 0 || value > 7) return VAND_E_RANGE;
        return self.app().clrgt(m, scale, value);
    });
}

int vand_send_password(vand_t* h, char mode, int scale, const char* password) {
    return vandapi::CallWithMode(h, mode, [&](vand_t& self, int m) -> int {
        if (password == nullptr) return VAND_E_ARGUMENT;
        // pass takes a plain char pointer, so const is cast away here; it must not write through
        // it, since the caller may hand in a string literal.
        return self.app().pass(m, scale, const_cast<char*>(password));
    });
}

int vand_clear(vand_t* h, const char* op, char mode, int scale, int flag) {
    return vandapi::CallWithMode(h, mode, [&](vand_t& self, int m) -> int {
        if (op == nullptr) return VAND_E_ARGUMENT;
        if (std::strcmp(op, "clrvnx") == 0) return self.app().clrvnx(m, scale);
        if (std::strcmp(op, "clrmerm") == 0) return self.app().clrmerm(m, scale, flag);
        if (std::strcmp(op, "clrcmd") == 0) return self.app().clrcmd(m, scale, flag);
        // The comparison is exact, case included, so a name such as "CLRCMD" ends here and no
        // command is called.
        return VAND_E_OPERATION;
    });
}

int vand_delete_plus(vand_t* h, char mode, int scale, int first, int last, int selector) {
    return vandapi::CallWithMode(
        h, mode, [&](vand_t& self, int m) { return self.app().delplu(m, scale, first, last, selector); });
}

int vand_erase_label(vand_t* h, char mode, int scale, int label) {
    return vandapi::CallWithMode(h, mode, [&](vand_t& self, int m) { return self.app().label_er(m, scale, label); });
}

// There is no mode to hand on, so this goes through Call instead of CallWithMode.
int vand_gateway_probe(vand_t* h) {
    return vandapi::Call(h, [&](vand_t& self) { return self.app().ifack(); });
}

}  // extern "C"
