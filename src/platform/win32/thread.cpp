// SPDX-License-Identifier: MIT
// Threads of the Windows backend, and the unload hook that the DLL entry runs.
#include <windows.h>

#include <atomic>
#include <new>

#include "platform/platform.h"
#include "platform/win32/win32_handles.h"

namespace plat {

namespace {

void release(Thread* t) {
    if (t->refs.fetch_sub(1) == 1) delete t;
}

DWORD WINAPI trampoline(LPVOID p) {
    // While the handle is open the thread only gives up its reference here,
    // and once the procedure returns it touches no heap: from its start to
    // its end outside the procedure, the unload path may end it.
    Thread* t = static_cast<Thread*>(p);
    ThreadProc proc = t->proc;
    void* arg = t->arg;
    release(t);
    return static_cast<DWORD>(proc(arg));
}

}  // namespace

Thread* threadCreateSuspended(ThreadProc proc, void* arg) {
    Thread* t = proc != nullptr ? new (std::nothrow) Thread : nullptr;
    if (t == nullptr) {
        SetLastError(proc == nullptr ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    t->proc = proc;
    t->arg = arg;
    DWORD id = 0;
    t->handle = CreateThread(nullptr, 0, trampoline, t, CREATE_SUSPENDED, &id);
    if (t->handle == nullptr) {
        DWORD error = GetLastError();
        delete t;
        SetLastError(error);
        return nullptr;
    }
    return t;
}

bool threadResume(Thread* t) {
    if (t == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return ResumeThread(t->handle) != static_cast<DWORD>(-1);
}

bool threadSetNormalPriority(Thread* t) {
    if (t == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return SetThreadPriority(t->handle, THREAD_PRIORITY_NORMAL) != 0;
}

WaitResult threadJoin(Thread* t, unsigned timeoutMs) {
    if (t == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WaitResult::Failed;
    }
    DWORD r = WaitForSingleObject(t->handle, timeoutMs);
    return r == WAIT_OBJECT_0 ? WaitResult::Signaled : r == WAIT_TIMEOUT ? WaitResult::Timeout : WaitResult::Failed;
}

void threadClose(Thread* t) {
    if (t == nullptr) return;
    // A thread ended before it began (by the unload path) never gives up its
    // reference; one that ended has no use for it either way.
    bool ended = WaitForSingleObject(t->handle, 0) == WAIT_OBJECT_0;
    CloseHandle(t->handle);
    if (ended)
        delete t;
    else
        release(t);
}

WaitResult threadEndForUnload(Thread* t, unsigned timeoutMs) {
    if (t == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WaitResult::Failed;
    }
    // Under the loader lock a thread cannot leave by itself: its exit would
    // wait for the lock this thread holds. A terminated thread skips the DLL
    // notifications, so its handle is then signalled without the loader.
    if (WaitForSingleObject(t->handle, 0) != WAIT_OBJECT_0) TerminateThread(t->handle, 0);
    return threadJoin(t, timeoutMs);
}

}  // namespace plat
