// SPDX-License-Identifier: MIT
// The serial side of the link object: opening, configuring and closing the
// port, the raw reads and writes of the gateway exchanges, and the pulse
// sequence on the control lines.
#include "link/comm_port.h"

#include <cstdio>
#include <cstring>
#include <algorithm>

#include "vanddll.h"
#include "core/link_settings.h"
#include "platform/platform.h"
#include "trace/trace.h"

const uint32_t CCommPort::kBaudTable[15] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                            19200, 38400, 56000, 57600, 115200, 128000, 256000};
// Indexed by parityIndex (none, even, odd, mark, space); the values are the
// platform's parity codes.
const uint8_t CCommPort::kParityCodes[5] = {0, 2, 1, 3, 4};
const uint8_t CCommPort::kStopBitCodes[3] = {0, 1, 2};

namespace {

constexpr unsigned kQueueBytes = 4096;
constexpr uint32_t kGatewayEventMask = 0xC1;  // EV_RXCHAR | EV_BREAK | EV_ERR
constexpr unsigned kClearDtr = 6;
constexpr size_t kRingClearBytes = 256;

}  // namespace

CCommPort::CCommPort() : clock_(&SystemClock()) {}

CCommPort::~CCommPort() {
    // A port kept after a failed purge is released too, or it would stay
    // locked for the rest of the process.
    if (portOpen != 0 || portHandle != nullptr) CortarConexion();
    if (ethernetInUse != 0) CloseSockets();
}

void CCommPort::ReleasePort() {
    plat::serialClose(portHandle);
    portHandle = nullptr;
}

void CCommPort::FailedOpen() {
    ReleasePort();
    invalidHandleHeld_ = true;
}

void CCommPort::RenderTrace(const uint8_t* bytes, int count, const bool* mask) {
    if (bytes == nullptr || count <= 0) {
        traceText[0] = '\0';
        return;
    }
    RenderBytesMasked(bytes, traceText, count, sizeof traceText, mask);
}

void CCommPort::SetTransports(SerialLink* serial, DatagramLink* datagram, Clock* clock) {
    serial_ = serial != nullptr ? serial : &ownSerial_;
    datagram_ = datagram != nullptr ? datagram : &ownDatagram_;
    clock_ = clock != nullptr ? clock : &SystemClock();
}

int32_t CCommPort::EstablecerConexion() {
    if (ethernetInUse != 0) return VANDDLL_E_OTHER_LINK;

    const LinkParams& s = *portParams;
    unsigned number = s.portIndex + 1;
    if (PortHandleHeld()) {
        ReleasePort();
        invalidHandleHeld_ = false;
        portOpen = 0;
    }

    plat::SerialPort* port = s.devicePath != nullptr ? plat::serialOpenPath(s.devicePath) : plat::serialOpen(number);
    portHandle = port;
    // The port handle is released on each failure: a leaked one would keep
    // the port locked against every later open.
    if (port == nullptr) {
        // The open's own reason is what the caller is told, not that of the
        // release after it.
        const auto why = plat::lastError();
        FailedOpen();
        plat::setLastError(why);
        return VANDDLL_E_NO_LINK;
    }
    if (!plat::serialSetupQueues(port, kQueueBytes, kQueueBytes)) {
        FailedOpen();
        return VANDDLL_E_NO_LINK;
    }
    if (!plat::serialSetImmediateTimeouts(port)) {
        FailedOpen();
        return VANDDLL_E_NO_LINK;
    }
    if (s.deviceType == 0) (void)plat::serialSetEventMask(port, kGatewayEventMask);
    if (!plat::serialPurge(port)) return VANDDLL_E_TIMEOUT;
    if (ConfigureThrough(ownSerial_) == 0) {
        FailedOpen();
        return VANDDLL_E_SETTINGS;
    }

    portOpen = 1;
    char line[kPortDescriptionSize];
    DescribirPuerto(line, sizeof line);
    TraceLine(TraceLevel::Link, TraceKind::Info, "EstablecerConexion", line);
    return 0;
}

int32_t CCommPort::ConfigurarPuerto() { return ConfigureThrough(*serial_); }

int32_t CCommPort::ConfigureThrough(SerialLink& link) {
    const LinkParams& s = *portParams;
    // The indexes come straight from the caller; one outside its table is a
    // setting the port cannot take.
    if (s.baudIndex >= 15 || s.parityIndex >= 5 || s.stopBitsIndex >= 3) return 0;
    if (s.dataBitsIndex < 1 || s.dataBitsIndex > 4) return 0;

    plat::SerialSettings dcb{};
    if (!link.getSettings(&dcb)) return 0;
    dcb.baudRate = kBaudTable[s.baudIndex];
    dcb.byteSize = static_cast<uint8_t>(s.dataBitsIndex + 4);
    dcb.parity = kParityCodes[s.parityIndex];
    dcb.stopBits = kStopBitCodes[s.stopBitsIndex];
    dcb.softwareFlowControl = false;
    return link.setSettings(dcb) ? 1 : 0;
}

int32_t CCommPort::CortarConexion() {
    if (!PortHandleHeld()) {
        TraceLine(TraceLevel::Link, TraceKind::Info, "CortarConexion", "Port Already Closed. Function close port failed.");
        return VANDDLL_E_NO_LINK;
    }
    plat::SerialPort* port = portHandle;
    if (port != nullptr) {
        (void)plat::serialSetEventMask(port, 0);
        (void)plat::serialEscape(port, kClearDtr);
        (void)plat::serialPurge(port);
    }
    ReleasePort();
    invalidHandleHeld_ = false;
    portOpen = 0;
    TraceLine(TraceLevel::Link, TraceKind::Info, "CortarConexion", "Port Closed");
    return 0;
}

void CCommPort::DescribirPuerto(char* dest, size_t cap) {
    if (dest == nullptr || cap == 0) return;
    static const char* const kParity[5] = {" N,", " E,", " O,", " M,", " S,"};
    static const char* const kStop[3] = {",1", ",1'5", ",2"};
    static const char* const kDevice[3] = {" - ScaleVand", " - Direct",
                                           " - Direct Scale-Converter"};
    const LinkParams& s = *portParams;

    char baud[16];
    if (s.baudIndex < 15) {
        std::snprintf(baud, sizeof baud, "%u", static_cast<unsigned>(kBaudTable[s.baudIndex]));
    } else {
        std::snprintf(baud, sizeof baud, "Bauds N/A");
    }
    const char* parity = s.parityIndex < 5 ? kParity[s.parityIndex] : " parity N/A,";
    const char* stop = s.stopBitsIndex < 3 ? kStop[s.stopBitsIndex] : ",StopBit N/A";
    const char* device =
        s.deviceType >= 0 && s.deviceType <= 2 ? kDevice[s.deviceType] : " - Device N/A";

    std::snprintf(dest, cap, "Open Device at COM%d (%s%s%d%s)%s",
                  static_cast<int32_t>(s.portIndex + 1), baud, parity,
                  static_cast<int32_t>(s.dataBitsIndex + 4), stop, device);
}

int32_t CCommPort::EscribirCarsPuerto(const uint8_t* bytes, int length, const bool* mask) {
    if (!serial_->purge()) return 3;
    if (length < 0 || (bytes == nullptr && length > 0)) return 0;
    if (serial_->write(bytes, length)) {
        if (TraceKindEnabled(TraceKind::DataSend)) {
            RenderTrace(bytes, length, mask);
            TraceLine(TraceLevel::Io, TraceKind::DataSend, "EscribirCarsPuerto", traceText);
        }
        return 1;
    }
    uint32_t error = plat::lastError();
    if (error != 0) TraceError(TraceLevel::Io, TraceKind::Error, "EscribirCarsPuerto", "WriteFile Fails", error);
    uint32_t flags = 0;
    (void)serial_->waiting(&flags);
    if (flags != 0) TraceCommErrors(flags);
    return 0;
}

int32_t CCommPort::LeerCarsPuerto(uint8_t* dest, int maximum, bool maskAll) {
    uint32_t flags = 0;
    int waiting = serial_->waiting(&flags);
    if (flags != 0) TraceCommErrors(flags);
    int count = waiting < maximum ? waiting : maximum;
    if (count <= 0 || dest == nullptr) return 0;

    int got = serial_->read(dest, count);
    if (got < 0) {
        got = 0;
        flags = 0;
        (void)serial_->waiting(&flags);
        if (flags != 0) TraceCommErrors(flags);
    }
    if (got > count) got = count;
    dest[got] = 0;
    if (TraceKindEnabled(TraceKind::DataReceive)) {
        // The rendering holds fewer bytes than this anyway.
        constexpr int kMaskable = 2048;
        bool mask[kMaskable];
        const int shown = got < kMaskable ? got : kMaskable;
        if (maskAll) std::fill(mask, mask + shown, true);
        RenderTrace(dest, shown, maskAll ? mask : nullptr);
        TraceLine(TraceLevel::Io, TraceKind::DataReceive, "LeerCarsPuerto", traceText);
    }
    return got;
}

int32_t CCommPort::RequestPacket(CommandContext& cx) {
    uint32_t flags = 0;
    int waiting = serial_->waiting(&flags);
    if (waiting < 0) {
        TraceLastError(TraceLevel::Exchange, TraceKind::Error, "RequestPacket", "ClearCommError Fails.");
        return 0;
    }
    if (waiting == 0) {
        TraceLine(TraceLevel::Exchange, TraceKind::Error, "RequestPacket", "0 Chars to read");
        return 1;
    }
    // Only what the ring has room for is read; the rest waits in the driver.
    int held = cx.quants;
    if (held < 0 || held > kRingSize) held = 0;
    const int room = kRingSize - held;
    const int wanted = waiting < room ? waiting : room;
    if (wanted == 0) return 1;
    uint8_t scratch[kRingSize + 1];
    const bool password = cx.cCmd == 'J' && cx.nFile == 'O';
    int got = LeerCarsPuerto(scratch, wanted, password);
    if (got < wanted) {
        char line[96];
        std::snprintf(line, sizeof line, "Get %d characters, left to read %d", got, wanted - got);
        TraceLine(TraceLevel::Exchange, TraceKind::Error, "ReadFromDevice", line);
    }

    plat::LockGuard guard(cx.rxLock.lock);
    // An empty ring starts clean; one that still holds bytes keeps them.
    if (held == 0) std::memset(cx.bufRx, 0, kRingClearBytes);
    // The ring position belongs to the gateway exchange; one outside the
    // ring starts it again rather than writing past it.
    if (cx.nRxIn < 0 || cx.nRxIn >= kRingSize) cx.nRxIn = 0;
    for (int i = 0; i < got; ++i) {
        cx.bufRx[cx.nRxIn] = scratch[i];
        cx.nRxIn = (cx.nRxIn + 1) % kRingSize;
    }
    cx.quants = held + got;
    return 1;
}

int32_t CCommPort::Clau(int32_t) {
    if (ethernetInUse != 0) return VANDDLL_E_SERIAL_ONLY;
    if (portOpen == 0) return VANDDLL_E_NOT_OPEN;
    // Codes 14 and 12 mean what the port's driver makes of them; the order and
    // the waits are what the device at the other end counts on.
    auto pulse = [this](unsigned highMs, unsigned lowMs) {
        (void)serial_->escape(14);
        clock_->sleepMs(highMs);
        (void)serial_->escape(12);
        clock_->sleepMs(lowMs);
    };
    for (int i = 0; i < 66; ++i) {
        pulse(4, 4);
        if (i == 1) pulse(1, 2);
    }
    return 0;
}
