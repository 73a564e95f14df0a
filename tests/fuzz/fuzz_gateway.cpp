// SPDX-License-Identifier: MIT
// Whatever a gateway box sends back: the read, write and short-answer loops
// and the line exchanges, fed the box's byte stream.
//
// Input: byte 0 picks the operation (read, write, password, clear, label read,
// label write, ifack, line selection, line analysis); the rest is what arrives
// on the line, delivered in pieces whose sizes the bytes themselves choose.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/command_context.h"
#include "core/link_settings.h"
#include "gateway/gateway_codec.h"
#include "gateway/gateway_commands.h"
#include "gateway/gateway_exchanges.h"
#include "gateway/line_control.h"
#include "link/comm_port.h"
#include "link/serial_link.h"
#include "records/record_layout.h"
#include "support/fake_clock.h"
#include "support/fuzz_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    LinkSettings.deviceType = 0;
    LinkSettings.timeoutMs = 1000;
    LinkSettings.retries = 1;
    if (LinkSettings.wridirEvent == nullptr) LinkSettings.wridirEvent = plat::eventCreate(true, false);

    FakeClock clock;
    FuzzLine box(data + 1, size - 1, clock);
    auto port = std::make_unique<CCommPort>();
    port->SetTransports(&box, nullptr, &clock);
    port->portOpen = 1;
    auto cx = std::make_unique<CommandContext>();
    cx->cMode = 'S';
    cx->nScale = 5;
    cx->nFirst = 1;
    cx->nLast = 3;
    cx->nFile = 1;
    cx->pLayout = FindRecordLayout(1);
    std::snprintf(cx->szFile, sizeof cx->szFile, "22");
    // Records read are appended: never more than the bytes that came.
    std::vector<char> buffer(size + kMaxVandAnswerText + 16, '\0');
    char text[] = "S 05 000001 1 1 CAF\xC9                     001250 05 00000199 2 1 1 1\r\nL2\r\n";
    char password[] = "123456";
    char analysis[kMaxAnalysisText];

    const int op = data[0] % 9;
    const char letters[] = {'P', 'Q', 'J', 'J', 'W', 'X'};
    if (op < 6) {
        cx->cCmd = letters[op];
        cx->pBuffer = op == 1 || op == 5 ? text : buffer.data();
        if (op == 2) {
            cx->nFile = 'O';
            cx->pBuffer = password;
        } else if (op == 3) {
            cx->nFile = 'J';
            cx->nExtra = 2;
        } else if (op >= 4) {
            cx->nFile = 47;
        }
        ExeCmdVand(*cx, *port, "FUZZ");
    } else if (op == 6) {
        ExeIFack(*cx, *port);
    } else if (op == 7) {
        SetLin(*cx, *port, data[0]);
    } else {
        EnviaAnalinVAND(*cx, *port, analysis);
    }
    port->portOpen = 0;
    port->SetTransports(nullptr, nullptr, nullptr);
    return 0;
}
