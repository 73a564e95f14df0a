// SPDX-License-Identifier: MIT
#include "line_survey.h"

#include <algorithm>
#include <cstring>

namespace vandd {
namespace {

// Turns libvand's survey struct into the service's LineSurvey. SurveyView() lists the addresses of
// the kind list first, then scales that answered outside it, then the S entries; for an address
// with a scale entry it has SplitScaleInfo() take the information line apart. A line that does not
// split stays in info as it came, with name and setup empty.
constexpr size_t kSetupFields = 9;

std::string KindOf(char kind) {
    if (kind == 'M' || kind == 'S') return std::string(1, kind);
    return kind == '0' ? "none" : "unknown";
}

}  // namespace

bool SplitScaleInfo(const std::string& info, std::string& name, std::vector<std::string>& setup) {
    name.clear();
    setup.clear();
    // "T nn " with the number in two digits or more.
    size_t at = 2;
    if (info.compare(0, 2, "T ") != 0) return false;
    while (at < info.size() && info[at] >= '0' && info[at] <= '9') ++at;
    // at starts at 2, so two digits bring it to 4: "T 01 " passes, "T 1 " does not.
    if (at < 4 || at >= info.size() || info[at] != ' ') return false;
    std::string rest = info.substr(at + 1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r' || rest.back() == '\n')) rest.pop_back();
    // The numbers hold no blank; the name before them may.
    std::vector<std::string> numbers;
    // Cut from the right, since the name may hold blanks: nine cuts in "A B 1 2 3 4 5 6 7 8 9"
    // leave "A B". Two blanks in a row between numbers give an empty piece, and the line is
    // refused.
    while (numbers.size() < kSetupFields) {
        const size_t blank = rest.rfind(' ');
        if (blank == std::string::npos) return false;
        numbers.insert(numbers.begin(), rest.substr(blank + 1));
        if (numbers.front().empty()) return false;
        rest.erase(blank);
    }
    name = rest;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    setup = std::move(numbers);
    return true;
}

LineSurvey SurveyView(const vand_survey& survey) {
    LineSurvey view;
    // A kind list "0M0" has length 3 and gives address 1 as "M" and address 2 as "none".
    const size_t kinds = std::min(survey.kind_count, std::strlen(survey.kinds));
    const size_t scales = std::min(survey.scale_count, static_cast<size_t>(VAND_SURVEY_MAX_SCALES));
    auto entryOf = [&](int number) -> const vand_scale_entry* {
        for (size_t i = 0; i < scales; ++i)
            if (survey.scales[i].number == number) return &survey.scales[i];
        return nullptr;
    };
    auto add = [&](int number, char kind) {
        SurveyAddress a;
        a.address = number;
        a.kind = KindOf(kind);
        if (const vand_scale_entry* e = entryOf(number)) {
            // info may fill its array without a closing NUL; then the whole array is taken.
            const void* end = std::memchr(e->info, '\0', sizeof e->info);
            a.info.assign(e->info, end != nullptr ? static_cast<const char*>(end) - e->info : sizeof e->info);
            SplitScaleInfo(a.info, a.name, a.setup);
        }
        view.addresses.push_back(a);
    };
    // Position 0 of the kind list stands for no address.
    for (size_t k = 1; k < kinds; ++k) add(static_cast<int>(k), survey.kinds[k]);
    // A scale that answered beyond the kind list (a gateway's fourth line).
    for (size_t i = 0; i < scales; ++i)
        if (survey.scales[i].number < 1 || static_cast<size_t>(survey.scales[i].number) >= kinds)
            add(survey.scales[i].number, survey.scales[i].kind);
    for (int d = 0; d < 10; ++d)
        if (survey.s_entry_line[d] >= 0) view.sEntries.emplace_back(d, survey.s_entry_line[d]);
    return view;
}

}  // namespace vandd
