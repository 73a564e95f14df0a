// SPDX-License-Identifier: MIT
// What the Direct flows send their frames through. The link picks the serial
// or the UDP exchange when it opens; the flows never ask which one it is.
#pragma once

#include <cstdint>

#include "core/command_context.h"

class Clock;
class DatagramLink;
class SerialLink;

class DirectExchange {
public:
    virtual ~DirectExchange() = default;
    // One stuffed request and its reply: 0 with the reply, freed of escapes,
    // in bufResp and its length in quants; otherwise the exchange's code.
    virtual int32_t Exchange(CommandContext& cx, const uint8_t* frame, int length) = 0;
    // A frame that no reply follows; true when it went out whole.
    virtual bool SendWithoutAnswer(CommandContext& cx, const uint8_t* frame, int length) = 0;
    // Drops whatever the link still holds of earlier requests.
    virtual bool Purge(CommandContext& cx) = 0;
};

// wridir over a serial port.
class SerialExchange final : public DirectExchange {
public:
    SerialExchange(SerialLink& port, Clock& clock) : port_(&port), clock_(&clock) {}
    void Bind(SerialLink& port, Clock& clock) {
        port_ = &port;
        clock_ = &clock;
    }
    int32_t Exchange(CommandContext& cx, const uint8_t* frame, int length) override;
    bool SendWithoutAnswer(CommandContext& cx, const uint8_t* frame, int length) override;
    bool Purge(CommandContext& cx) override;

private:
    SerialLink* port_;
    Clock* clock_;
};

// wridirethernet over a connected UDP socket.
class UdpExchange final : public DirectExchange {
public:
    UdpExchange(DatagramLink& socket, Clock& clock) : socket_(&socket), clock_(&clock) {}
    void Bind(DatagramLink& socket, Clock& clock) {
        socket_ = &socket;
        clock_ = &clock;
    }
    int32_t Exchange(CommandContext& cx, const uint8_t* frame, int length) override;
    bool SendWithoutAnswer(CommandContext& cx, const uint8_t* frame, int length) override;
    bool Purge(CommandContext& cx) override;

private:
    DatagramLink* socket_;
    Clock* clock_;
};
