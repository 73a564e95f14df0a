// SPDX-License-Identifier: MIT
// What the exchanges need of a serial port. The real port implements it over
// the platform layer; tests script it.
#pragma once

#include <cstdint>

#include "platform/platform.h"

class SerialLink {
public:
    virtual ~SerialLink() = default;
    // Drops the input that waits (what earlier requests brought back).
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
    // Whether the device went away under the port: nothing will come through
    // it until it is opened anew.
    virtual bool hungUp() { return false; }
    // The line settings; a scripted line takes any.
    virtual bool getSettings(plat::SerialSettings*) { return true; }
    virtual bool setSettings(const plat::SerialSettings&) { return true; }
};

// Whatever port the handle holds at the time of each call, so reopening the
// port needs nothing from the exchanges. Without a port every operation
// fails; a wait still lasts its time, so no caller loop can spin.
class PortSerialLink final : public SerialLink {
public:
    explicit PortSerialLink(plat::SerialPort* const& handle) : handle_(handle) {}
    bool purge() override;
    bool write(const uint8_t* data, int n) override;
    int waiting(uint32_t* errors) override;
    int read(uint8_t* data, int n) override;
    bool waitReadable(unsigned timeoutMs) override;
    bool escape(unsigned function) override;
    bool hungUp() override;
    bool getSettings(plat::SerialSettings* settings) override;
    bool setSettings(const plat::SerialSettings& settings) override;

private:
    plat::SerialPort* const& handle_;
};
