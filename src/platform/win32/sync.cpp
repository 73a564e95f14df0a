// SPDX-License-Identifier: MIT
// Locks and events of the Windows backend: critical sections and kernel events.
#include <windows.h>

#include <new>

#include "platform/platform.h"
#include "platform/win32/win32_handles.h"

namespace plat {

// Maps the backend's locks and events onto Win32 critical sections and event objects. A Lock
// builds its CRITICAL_SECTION inside its own storage_ bytes, which is why its size and alignment
// are checked here at compile time. An Event is a heap record that owns one kernel handle from
// eventCreate until eventClose; the set, reset and wait functions borrow that handle and turn a
// null Event away first.
static_assert(sizeof(CRITICAL_SECTION) <= 64, "Lock storage too small for a critical section");
static_assert(alignof(CRITICAL_SECTION) <= 8, "Lock storage alignment too small for a critical section");

namespace {
CRITICAL_SECTION* sectionIn(unsigned char* storage) { return reinterpret_cast<CRITICAL_SECTION*>(storage); }
}  // namespace

Lock::Lock() { InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }

Lock::~Lock() { DeleteCriticalSection(sectionIn(storage_)); }

void Lock::enter() { EnterCriticalSection(sectionIn(storage_)); }

void Lock::leave() { LeaveCriticalSection(sectionIn(storage_)); }

// A critical section is recursive, so this also succeeds for the thread that already owns it; each
// success needs its own leave().
bool Lock::tryEnter() { return TryEnterCriticalSection(sectionIn(storage_)) != 0; }

Event* eventCreate(bool manualReset, bool initiallySet) {
    HANDLE h = CreateEventA(nullptr, manualReset ? TRUE : FALSE, initiallySet ? TRUE : FALSE, nullptr);
    if (h == nullptr) return nullptr;
    Event* e = new (std::nothrow) Event{h, manualReset};
    if (e == nullptr) {
        CloseHandle(h);
        // Set after CloseHandle, so that the caller finds the allocation failure as the last
        // error.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return e;
}

void eventClose(Event* e) {
    if (e == nullptr) return;
    CloseHandle(e->handle);
    delete e;
}

bool eventSet(Event* e) { return e != nullptr && SetEvent(e->handle) != 0; }

bool eventReset(Event* e) { return e != nullptr && ResetEvent(e->handle) != 0; }

bool eventIsSet(Event* e) {
    if (e == nullptr) return false;
    if (WaitForSingleObject(e->handle, 0) != WAIT_OBJECT_0) return false;
    // Looking consumed an automatic event: it is set again.
    if (!e->manualReset) SetEvent(e->handle);
    return true;
}

WaitResult eventWait(Event* e, unsigned timeoutMs) {
    if (e == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WaitResult::Failed;
    }
    // The timeout passes unchanged: 0 polls, and 0xFFFFFFFF is INFINITE.
    DWORD r = WaitForSingleObject(e->handle, timeoutMs);
    return r == WAIT_OBJECT_0 ? WaitResult::Signaled : r == WAIT_TIMEOUT ? WaitResult::Timeout : WaitResult::Failed;
}

int eventWaitTwo(Event* first, Event* second, unsigned timeoutMs) {
    if (first == nullptr || second == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -2;
    }
    HANDLE both[2] = {first->handle, second->handle};
    // The lower index wins when both are set, as the interface asks.
    DWORD r = WaitForMultipleObjects(2, both, FALSE, timeoutMs);
    // Only the event whose index comes back is consumed when it is automatic; the other stays set
    // for a later wait.
    if (r == WAIT_OBJECT_0) return 0;
    if (r == WAIT_OBJECT_0 + 1) return 1;
    return r == WAIT_TIMEOUT ? -1 : -2;
}

}  // namespace plat
