// SPDX-License-Identifier: MIT
// The simulated gateway box: the device that the library meets on its serial
// port in gateway mode, serving up to four lines of Direct scales. It speaks
// ASCII frames between STX and ETX with two check digits, and the control
// bytes ENQ, ACK, NAK and EOT, and translates between the scales' records and
// text lines itself. Like Engine it has no I/O of its own: feed() takes the
// bytes the library wrote, in any pieces, and returns what the box sends back,
// each reply with its delay. A SimServer built on the box serves it on a pty.
//
// The scales and their files are those of an Engine, shared, not owned: one
// engine holds every scale, and each scale stands on one line. A request
// reaches a scale by its number, whichever line is selected; the line frames
// only record the selection (selectedLine()).
//
// Every public method takes the box's lock, so a test thread may place
// scales, schedule faults and read the status or the frame log while a server
// thread feeds the box.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "vandsim/engine.h"
#include "vandsim/faults.h"
#include "vandsim/request_log.h"
#include "vandsim/gateway_wire.h"

namespace vandsim {

struct GatewayCounters {
    uint32_t requests = 0;       // frames and control bytes received: the lines of the frame log
    uint32_t badCheckDigits = 0; // frames refused for their check digits
    uint32_t malformed = 0;      // frames the box cannot read, bodies too long, lines that do not parse
    uint32_t refusals = 0;       // NAKs sent for what the box does not carry out (faults included)
    uint32_t resent = 0;         // record frames sent again after a NAK
    uint32_t linesStored = 0;    // records written from lines
    uint32_t linesSkipped = 0;   // lines for another mode, scale or record range: acknowledged, not stored
};

class GatewayBox : public RequestLog {
public:
    static constexpr unsigned kLines = 4;
    static constexpr unsigned kMaxScale = 99;   // every frame gives the scale in two digits
    static constexpr unsigned kMaxResends = 3;  // a record frame refused a fourth time ends the read

    // Every scale of the engine from 1 to 99 stands on line 1 until placed elsewhere.
    explicit GatewayBox(Engine& engine);
    ~GatewayBox();
    GatewayBox(const GatewayBox&) = delete;
    GatewayBox& operator=(const GatewayBox&) = delete;

    Engine& engine() { return engine_; }

    // Puts a scale of the engine on line 1 to 4, moving it from where it
    // stood. False for a bad line, a scale outside 1 to 99, or a scale the
    // engine does not serve.
    bool placeScale(unsigned line, unsigned scale);
    // 1 to 4, or 0 for a scale on no line.
    unsigned lineOf(unsigned scale) const;
    // The scales of a line, in ascending order.
    std::vector<unsigned> lineScales(unsigned line) const;
    // The line named by the last line frame; 1 until one arrives.
    unsigned selectedLine() const;

    // The text of the line analysis, without the CR LF that the reply puts
    // before it and the EOT after it. Unless set, it is made from the lines:
    // one line "L<n>:<scales 1 to 9> " for each of lines 1 to 4, then
    // "s<d>p<scale>" for every scale whose configuration (file 3, record 0,
    // byte 16) holds 0x80 + d, each line ended by CR LF.
    std::string analysisText() const;
    void setAnalysisText(const std::string& text);
    void resetAnalysisText();

    // Bytes from the PC as they arrive. Every frame and every control byte is
    // logged, counted as one request and answered. With logged, the frame log
    // lines of this call are appended there too (for an echo).
    std::vector<Reply> feed(const uint8_t* data, size_t n, std::vector<std::string>* logged = nullptr);
    std::vector<Reply> feed(const Bytes& data, std::vector<std::string>* logged = nullptr) {
        return feed(data.data(), data.size(), logged);
    }

    // Blocked ('H'), cleared ('J') and confirmed ('j') with their values, and
    // the password of the last 'O' frame, per scale.
    ScaleStatus status(unsigned scale) const;
    GatewayCounters counters() const;

    // Faults and the frame log: RequestLog. A request counts every frame and
    // control byte received; the log gives each as text with the control
    // bytes named ("<STX>2S 0522000001000005000047<ETX>", "<ACK>"), the six
    // characters of a password as '*'.

private:
    enum class Phase { Idle, Reading, Writing };

    // A read or write request, its scale resolved.
    struct Request {
        char mode = 'S';
        unsigned scale = 0;   // as the request gave it
        unsigned target = 0;  // the engine's scale
        unsigned file = 0;
        unsigned first = 0;
        unsigned last = 0;
        unsigned selector = 0;
    };

    struct Read {
        Request request;
        unsigned record = 0;    // next record to send
        unsigned sub = 0;       // next sub-record (selector) of that record
        unsigned subFirst = 0;
        unsigned subLast = 0;
        Bytes frame;            // the frame that waits for its ACK
        bool end = false;       // that frame is the end frame
        unsigned naks = 0;
        // A past-range fault: records go on after the last, this many more
        // or without end.
        uint32_t pastLeft = 0;
        bool pastEndless = false;
    };

    // What the box sends for one request, before any fault.
    struct Answer {
        enum class Kind { None, Control, Frame, Analysis };
        Kind kind = Kind::None;
        Bytes lead;            // the ACK before a read's first frame, or a lone control byte
        Bytes frame;           // STX to ETX, or the analysis reply
        bool checked = false;  // the frame ends with check digits before its ETX
    };

    std::vector<FaultRule> receive(const Bytes& unit, bool control);
    bool expectsAnswer(const Bytes& unit, bool control) const;
    int requestScale(const Bytes& unit, bool control) const;
    bool answersWithAck(const Bytes& unit, bool control) const;
    std::vector<Reply> spoil(Answer answer, const std::vector<FaultRule>& faults);

    Answer handleControl(uint8_t b);
    Answer handleFrame(const Bytes& body);
    Answer handleLine(const std::string& line);
    Answer handleRequest(const Bytes& body);
    Answer handleSpecial(const Bytes& body);
    Answer handleLabel(const Bytes& body);
    Answer handleLineFrame(const Bytes& body);
    Answer refuse();
    Answer ack();
    void nextRecordFrame();

    bool onLine(unsigned scale) const;
    unsigned lineOfLocked(unsigned scale) const;
    std::vector<unsigned> lineScalesLocked(unsigned line) const;
    std::string analysisLocked() const;
    std::vector<unsigned> addressed(unsigned scale) const;

    Engine& engine_;
    std::map<unsigned, unsigned> placed_;  // scale -> line, for scales moved off line 1
    unsigned selectedLine_ = 1;
    bool analysisSet_ = false;
    std::string analysis_;
    Phase phase_ = Phase::Idle;
    Read read_;
    Request write_;
    std::map<unsigned, ScaleStatus> status_;
    GatewayCounters counters_;
    gateway::Collector collector_;
    std::vector<Reply> held_;     // a late answer, sent before the next one
    const FaultRule* pastRange_ = nullptr;  // a past-range fault of the request being handled
};

}  // namespace vandsim
