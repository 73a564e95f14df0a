// SPDX-License-Identifier: MIT
// Threads of the Windows backend, and the unload hook that the DLL entry runs.
#include <windows.h>

#include <atomic>
#include <new>

#include "platform/platform.h"
#include "platform/win32/win32_handles.h"

namespace plat {

namespace {

struct StartBlock {
    ThreadProc proc;
    void* arg;
};

DWORD WINAPI trampoline(LPVOID p) {
    // The start block is freed before the procedure runs: once the procedure
    // returns, this thread touches no heap, so the unload path may end it.
    StartBlock start = *static_cast<StartBlock*>(p);
    delete static_cast<StartBlock*>(p);
    return static_cast<DWORD>(start.proc(start.arg));
}

}  // namespace

Thread* threadCreateSuspended(ThreadProc proc, void* arg) {
    StartBlock* start = new (std::nothrow) StartBlock{proc, arg};
    Thread* t = new (std::nothrow) Thread{nullptr};
    if (proc == nullptr || start == nullptr || t == nullptr) {
        delete start;
        delete t;
        SetLastError(proc == nullptr ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    DWORD id = 0;
    t->handle = CreateThread(nullptr, 0, trampoline, start, CREATE_SUSPENDED, &id);
    if (t->handle == nullptr) {
        DWORD error = GetLastError();
        delete start;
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
    CloseHandle(t->handle);
    delete t;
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
