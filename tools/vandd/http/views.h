// SPDX-License-Identifier: MIT
// The service's plain values as the API's JSON: snake_case members, a time
// that is not known is null.
#pragma once

#include <nlohmann/json.hpp>

#include "service.h"

namespace vandd::http {

nlohmann::json scaleJson(const ScaleView& scale);
// With the differences of a verify, the records of a read.
nlohmann::json targetJson(const TargetView& target, const std::string& kind);
// full: with each target scale; otherwise with counts of targets by state.
nlohmann::json jobJson(const JobView& job, bool full);
// A line survey: every address, silent ones too.
nlohmann::json surveyJson(const std::string& scale, const LineSurvey& survey);
// A verify job's findings, scale by scale.
nlohmann::json reportJson(const JobView& job);

}  // namespace vandd::http
