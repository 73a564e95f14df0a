// SPDX-License-Identifier: MIT
// What libvand's survey of a line found, as the service shows it: one entry
// per address of the kind list, silent ones too, with each answering
// scale's information line taken apart into its name and set-up numbers.
#pragma once

#include <string>
#include <vector>

#include "service.h"
#include "vand.h"

namespace vandd {

// The information line "T nn NAME F2 ... F10" split into the name (which may
// hold blanks) and the nine numbers after it; false when the line has not
// that shape (name and setup are then left empty).
bool SplitScaleInfo(const std::string& info, std::string& name, std::vector<std::string>& setup);

// The addresses and S entries of survey; the configured names are the
// caller's to add.
LineSurvey SurveyView(const vand_survey& survey);

}  // namespace vandd
