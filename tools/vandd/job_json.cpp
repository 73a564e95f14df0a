// SPDX-License-Identifier: MIT
#include "job_json.h"

#include <limits>

#include "rfc3339.h"

namespace vandd {
namespace {

using nlohmann::json;

// Turns a JSON object into a JobRequest, or into a refusal with a code, the member at fault and a
// reason. parseJobJson() walks the members, checks the type and range of each and stops at the
// first bad one; then it looks for missing members and passes the request to finishJob(), which
// checks the kind, the two times and that text and csv are not both given. Either way the result
// is a JobParse: Refuse() leaves ok false, and only finishJob() sets it.
const char* const kKinds[] = {"write", "verify", "clear_totals", "block", "read", "picture", "label"};

// finishJob() spells the same seven kinds out in its message, so a kind added to kKinds has to be
// added there too.
bool KnownKind(const std::string& kind) {
    for (const char* k : kKinds)
        if (kind == k) return true;
    return false;
}

JobParse Refuse(const std::string& code, const std::string& field, const std::string& message) {
    JobParse out;
    out.code = code;
    out.field = field;
    out.message = message;
    return out;
}

JobParse BadField(const std::string& field, const std::string& expected) {
    return Refuse("bad_field", field, "\"" + field + "\": " + expected);
}

}  // namespace

JobParse refuseJob(const std::string& code, const std::string& field, const std::string& message) {
    return Refuse(code, field, message);
}

JobParse finishJob(JobRequest request) {
    if (!KnownKind(request.kind))
        return BadField("kind", "one of write, verify, clear_totals, block, read, picture, label");
    // An empty string counts as not given, here and for the two times below, so "text": ""
    // together with a "csv" passes.
    if (!request.text.empty() && !request.csv.empty())
        return Refuse("bad_field", "csv", "\"text\" and \"csv\" exclude each other");
    if (!request.start.empty() && !isRfc3339(request.start))
        return BadField("start", "an RFC 3339 time such as 2026-12-24T06:00:00Z is expected");
    if (!request.deadline.empty() && !isRfc3339(request.deadline))
        return BadField("deadline", "an RFC 3339 time such as 2026-12-24T18:00:00+01:00 is expected");
    request.source = "http";
    JobParse out;
    out.ok = true;
    out.request = std::move(request);
    return out;
}

// Takes four characters at a time as one group of 24 bits, 6 from each. "TWE=" has one pad: 19,
// 22, 4 and 0 make 0x4D6100, of which the bytes 4D and 61 are kept. Empty text gives true and no
// bytes; on false, bytes may hold the groups before the bad one.
bool decodeBase64(const std::string& text, std::vector<uint8_t>& bytes) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    bytes.clear();
    if (text.size() % 4 != 0) return false;
    for (size_t at = 0; at < text.size(); at += 4) {
        bool last = at + 4 == text.size();
        int pad = 0;
        // Padding is looked for only in the last group. An '=' anywhere else reaches value(),
        // which gives -1 for it, and the text is refused.
        if (last && text[at + 3] == '=') pad = text[at + 2] == '=' ? 2 : 1;
        uint32_t group = 0;
        for (int i = 0; i < 4; ++i) {
            int v = i >= 4 - pad ? 0 : value(text[at + static_cast<size_t>(i)]);
            if (v < 0) return false;
            group = group << 6 | static_cast<uint32_t>(v);
        }
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        if (pad < 2) bytes.push_back(static_cast<uint8_t>(group >> 8));
        if (pad < 1) bytes.push_back(static_cast<uint8_t>(group));
    }
    return true;
}

JobParse parseJobJson(const json& body) {
    if (!body.is_object()) return Refuse("bad_request", "", "the body must be a JSON object");
    JobRequest request;
    request.op.clear();
    bool haveKind = false, haveTargets = false;
    auto text = [](const json& v, std::string& into) {
        if (!v.is_string()) return false;
        into = v.get<std::string>();
        return true;
    };
    // high must not be negative. The unsigned test comes before the conversion, because
    // 9223372036854775808 would come out as a negative int64_t. A number written 5.0 is a float
    // and is refused. into may be overwritten even when the result is false.
    auto integer = [](const json& v, int64_t& into, int64_t low, int64_t high) {
        if (!v.is_number_integer()) return false;
        if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(high)) return false;
        into = v.get<int64_t>();
        return into >= low && into <= high;
    };
    // Writes into only on success. The cast loses nothing as long as low and high lie within int,
    // as in the calls below.
    auto small = [&](const json& v, int& into, int64_t low, int64_t high) {
        int64_t n = 0;
        if (!integer(v, n, low, high)) return false;
        into = static_cast<int>(n);
        return true;
    };
    // nlohmann::json keeps members sorted by key, so of several bad members the first in that
    // order is named, whatever their order in the text.
    for (const auto& [key, v] : body.items()) {
        if (key == "kind") {
            if (!text(v, request.kind)) return BadField(key, "a string is expected");
            haveKind = true;
        } else if (key == "targets") {
            // The message holds the limit as a plain number; change it along with kMaxJobTargets.
            if (!v.is_array() || v.empty() || v.size() > kMaxJobTargets)
                return BadField(key, "an array of 1 to 1024 scale or group names is expected");
            for (const json& t : v) {
                // The type test must come first: get_ref() throws on a value that is not a string.
                if (!t.is_string() || t.get_ref<const std::string&>().empty())
                    return BadField(key, "each target must be a non-empty string");
                request.targets.push_back(t.get<std::string>());
            }
            haveTargets = true;
        } else if (key == "text" || key == "csv" || key == "op" || key == "picture" || key == "start" ||
                   key == "deadline") {
            std::string& into = key == "text"      ? request.text
                                : key == "csv"     ? request.csv
                                : key == "op"      ? request.op
                                : key == "picture" ? request.picture
                                : key == "start"   ? request.start
                                                   : request.deadline;
            if (!text(v, into)) return BadField(key, "a string is expected");
        } else if (key == "first" || key == "last") {
            if (!small(v, key == "first" ? request.first : request.last, 0, 65535))
                return BadField(key, "an integer from 0 to 65535 is expected");
        } else if (key == "value") {
            if (!small(v, request.value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
                return BadField(key, "an integer is expected");
        } else if (key == "label") {
            if (!small(v, request.label, 0, 65535)) return BadField(key, "an integer from 0 to 65535 is expected");
        } else if (key == "data") {
            if (!v.is_string() || !decodeBase64(v.get<std::string>(), request.data))
                return BadField(key, "the file's bytes in base64 are expected");
        } else if (key == "corrects_job" || key == "verifies_job") {
            int64_t id = 0;
            if (!integer(v, id, 1, std::numeric_limits<int64_t>::max()))
                return BadField(key, "a job id (a positive integer) is expected");
            (key == "corrects_job" ? request.correctsJob : request.verifiesJob) = id;
        } else {
            return Refuse("unknown_field", key, "unknown member \"" + key + "\"");
        }
    }
    if (!haveKind) return Refuse("missing_field", "kind", "\"kind\" is required");
    // A correction goes to the scales its verify found different.
    if (!haveTargets && !request.correctsJob) return Refuse("missing_field", "targets", "\"targets\" is required");
    // A missing op and an empty one both get JobRequest's own default.
    if (request.op.empty()) request.op = JobRequest{}.op;
    return finishJob(std::move(request));
}

}  // namespace vandd
