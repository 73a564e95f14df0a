// What the exchanges need of a serial port. The real port implements it over
// the platform layer; tests script it.
#pragma once

#include <cstdint>

class SerialLink {
public:
    virtual ~SerialLink() = default;
    virtual bool purge() = 0;
    virtual bool write(const uint8_t* data, int n) = 0;
    // Bytes waiting, -1 when the status query failed; errors gets the comm
    // error flags.
    virtual int waiting(uint32_t* errors) = 0;
    // Reads at most n bytes already arrived; -1 on failure.
    virtual int read(uint8_t* data, int n) = 0;
    // Sleeps until a byte waits or timeoutMs passed; true when a byte waits.
    virtual bool waitReadable(unsigned timeoutMs) = 0;
    virtual bool escape(unsigned function) = 0;
};

// The port behind LinkSettings.portHandle.
SerialLink& PortSerialLink();
