// SPDX-License-Identifier: MIT
#include "link/serial_link.h"

#include "platform/platform.h"

// Before a request only stale input is dropped: output still on its way (the
// frame after a clear that awaits no answer) must reach the scale.
bool PortSerialLink::purge() { return plat::serialPurgeInput(handle_); }

bool PortSerialLink::write(const uint8_t* data, int n) { return plat::serialWrite(handle_, data, n); }

int PortSerialLink::waiting(uint32_t* errors) { return plat::serialWaiting(handle_, errors); }

int PortSerialLink::read(uint8_t* data, int n) { return plat::serialRead(handle_, data, n); }

bool PortSerialLink::waitReadable(unsigned timeoutMs) { return plat::serialWaitReadable(handle_, timeoutMs); }

bool PortSerialLink::escape(unsigned function) { return plat::serialEscape(handle_, function); }

bool PortSerialLink::getSettings(plat::SerialSettings* settings) { return plat::serialGetSettings(handle_, settings); }

bool PortSerialLink::setSettings(const plat::SerialSettings& settings) {
    return plat::serialSetSettings(handle_, settings);
}

bool PortSerialLink::hungUp() { return plat::serialHungUp(handle_); }
