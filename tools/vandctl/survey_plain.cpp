// SPDX-License-Identifier: MIT
// The survey without its progress display, where that cannot follow the log.
#include "survey_progress.h"

int RunSurveyShowingProgress(const char*, const std::function<int()>& call, bool) { return call(); }
