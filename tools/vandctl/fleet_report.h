// SPDX-License-Identifier: MIT
// The report of push and pull: one row per scale under a heading, or with
// --json one object per scale; then a summary of the whole run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fleet_jobs.h"

// The width of the SCALE column: the longest address of the run, at least
// the width a dotted address with its port takes.
size_t ScaleColumnWidth(const std::vector<ScaleAddress>& scales);

std::string PushHeading(size_t width);
std::string PushRow(const PushResult& r, size_t width);
std::string PushJson(const PushResult& r);

std::string PullHeading(size_t width);
std::string PullRow(const PullResult& r, size_t width);
std::string PullJson(const PullResult& r);

struct RunSummary {
    const char* command;  // "push" or "pull"
    size_t scales = 0;
    size_t succeeded = 0;
    double elapsedMs = 0;
};

std::string SummaryRow(const RunSummary& s);
std::string SummaryJson(const RunSummary& s);
