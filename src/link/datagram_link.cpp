// SPDX-License-Identifier: MIT
#include "link/datagram_link.h"

#include <vector>

#include "platform/platform.h"
#include "trace/trace.h"

// Sends one datagram through the given link and reduces the outcome to true or false, so a refusal
// (-2) and a plain failure (-1) look alike to the caller; SocketDatagramLink below tells them
// apart.
bool SendCarsSocket(DatagramLink& link, const uint8_t* bytes, int length) {
    const int sent = link.send(bytes, length);
    if (sent < 0) {
        TraceError(TraceLevel::Io, TraceKind::Error, "SendCarsSocket", "SendCarsSocket Fails", plat::lastError());
        return false;
    }
    if (TraceKindEnabled(TraceKind::DataSend)) {
        std::vector<char> text(RenderBytesRoom(length));
        RenderBytes(bytes, text.data(), length, text.size());
        TraceLine(TraceLevel::Io, TraceKind::DataSend, "SendCarsSocket", text.data());
    }
    // A short count, such as 8 of 10, also gives false, though no error is traced for it.
    return sent == length;
}

namespace {

// The error code means something only right after a failure, so r is tested first: -1 with a
// refusal becomes -2, while 0 or more passes unchanged.
int Refusal(int r) { return r < 0 && plat::udpRefused(plat::lastError()) ? kDatagramRefused : r; }

}  // namespace

int SocketDatagramLink::send(const uint8_t* data, int n) { return Refusal(plat::udpSend(handle_, data, n)); }

int SocketDatagramLink::receive(uint8_t* data, int cap, bool* truncated) {
    return Refusal(plat::udpReceive(handle_, data, cap, truncated));
}

bool SocketDatagramLink::waitReadable(unsigned timeoutMs) { return plat::udpWaitReadable(handle_, timeoutMs); }
