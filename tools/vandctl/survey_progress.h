// SPDX-License-Identifier: MIT
// A survey of the line (ltest, analin) is one call that may last minutes:
// every silent address costs a whole failed exchange. While it runs, the
// library's trace log tells which address it reads ("CFG T <n> 4") and, for a
// gateway box, which line it selected ("Execute SetLin"); this follows the log
// and shows that on stderr.
#pragma once

#include <functional>

// Runs call on a thread of its own and returns its result. traceOn: the
// session's trace log is on already (in the current directory); otherwise a
// log is kept in a private directory for the time of the call and removed.
int RunSurveyShowingProgress(const char* name, const std::function<int()>& call, bool traceOn);
