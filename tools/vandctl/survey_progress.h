// SPDX-License-Identifier: MIT
// A survey of the line (analin) is one call that may last minutes: every
// silent address costs a whole failed exchange. While it runs, the handle's
// trace tells which address it reads ("CFG T <n> 4") and, for a gateway box,
// which line it selected ("Execute SetLin"); this shows that on stderr.
#pragma once

#include <functional>

#include "vand.h"

// Runs call, a survey over h, with h's trace lines going to the display for
// its time, and returns its result.
int RunSurveyShowingProgress(vand_t* h, const char* name, const std::function<int()>& call);
