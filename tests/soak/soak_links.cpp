#include "soak_links.h"

#include <stdlib.h>

#include "plu_records.h"
#include "vanddll.h"
#include "vandsim/gateway_box.h"
#include "vandsim/server.h"

namespace soak {

using vandsim::FaultKind;

SoakLink::SoakLink(std::vector<FaultDraw> faults, unsigned perMille, std::set<int> codes, int maxClear)
    : engine({kScale}), faults_(std::move(faults)), perMille_(perMille), codes_(std::move(codes)),
      maxClear_(maxClear) {}

namespace {

vandsim::FaultRule RuleFor(uint32_t n, const FaultDraw& fault) {
    vandsim::FaultRule rule;
    rule.kind = fault.kind;
    rule.value = fault.value;
    rule.trigger = vandsim::FaultRule::Trigger::Range;
    rule.first = n;
    rule.last = n;
    return rule;
}

// Port COM3 (index 2) at 115200 baud, 8 data bits, no parity, one stop bit.
constexpr int kPort = 2;
int OpenPort(int deviceType) { return openport(kPort, 12, 0, 4, 0, 0, deviceType); }

// A link on a pty, to a scale or to a gateway box: after a hang-up the
// simulator is started anew on a new pty and the port opened again there.
template <class Device>
class PtyLink : public SoakLink {
public:
    using SoakLink::SoakLink;
    std::string Open() override {
        server_ = std::make_unique<vandsim::SimServer>(Served());
        setenv("VANDDLL_COM3", server_->startPty().c_str(), 1);
        settimeouts(TimeoutMs(), 1, -1);
        const int rc = OpenPort(DeviceType());
        return rc == 0 ? "" : "openport gave " + std::to_string(rc);
    }
    void Close() override {
        closeport();
        server_.reset();
    }
    bool HangsUp() const override { return true; }
    void HangUp() override { server_->stop(); }
    std::string ComeBack() override {
        int rc = closeport();
        if (rc != 0) return "closeport after the hang-up gave " + std::to_string(rc);
        server_ = std::make_unique<vandsim::SimServer>(Served());
        setenv("VANDDLL_COM3", server_->startPty().c_str(), 1);
        rc = iniport(kPort);
        return rc == 0 ? "" : "iniport on the new pty gave " + std::to_string(rc);
    }
    uint32_t Requests() const override { return Served().counters().requests; }
    void AddFault(uint32_t n, const FaultDraw& fault) override { Served().addFault(RuleFor(n, fault)); }
    void ClearFaults() override { Served().clearFaults(); }
    vandsim::ScaleStatus Status() const override { return Served().status(kScale); }

protected:
    virtual Device& Served() const = 0;
    virtual int DeviceType() const = 0;
    virtual int TimeoutMs() const = 0;

private:
    std::unique_ptr<vandsim::SimServer> server_;
};

// A serial time-out of 0 waits about a second (whole seconds are counted):
// the faults that cost one (silence, a cut reply, a reply held back past it)
// are the rare ones. One repeat after a time-out.
class DirectSerial : public PtyLink<vandsim::Engine> {
public:
    DirectSerial()
        : PtyLink({{FaultKind::Nack, 0, 20, 10, 0},
                    {FaultKind::BadChecksum, 0, 20, 10, 0},
                    {FaultKind::OtherRecord, 1, 8, 5, 0},
                    {FaultKind::OtherRecord, 257, 8, 5, 0},
                    {FaultKind::OtherScale, 0, 12, 6, 0},
                    {FaultKind::Garbage, 0, 15, 0, 0},
                    {FaultKind::Duplicate, 0, 10, 0, 0},
                    {FaultKind::Delay, 30, 10, 0, 0},
                    {FaultKind::Delay, 300, 4, 0, 0},
                    {FaultKind::Silence, 0, 3, 2, 0},
                    {FaultKind::Truncated, 0, 3, 0, 0},
                    {FaultKind::Delay, 1300, 2, 0, 300}},
                   30, {VANDDLL_OK, VANDDLL_E_TIMEOUT, VANDDLL_E_CHECKSUM, VANDDLL_E_NACK,
                        VANDDLL_E_OTHER_SCALE, VANDDLL_E_OTHER_REQUEST},
                   254) {}
    const char* Name() const override { return "serial"; }

protected:
    vandsim::Engine& Served() const override { return const_cast<vandsim::Engine&>(engine); }
    int DeviceType() const override { return 1; }
    int TimeoutMs() const override { return 0; }
};

// A UDP time-out ends at the next change of the clock's second, so it costs
// half a second on average and a reply held back for any time may come late.
// Two time-outs end an exchange.
class DirectUdp : public SoakLink {
public:
    DirectUdp()
        : SoakLink({{FaultKind::Nack, 0, 20, 10, 0},
                    {FaultKind::BadChecksum, 0, 20, 10, 0},
                    {FaultKind::OtherScale, 0, 8, 0, 0},
                    {FaultKind::Duplicate, 0, 15, 0, 0},
                    {FaultKind::Truncated, 0, 5, 2, 0},
                    {FaultKind::Delay, 30, 8, 0, 30},
                    // Each of these costs a time-out: the reply is passed
                    // over, or none comes.
                    {FaultKind::OtherRecord, 1, 2, 0, 0},
                    {FaultKind::OtherRecord, 257, 2, 0, 0},
                    {FaultKind::Garbage, 0, 2, 0, 0},
                    {FaultKind::OtherPort, 0, 1, 0, 0},
                    {FaultKind::Silence, 0, 2, 2, 0},
                    {FaultKind::Delay, 600, 1, 0, 600}},
                   25, {VANDDLL_OK, VANDDLL_E_TIMEOUT, VANDDLL_E_CHECKSUM, VANDDLL_E_REFUSED}, 254) {}
    const char* Name() const override { return "udp"; }
    std::string Open() override {
        server_ = std::make_unique<vandsim::SimServer>(engine);
        const uint16_t port = server_->startUdp("127.0.0.1", 0);
        settimeouts(0, 2, -1);
        const int rc = opensocket("127.0.0.1", 0, port);
        return rc == 0 ? "" : "opensocket gave " + std::to_string(rc);
    }
    void Close() override {
        closesockets();
        server_.reset();
    }
    uint32_t Requests() const override { return engine.counters().requests; }
    void AddFault(uint32_t n, const FaultDraw& fault) override { engine.addFault(RuleFor(n, fault)); }
    void ClearFaults() override { engine.clearFaults(); }
    vandsim::ScaleStatus Status() const override { return engine.status(kScale); }

private:
    std::unique_ptr<vandsim::SimServer> server_;
};

// The box's time-out is taken in milliseconds: 300 with one repeat.
class Gateway : public PtyLink<vandsim::GatewayBox> {
public:
    Gateway()
        : PtyLink({{FaultKind::Nack, 0, 20, 10, 0},
                    {FaultKind::BadChecksum, 0, 20, 10, 0},
                    {FaultKind::Garbage, 0, 15, 0, 0},
                    {FaultKind::Duplicate, 0, 8, 0, 0},
                    {FaultKind::Delay, 30, 8, 0, 0},
                    {FaultKind::Delay, 450, 3, 0, 150},
                    {FaultKind::Silence, 0, 8, 3, 0},
                    {FaultKind::Truncated, 0, 5, 0, 0},
                    {FaultKind::Endless, 300, 4, 2, 0},
                    {FaultKind::Endless, 3000, 3, 2, 0},
                    // Answers that come twice, late, in a run or for
                    // another scale; reads that go on past their range or
                    // whose lines are cut short.
                    {FaultKind::DoubleAck, 0, 8, 3, 0},
                    {FaultKind::DoubleAck, 20, 5, 2, 20},
                    {FaultKind::AckStorm, 16, 6, 3, 0},
                    {FaultKind::Late, 0, 5, 2, 0},
                    {FaultKind::OtherScale, 0, 8, 4, 0},
                    {FaultKind::PastRange, 2, 3, 0, 0},
                    {FaultKind::PastRange, 0, 2, 0, 0},
                    {FaultKind::ShortLine, 20, 4, 0, 0}},
                   30, {VANDDLL_OK, VANDDLL_E_TIMEOUT, VANDDLL_E_SETTINGS, VANDDLL_E_CHECKSUM,
                        VANDDLL_E_REFUSED, VANDDLL_E_PURGE, VANDDLL_E_OTHER_SCALE, VANDDLL_E_OTHER_REQUEST},
                   7),
          box_(engine) {}
    const char* Name() const override { return "gateway"; }
    bool AnswersNameNoRecord() const override { return true; }

protected:
    vandsim::GatewayBox& Served() const override { return box_; }
    int DeviceType() const override { return 0; }
    int TimeoutMs() const override { return 300; }

private:
    mutable vandsim::GatewayBox box_;
};

}  // namespace

std::unique_ptr<SoakLink> MakeSoakLink(const std::string& name) {
    if (name == "serial") return std::make_unique<DirectSerial>();
    if (name == "udp") return std::make_unique<DirectUdp>();
    if (name == "gateway") return std::make_unique<Gateway>();
    return nullptr;
}

}  // namespace soak
