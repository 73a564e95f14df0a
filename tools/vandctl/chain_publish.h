// SPDX-License-Identifier: MIT
// vandctl chain publish: the job a head office sends its stores, in the
// form the stores read it (docs/vandd-chain.md), checked by the stores' own
// parser before it leaves, so that a job every store would refuse is a
// mistake of the command line.
#pragma once

#include <string>
#include <vector>

struct ChainJobOrder {
    std::string id;                    // empty: NewChainJobId()
    std::string kind = "write";
    std::vector<std::string> targets;  // scale or group names, alike in every store
    std::string text, csv;             // UTF-8
    std::string deadline, start;       // RFC 3339, or empty
};

// A new id, unlikely to be any other's: the time and random digits.
std::string NewChainJobId();

// The job's payload. Throws UsageError naming what the stores would refuse.
std::string ChainJobPayload(const ChainJobOrder& order);

// Whether a chain's or a store's id can be one (it stands in the topics):
// 1-64 letters, digits, - _ . as the stores' configuration takes them.
bool ValidChainName(const std::string& name);
