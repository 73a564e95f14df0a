// SPDX-License-Identifier: MIT
// The one narrow interface between the library and the operating system.
// Everything above this header is portable; the backends live in posix/ and
// win32/. Handles are opaque; results are plain booleans and counts, with the
// system error number available from lastError() right after a failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

// ---------------------------------------------------------------- clocks
// Milliseconds from an arbitrary origin that never jumps; every elapsed-time
// measure uses it.
uint64_t monotonicMs();
// Seconds of the calendar clock (the C runtime's time()).
int64_t calendarSeconds();
struct LocalTime {
    int hour, minute, second, millisecond;
};
LocalTime localTime();
void sleepMs(unsigned ms);

// ---------------------------------------------------------------- errors
uint32_t lastError();
void setLastError(uint32_t code);
// System text for an error code, as the system gives it (a Windows text ends
// in CR LF). Always zero-terminated within cap; returns the length written.
size_t errorText(uint32_t code, char* out, size_t cap);

// ---------------------------------------------------------------- locks, events, threads
class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void enter();
    void leave();
    bool tryEnter();

private:
    alignas(8) unsigned char storage_[64];
};

class LockGuard {
public:
    explicit LockGuard(Lock& l) : lock_(l) { lock_.enter(); }
    ~LockGuard() { lock_.leave(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Lock& lock_;
};

struct Event;  // opaque
enum class WaitResult { Signaled, Timeout, Failed };
const unsigned kWaitForever = 0xFFFFFFFFu;

Event* eventCreate(bool manualReset, bool initiallySet);
void eventClose(Event* e);
bool eventSet(Event* e);
bool eventReset(Event* e);
// True when the event is set; an auto-reset event is not consumed.
bool eventIsSet(Event* e);
WaitResult eventWait(Event* e, unsigned timeoutMs);
// Waits for the first of two events. Returns 0 or 1 for the event that ended
// the wait (0 wins when both are set), -1 on time-out, -2 on failure.
int eventWaitTwo(Event* first, Event* second, unsigned timeoutMs);

struct Thread;  // opaque
typedef unsigned (*ThreadProc)(void* arg);
// Creates a thread that does not run until threadResume().
Thread* threadCreateSuspended(ThreadProc proc, void* arg);
bool threadResume(Thread* t);
bool threadSetNormalPriority(Thread* t);
// Waits for the end of the thread; Signaled when it ended.
WaitResult threadJoin(Thread* t, unsigned timeoutMs);
// Releases the handle; the thread itself is not affected.
void threadClose(Thread* t);
// Unload path only, for a thread that has finished its work and holds no
// lock: makes sure it is gone before the library's code goes away. On Windows
// a thread's normal exit needs the loader lock that an unloading library
// holds, so the thread is terminated there and then awaited; POSIX joins.
WaitResult threadEndForUnload(Thread* t, unsigned timeoutMs);

// ---------------------------------------------------------------- unload hook
// The Windows DLL entry runs the handler at process detach, before any static
// destructor, with processExit true when the whole process is ending (its
// other threads are gone by then). POSIX has no such entry: static
// destructors do the work there, and the handler is only kept.
typedef void (*UnloadHandler)(bool processExit);
void setUnloadHandler(UnloadHandler handler);
void runUnloadHandler(bool processExit);

// ---------------------------------------------------------------- user interface, diagnostics
// Modal stop box on Windows; one line on stderr elsewhere (never blocks).
void warningBox(const char* text, const char* caption);
// Debugger output on Windows; stderr elsewhere, only when VANDDLL_DEBUG is set.
void debugOutput(const char* text);

// ---------------------------------------------------------------- text
// Code-page conversion of n bytes (in place allowed). OEM is code page 850 and
// ANSI 1252 on POSIX; the system's pages on Windows.
void oemToAnsi(const char* src, char* dst, size_t n);
void ansiToOem(const char* src, char* dst, size_t n);

// ---------------------------------------------------------------- files
bool fileExists(const char* path);
// Size in bytes, or -1 when the file cannot be opened for reading.
int64_t fileSize(const char* path);
bool fileRemove(const char* path);
bool fileRename(const char* from, const char* to);
// Renames from to to, replacing the file that to names, if any. A file
// replaced passes on its permissions: on Windows its attributes and access
// rules go over to from here; on POSIX from took them when it was made
// (fileCreateNew with to as the file it replaces).
bool fileReplace(const char* from, const char* to);

// What stands at the path a file written for a caller is to take.
enum class FileTarget {
    Missing,   // nothing: the file is made there
    Regular,   // a regular file, which the new one replaces
    ReadOnly,  // a regular file that may not be written
    NotAFile,  // a directory, a device, a pipe, a socket, or a link that leads nowhere
};
// Looks at path before anything is written there. A symbolic link is
// followed: the file it leads to is the one replaced, and the link stays.
// resolved (cap bytes) receives the path to write: path itself, or where the
// link leads. False, with nothing to write, when that does not fit.
bool fileTarget(const char* path, FileTarget* kind, char* resolved, size_t cap);

struct File;  // opaque
// Opens for appending, creating when missing; nullptr on failure.
File* fileOpenAppend(const char* path);
// Creates path for writing; fails when something of that name exists already,
// so that nobody else's file is ever opened by mistake. When replacing names
// the file that this one is to replace, POSIX makes it with that file's
// permission bits from the start (and its owner and group where the system
// allows), so nobody reads it who could not read that one; Windows passes
// them on in fileReplace.
File* fileCreateNew(const char* path, const char* replacing = nullptr);
// written, when given, receives the bytes that reached the file, also when the
// write fails part of the way (a full disk).
bool fileWrite(File* f, const void* data, size_t n, size_t* written = nullptr);
bool fileClose(File* f);

// ---------------------------------------------------------------- serial port
struct SerialPort;  // opaque

// Line settings in the Windows encodings: parity 0 none, 1 odd, 2 even,
// 3 mark, 4 space; stopBits 0 one, 1 one and a half, 2 two.
struct SerialSettings {
    uint32_t baudRate;
    uint8_t byteSize;
    uint8_t parity;
    uint8_t stopBits;
    bool softwareFlowControl;
};

// Opens port "COM<number>": the real port on Windows; on POSIX the device named
// by VANDDLL_COM<number>, or /dev/ttyS<number-1>. nullptr on failure.
SerialPort* serialOpen(unsigned number);
// Opens the serial device at path as serialOpen does (Windows: a bare
// "COM<n>" is given its device prefix). Null on failure, with lastError set.
SerialPort* serialOpenPath(const char* path);
void serialClose(SerialPort* p);
bool serialSetupQueues(SerialPort* p, unsigned inBytes, unsigned outBytes);
// Reads return at once with whatever has arrived; writes have no time-out.
bool serialSetImmediateTimeouts(SerialPort* p);
bool serialSetEventMask(SerialPort* p, uint32_t mask);
// Abandons and discards pending input and output.
bool serialPurge(SerialPort* p);
// Discards pending input only: what was written before still goes out.
bool serialPurgeInput(SerialPort* p);
bool serialGetSettings(SerialPort* p, SerialSettings* s);
bool serialSetSettings(SerialPort* p, const SerialSettings& s);
bool serialEscape(SerialPort* p, unsigned function);
// Bytes waiting in the driver, -1 when the status query failed. errors
// receives the communication error flags (Windows CE_* values).
int serialWaiting(SerialPort* p, uint32_t* errors);
// Reads at most n bytes that have already arrived; -1 on failure.
int serialRead(SerialPort* p, void* buf, int n);
// Writes all n bytes; false on failure.
bool serialWrite(SerialPort* p, const void* buf, int n);
// Sleeps until a byte is waiting or timeoutMs has passed; true when a byte is
// waiting. Costs no processor time while it waits. Returns false at once when
// the device has gone away (serialHungUp).
bool serialWaitReadable(SerialPort* p, unsigned timeoutMs);
// Whether the device went away under the open port (a pty whose other end
// closed, an adapter pulled out): nothing will come through it again until it
// is closed and opened anew.
bool serialHungUp(SerialPort* p);

// ---------------------------------------------------------------- UDP socket
struct UdpSocket;  // opaque

// Socket library start-up; 0 when version 1.1 (or later) is granted, otherwise
// the code the start-up returned. socketCleanup() undoes one start-up.
int socketStartup();
bool socketCleanup();
UdpSocket* udpCreate();
// ipv4 in host byte order (127.0.0.1 is 0x7F000001).
bool udpConnect(UdpSocket* s, uint32_t ipv4, uint16_t port);
bool udpSetNonBlocking(UdpSocket* s);
// Returns the bytes sent, -1 on failure.
int udpSend(UdpSocket* s, const void* buf, int n);
// Takes one datagram if one is waiting: returns its size (the real size,
// larger than cap when it did not fit, with *truncated set), 0 for an empty
// datagram, -1 when none is waiting or on failure.
int udpReceive(UdpSocket* s, void* buf, int cap, bool* truncated);
bool udpWaitReadable(UdpSocket* s, unsigned timeoutMs);
// Whether error (lastError() right after a failed udpSend or udpReceive) is
// the peer's refusal: nothing listens on the port the socket is connected to.
bool udpRefused(uint32_t error);
bool udpShutdown(UdpSocket* s);
bool udpClose(UdpSocket* s);
// Dotted address of this computer's first address; false when the host name
// does not resolve.
bool localHostAddress(char* out, size_t cap);
// Dotted text of the first IPv4 address of host (a name or an address),
// through the system's resolver; false when it has none. On Windows the
// socket library must be started.
bool resolveIpv4(const char* host, char* out, size_t cap);

}  // namespace plat
