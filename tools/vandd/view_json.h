// SPDX-License-Identifier: MIT
// The service's views as the API's JSON objects (the HTTP front end and the
// hot folder's reports show the same).
#pragma once

#include <nlohmann/json.hpp>

#include "service.h"

namespace vandd {

nlohmann::json ScaleJson(const ScaleView& s);
nlohmann::json TargetJson(const TargetView& t);
nlohmann::json JobJson(const JobView& j);
// A few lines for a person: the job, then a line per scale.
std::string JobText(const JobView& j);

}  // namespace vandd
