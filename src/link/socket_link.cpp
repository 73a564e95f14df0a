// SPDX-License-Identifier: MIT
// The Ethernet side of the link object: one connected UDP socket to a scale.
#include "link/socket_link.h"

#include <cstdio>
#include <cstring>

#include "vanddll.h"
#include "core/link_settings.h"
#include "link/comm_port.h"
#include "trace/trace.h"

namespace {


// Used when this computer's own name does not resolve: the address is only
// traced, and the loopback address says plainly that none was found.
const char kFallbackLocalIp[] = "127.0.0.1";

// An error code that reads as success would report a failed open as an open
// link.
int32_t FailureCode(uint32_t error) {
    return error != 0 ? static_cast<int32_t>(error) : VANDDLL_E_CONNECT;
}

void OpenTrace(const char* function, const char* text) { TraceLine(TraceLevel::Link, TraceKind::Info, function, text); }

void CloseTrace(const char* text) { TraceLine(TraceLevel::Link, TraceKind::Info, "CortarConexion", text); }

}  // namespace

// Leading zeros are refused: the system's own converter reads them as octal,
// so "010.0.0.1" would not be the scale the caller meant.
bool ParseDottedIpv4(const char* text, uint32_t* address) {
    if (text == nullptr) return false;
    const char* p = text;
    uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*p != '.') return false;
            ++p;
        }
        if (*p < '0' || *p > '9') return false;
        if (p[0] == '0' && p[1] >= '0' && p[1] <= '9') return false;
        unsigned n = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            if (++digits > 3) return false;
            n = n * 10 + static_cast<unsigned>(*p - '0');
            ++p;
        }
        if (n > 255) return false;
        value = (value << 8) | n;
    }
    if (*p != '\0') return false;
    if (address != nullptr) *address = value;
    return true;
}

void CCommPort::DropSocket() {
    (void)plat::udpClose(g_Socket);
    g_Socket = nullptr;
}

int32_t CCommPort::OpenSocket(const char* address, int32_t localPort, int32_t remotePort) {
    if (ethernetInUse != 0) return VANDDLL_E_SOCKET_OPEN;
    if (portOpen != 0) return VANDDLL_E_OTHER_LINK;

    int started = plat::socketStartup();
    if (started != 0) {
        ethernetInUse = 0;
        OpenTrace("Winsock Library", "Error version winsock");
        return started;
    }

    // From here on every failure undoes the start-up, so that opens and
    // closes stay paired whatever happens.
    g_Socket = plat::udpCreate();
    if (g_Socket == nullptr) {
        uint32_t error = plat::lastError();
        ethernetInUse = 0;
        OpenTrace("Create Socket", "Error al crear Socket");
        (void)plat::socketCleanup();
        return FailureCode(error);
    }

    // Only a plain dotted address names a scale; any other text would be
    // turned into some address by the system's converter.
    uint32_t ip = 0;
    if (!ParseDottedIpv4(address, &ip) ||
        !plat::udpConnect(g_Socket, ip, static_cast<uint16_t>(remotePort))) {
        ethernetInUse = 0;
        OpenTrace("Conexi\xF3n Socket", "Error al conectar Socket");
        DropSocket();
        (void)plat::socketCleanup();
        return VANDDLL_E_CONNECT;
    }
    ethernetInUse = 1;

    if (!plat::localHostAddress(g_SocketInfo.localIp, sizeof g_SocketInfo.localIp)) {
        std::snprintf(g_SocketInfo.localIp, sizeof g_SocketInfo.localIp, "%s", kFallbackLocalIp);
    }
    std::snprintf(g_SocketInfo.destIp, sizeof g_SocketInfo.destIp, "%s", address);
    g_SocketInfo.localPort = localPort;
    g_SocketInfo.destPort = remotePort;

    char line[128];
    OpenTrace("EstablecerConexion", "Conexi\xF3n UDP Socket oberta correctament");
    std::snprintf(line, sizeof line, "%s%i", "Puerto Local: ", g_SocketInfo.localPort);
    OpenTrace("EstablecerConexion", line);
    std::snprintf(line, sizeof line, "%s%s", "Ip Local: ", g_SocketInfo.localIp);
    OpenTrace("EstablecerConexion", line);
    std::snprintf(line, sizeof line, "%s%i", "Port Desti: ", g_SocketInfo.destPort);
    OpenTrace("EstablecerConexion", line);
    std::snprintf(line, sizeof line, "%s%s", "Ip Desti: ", g_SocketInfo.destIp);
    OpenTrace("EstablecerConexion", line);

    if (!plat::udpSetNonBlocking(g_Socket)) {
        uint32_t error = plat::lastError();
        ethernetInUse = 0;
        OpenTrace("Desbloq.Socket", "Error al desbloquear socket");
        DropSocket();
        (void)plat::socketCleanup();
        return FailureCode(error);
    }
    return 0;
}

int32_t CCommPort::CloseSockets() {
    if (ethernetInUse == 0) return 0;
    ethernetInUse = 0;

    plat::UdpSocket* s = g_Socket;
    g_Socket = nullptr;
    if (s == nullptr) {
        // Marked open without a socket of ours: nothing to shut or start down.
        CloseTrace("Socket Closed");
        return 0;
    }
    if (!plat::udpShutdown(s)) {
        uint32_t error = plat::lastError();
        (void)plat::udpClose(s);
        (void)plat::socketCleanup();
        CloseTrace("Failed Port Closed in ShutDown");
        return FailureCode(error);
    }
    if (!plat::udpClose(s)) {
        uint32_t error = plat::lastError();
        (void)plat::socketCleanup();
        CloseTrace("Failed Port Closed in close Socket");
        return FailureCode(error);
    }
    if (!plat::socketCleanup()) {
        uint32_t error = plat::lastError();
        CloseTrace("Failed Closed in WSACleanup");
        return FailureCode(error);
    }
    CloseTrace("Socket Closed");
    return 0;
}

int32_t CCommPort::SendCarsSocket(const uint8_t* bytes, int length) {
    return ::SendCarsSocket(ownDatagram_, bytes, length) ? 1 : 0;
}
