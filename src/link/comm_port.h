// The link object: the serial port and the UDP socket link, which exclude each
// other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/command_context.h"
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

    // Where port writes, reads and socket sends are rendered for the trace.
    char traceText[8192] = {};
};

// Accepts only well-formed dotted IPv4 text (four decimal parts 0-255).
bool ParseDottedIpv4(const char* text, uint32_t* address);
