// SPDX-License-Identifier: MIT
#include "metrics_text.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace vandd::http {
namespace {

// Goes before a metric's first sample. The header is written even when a map below is empty, so
// the metric stays declared with no samples.
void Head(std::ostringstream& out, const char* name, const char* type, const char* help) {
    out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
}

// A label value with the three characters the format escapes.
std::string Label(const std::string& value) {
    std::string out;
    for (char c : value) {
        // Each character is looked at once, so an added backslash is not escaped again: a"b
        // becomes a\"b.
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// printf would spell these values nan and inf, so they are written by hand as the format wants
// them. Otherwise nine significant digits without trailing zeros, which fits well within buf.
std::string Number(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", value);
    return buf;
}

}  // namespace

std::string metricsText(const Metrics& m, const std::vector<std::pair<std::string, int>>& jobsByState) {
    std::ostringstream out;
    Head(out, "vandd_scales", "gauge", "Scales configured.");
    out << "vandd_scales " << m.scalesTotal << '\n';
    Head(out, "vandd_scales_online", "gauge", "Scales that answered their last probe.");
    out << "vandd_scales_online " << m.scalesOnline << '\n';
    Head(out, "vandd_jobs", "gauge", "Jobs by state.");
    for (const auto& [state, n] : jobsByState) out << "vandd_jobs{state=\"" << Label(state) << "\"} " << n << '\n';
    Head(out, "vandd_targets", "gauge", "Target scales of jobs by state.");
    for (const auto& [state, n] : m.targetsByState)
        out << "vandd_targets{state=\"" << Label(state) << "\"} " << n << '\n';
    Head(out, "vandd_lines_sent_total", "counter", "Lines that scales acknowledged.");
    out << "vandd_lines_sent_total " << m.linesSent << '\n';
    Head(out, "vandd_failures_total", "counter", "Failed exchanges by result code.");
    for (const auto& [code, n] : m.failuresByCode) out << "vandd_failures_total{code=\"" << code << "\"} " << n << '\n';
    Head(out, "vandd_exchange_latency_seconds", "histogram", "Time from request to reply of an exchange with a scale.");
    // Buckets are cumulative; +Inf is the count, whatever the service sent
    // beyond its bounds.
    uint64_t previous = 0;
    for (size_t i = 0; i < m.latencyBucketsMs.size(); ++i) {
        // Each count is first raised to the one before it, then capped at the total. Counts 5, 3,
        // 12 with latencyCount 10 go out as 5, 5, 10. A bound without a count repeats the previous
        // figure, so the buckets never fall and never pass +Inf.
        uint64_t n = i < m.latencyCounts.size() ? m.latencyCounts[i] : previous;
        if (n < previous) n = previous;
        if (n > m.latencyCount) n = m.latencyCount;
        previous = n;
        // Bounds are held in milliseconds but the metric is in seconds: 250 gives le="0.25".
        out << "vandd_exchange_latency_seconds_bucket{le=\"" << Number(m.latencyBucketsMs[i] / 1000.0) << "\"} " << n
            << '\n';
    }
    out << "vandd_exchange_latency_seconds_bucket{le=\"+Inf\"} " << m.latencyCount << '\n';
    out << "vandd_exchange_latency_seconds_sum " << Number(m.latencySumMs / 1000.0) << '\n';
    out << "vandd_exchange_latency_seconds_count " << m.latencyCount << '\n';
    return out.str();
}

}  // namespace vandd::http
