#include "link/datagram_link.h"

#include "link/socket_link.h"
#include "platform/platform.h"

namespace {

class PlatformDatagramLink : public DatagramLink {
public:
    int send(const uint8_t* data, int n) override { return plat::udpSend(g_Socket, data, n); }
    int receive(uint8_t* data, int cap, bool* truncated) override {
        return plat::udpReceive(g_Socket, data, cap, truncated);
    }
    bool waitReadable(unsigned timeoutMs) override {
        return plat::udpWaitReadable(g_Socket, timeoutMs);
    }
};

}  // namespace

DatagramLink& SocketDatagramLink() {
    static PlatformDatagramLink link;
    return link;
}
