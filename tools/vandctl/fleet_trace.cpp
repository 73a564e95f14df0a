// SPDX-License-Identifier: MIT
#include "fleet_trace.h"

#include <cerrno>
#include <cstring>

// Writes the trace lines of many handles into one file, each led by its scale's address. The file
// must be opened before attach, which does nothing without it. Each attached handle gets its own
// Source, which OnLine uses to find its way back to write. One lock guards the list of sources,
// another the file.
bool FleetTrace::open(const std::string& path, std::string* why) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) *why = "cannot write the trace " + path + ": " + std::strerror(errno);
    return file_ != nullptr;
}

FleetTrace::~FleetTrace() {
    if (file_ != nullptr) std::fclose(file_);
}

void FleetTrace::attach(vand_t* h, const std::string& address) {
    if (file_ == nullptr || h == nullptr) return;
    Source* source;
    {
        std::lock_guard<std::mutex> hold(sourcesLock_);
        // Allocated on its own, so the pointer given to the library stays valid as the list grows.
        sources_.push_back(std::unique_ptr<Source>(new Source{this, address}));
        source = sources_.back().get();
    }
    (void)vand_set_trace(h, &FleetTrace::OnLine, source);
}

void FleetTrace::OnLine(void* user, int, int, const char* line) {
    const Source* source = static_cast<const Source*>(user);
    source->trace->write(source->address, line);
}

// The line's own end (CR LF) gives way to the file's: one line a trace line,
// whole, however the scales' threads interleave.
void FleetTrace::write(const std::string& address, const char* line) {
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
    std::lock_guard<std::mutex> hold(lock_);
    std::fprintf(file_, "%s %.*s\n", address.c_str(), static_cast<int>(n), line);
    // Flushed line by line, so the trace is there even if the program ends abruptly.
    std::fflush(file_);
}
