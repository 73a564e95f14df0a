// SPDX-License-Identifier: MIT
// The link object: the serial port and the UDP socket link, which exclude each
// other, with everything that one open link holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_context.h"
#include "link/clock.h"
#include "link/datagram_link.h"
#include "link/serial_link.h"
#include "link/socket_link.h"

class CCommPort {
public:
    CCommPort();
    virtual ~CCommPort();
    CCommPort(const CCommPort&) = delete;
    CCommPort& operator=(const CCommPort&) = delete;

    // Serial port.
    int32_t EstablecerConexion();
    int32_t CortarConexion();
    // Applies the stored line settings to the port the exchanges use.
    int32_t ConfigurarPuerto();
    // mask, when given, names the bytes the trace must not show.
    int32_t EscribirCarsPuerto(const uint8_t* bytes, int length, const bool* mask = nullptr);
    // maskAll keeps every byte read out of the trace.
    int32_t LeerCarsPuerto(uint8_t* dest, int maximum, bool maskAll = false);
    void DescribirPuerto(char* dest, size_t cap);
    int32_t Clau(int32_t unused);
    // Moves waiting bytes into the receive ring of the context (gateway):
    // as many as the ring has room for; the rest stay with the driver for
    // the next call. While the password command is under way the bytes read
    // are not shown in the trace.
    int32_t RequestPacket(CommandContext& cx);

    // Socket link.
    int32_t OpenSocket(const char* address, int32_t localPort, int32_t remotePort);
    int32_t CloseSockets();
    int32_t SendCarsSocket(const uint8_t* bytes, int length);

    bool LinkOpen() const { return portOpen != 0 || ethernetInUse != 0; }

    static const uint32_t kBaudTable[15];
    static const uint8_t kParityCodes[5];
    static const uint8_t kStopBitCodes[3];

    // The exchanges, the raw reads and writes, the packet reader and the
    // pulse sequence go through these: this link's own port, socket and the
    // system clock unless a test scripts them (null puts back the link's
    // own). Opening and closing always use the real port and socket.
    void SetTransports(SerialLink* serial, DatagramLink* datagram, Clock* clock);
    SerialLink& serialLink() { return *serial_; }
    DatagramLink& datagramLink() { return *datagram_; }
    Clock& clock() { return *clock_; }

    // The settings the port opens with; the default link reads the shared
    // record.
    const LinkParams* portParams = &LinkSettings;

    // The state of this link.
    plat::SerialPort* portHandle = nullptr;
    int32_t portOpen = 0;
    int32_t ethernetInUse = 0;       // 1 while the socket link is open
    plat::UdpSocket* g_Socket = nullptr;
    SocketInfo g_SocketInfo = {};

    // Where port writes, reads and socket sends are rendered for the trace.
    char traceText[8192] = {};

private:
    void RenderTrace(const uint8_t* bytes, int count, const bool* mask);
    int32_t ConfigureThrough(SerialLink& link);
    bool PortHandleHeld() const { return portHandle != nullptr || invalidHandleHeld_; }
    void ReleasePort();
    void FailedOpen();
    void DropSocket();

    // A failed open leaves the port in the state the system calls an invalid
    // handle: no port is usable, yet it is not "no handle" either, and a close
    // that follows succeeds. The port itself is released at once; only this
    // mark of the failed open is kept.
    bool invalidHandleHeld_ = false;
    PortSerialLink ownSerial_{portHandle};
    SocketDatagramLink ownDatagram_{g_Socket};
    SerialLink* serial_ = &ownSerial_;
    DatagramLink* datagram_ = &ownDatagram_;
    Clock* clock_;
};

// Room for the longest description line DescribirPuerto can make, the "N/A"
// texts and the largest numbers included.
constexpr size_t kPortDescriptionSize = 128;

// Bytes the receive ring of the gateway exchanges holds.
constexpr int kRingSize = 255;

// Accepts only well-formed dotted IPv4 text (four decimal parts 0-255).
bool ParseDottedIpv4(const char* text, uint32_t* address);
