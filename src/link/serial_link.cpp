#include "link/serial_link.h"

#include "core/link_settings.h"
#include "platform/platform.h"

namespace {

// Always goes to whatever port LinkSettings holds at the time of the call, so
// reopening the port needs nothing from the exchanges. Without a port every
// operation fails; a wait still lasts its time, so no caller loop can spin.
class PlatformSerialLink : public SerialLink {
public:
    bool purge() override { return plat::serialPurge(LinkSettings.portHandle); }
    bool write(const uint8_t* data, int n) override {
        return plat::serialWrite(LinkSettings.portHandle, data, n);
    }
    int waiting(uint32_t* errors) override {
        return plat::serialWaiting(LinkSettings.portHandle, errors);
    }
    int read(uint8_t* data, int n) override {
        return plat::serialRead(LinkSettings.portHandle, data, n);
    }
    bool waitReadable(unsigned timeoutMs) override {
        return plat::serialWaitReadable(LinkSettings.portHandle, timeoutMs);
    }
    bool escape(unsigned function) override {
        return plat::serialEscape(LinkSettings.portHandle, function);
    }
};

}  // namespace

SerialLink& PortSerialLink() {
    static PlatformSerialLink link;
    return link;
}
