// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "service.h"

namespace vandd::http {

// The figures in the Prometheus text exposition format (version 0.0.4);
// jobsByState beside the service's own figures.
std::string metricsText(const Metrics& metrics, const std::vector<std::pair<std::string, int>>& jobsByState);

}  // namespace vandd::http
