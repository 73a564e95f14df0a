// What a Direct flow talks through: the serial port or the socket, and a clock.
#pragma once

class SerialLink;
class DatagramLink;
class Clock;

struct DirectLinks {
    SerialLink* serial;
    DatagramLink* datagram;
    Clock* clock;
};
