// SPDX-License-Identifier: MIT
// vandctl chain status: each store's report on a job, as the store left it
// on the broker, made one table of the chain: which stores' scales have the
// job, which are at it, which failed and which said nothing.
#pragma once

#include <string>
#include <vector>

#include "json_output.h"

struct StoreStatus {
    std::string store;
    std::string state;   // "done", "waiting", "failed" or "silent" (no report)
    Json report;         // the store's own, as read; null when silent
    size_t scales = 0, scalesDone = 0;
    std::vector<std::string> details;   // each scale short of done, or why the store refused the job
};

// report: the payload on the store's status topic of the job, or null when
// none came.
StoreStatus ClassifyStore(const std::string& store, const std::string* report);

// Every store done (and at least one): no store failed, some not done yet:
// a store failed (exit_status.h).
int ChainStatusExit(const std::vector<StoreStatus>& stores);

std::string ChainStatusTable(const std::string& job, const std::vector<StoreStatus>& stores);
Json ChainStatusJson(const std::string& chain, const std::string& job, const std::vector<StoreStatus>& stores);
