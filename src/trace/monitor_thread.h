// Owner of the status message queue and of the thread that writes it to the
// trace log file.
#pragma once

#include <cstddef>
#include <cstdint>

class CMonitorThread {
public:
    CMonitorThread();
    virtual ~CMonitorThread();

    int Init(int priority);
    int Activate();
    int Finish();
    int IsRunning() const { return running; }

    // Numbers the finished line and appends it to the queue.
    void InsertMessage(const char* line);

    // One batch: rotation, then every queued status message to the file.
    void WriteMessages();
    static void RotateLogFile();

    // Unload path: stops the thread without waiting on anything the loader
    // holds, and writes what is still queued from the calling thread.
    void StopForUnload(bool processExit);

    int running = 0;
};

extern CMonitorThread g_Monitor;

// The exported setdebug.
int32_t SetDebug(int32_t trace, int32_t info, int32_t data, int32_t errors);
