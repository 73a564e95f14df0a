// The link object: the serial port and the UDP socket link, which exclude each
// other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_context.h"
#include "link/clock.h"
#include "link/serial_link.h"

class CCommPort {
public:
    CCommPort();
    virtual ~CCommPort();

    // Serial port.
    int32_t EstablecerConexion();
    int32_t CortarConexion();
    int32_t ConfigurarPuerto();
    int32_t EscribirCarsPuerto(const uint8_t* bytes, int length);
    int32_t LeerCarsPuerto(uint8_t* dest, int maximum);
    void DescribirPuerto(char* dest, size_t cap);
    int32_t Clau(int32_t unused);
    // Moves waiting bytes into the receive ring of the context (gateway).
    int32_t RequestPacket(CommandContext& cx);

    // Socket link.
    int32_t OpenSocket(const char* address, int32_t localPort, int32_t remotePort);
    int32_t CloseSockets();
    int32_t SendCarsSocket(const uint8_t* bytes, int length);

    static const uint32_t kBaudTable[15];
    static const uint8_t kParityCodes[5];
    static const uint8_t kStopBitCodes[3];

    // The raw reads and writes, the packet reader and the pulse sequence go
    // through this link and clock: the open port and the system clock unless
    // a test scripts them. Opening and closing always use the real port.
    void SetSerialLink(SerialLink* link, Clock* clock);
    SerialLink& serialLink() { return *serial_; }

    // Where port writes, reads and socket sends are rendered for the trace.
    char traceText[8192] = {};

private:
    void RenderTrace(const uint8_t* bytes, int count);

    SerialLink* serial_;
    Clock* clock_;
};

// Room for the longest description line DescribirPuerto can make, the "N/A"
// texts and the largest numbers included.
constexpr size_t kPortDescriptionSize = 128;

// Accepts only well-formed dotted IPv4 text (four decimal parts 0-255).
bool ParseDottedIpv4(const char* text, uint32_t* address);
