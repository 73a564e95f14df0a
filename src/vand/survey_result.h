// SPDX-License-Identifier: MIT
// The texts of a line survey (analin) read into the survey structure. The
// texts come from the library's own survey, which bounds them; the reading
// is bounded all the same and takes nothing it does not recognise.
#pragma once

#include <cstddef>

#include "vand.h"

void ReadSurveyTexts(const char* sEntries, const char* kinds, const char* info, vand_survey* out);
