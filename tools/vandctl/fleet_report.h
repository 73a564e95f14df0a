// SPDX-License-Identifier: MIT
// The report of push and pull: one row per scale under a heading, or with
// --json one object per scale; then a summary of the whole run.
#pragma once

#include <string>

#include "fleet_jobs.h"

std::string PushHeading();
std::string PushRow(const PushResult& r);
std::string PushJson(const PushResult& r);

std::string PullHeading();
std::string PullRow(const PullResult& r);
std::string PullJson(const PullResult& r);

struct RunSummary {
    const char* command;  // "push" or "pull"
    size_t scales = 0;
    size_t succeeded = 0;
    double elapsedMs = 0;
};

std::string SummaryRow(const RunSummary& s);
std::string SummaryJson(const RunSummary& s);
