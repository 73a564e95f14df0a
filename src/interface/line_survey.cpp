// SPDX-License-Identifier: MIT
// ltest and analin over the open link: the survey's reads are ordinary cfg
// commands, one after the other, on the one command context.
#include "vanddll.h"
#include "core/link_settings.h"
#include "gateway/line_control.h"
#include "interface/scale_link_app.h"
#include "records/line_analysis.h"
#include "trace/trace.h"

namespace {

static_assert(kLineLayoutTextSize == kMaxAnalysisText, "the line layout text is what EnviaAnalinVAND writes");

class AppSurveyLink : public SurveyLink {
public:
    explicit AppSurveyLink(CScaleLinkApp& app) : app_(app) {}

    int32_t ReadConfiguration(int32_t scale, int32_t type, char* line, int room) override {
        // The area is the survey's own: a gateway box that sends more than
        // the one record asked for cannot run past it.
        app_.pBufferEnd = line + room;
        const int32_t result = app_.cfg('T', scale, type, line);
        app_.pBufferEnd = nullptr;
        return result;
    }
    int32_t SelectLine(int32_t scale) override { return SetLin(app_, app_, scale); }
    int32_t RequestLineLayout(char* text) override { return EnviaAnalinVAND(app_, app_, text); }

private:
    CScaleLinkApp& app_;
};

// No link first, as for every command; then a missing buffer, before anything
// is sent or written.
int32_t Refused(const CScaleLinkApp& app, const char* function, bool buffersGiven) {
    if (!app.LinkOpen()) return VANDDLL_E_NO_LINK;
    if (buffersGiven) return 0;
    TraceLine(TraceLevel::Command, TraceKind::Error, function, "No buffer given");
    return VANDDLL_E_NULL_ARGUMENT;
}

}  // namespace

int32_t CScaleLinkApp::ltest(char* buffer) {
    if (int32_t refused = Refused(*this, "ltest", buffer != nullptr)) return refused;
    // Every read would be refused: that is no survey of a line without scales.
    if (GatewayOnSocket()) return VANDDLL_E_GATEWAY_ON_SOCKET;
    AppSurveyLink link(*this);
    return LineTest(link, buffer);
}

int32_t CScaleLinkApp::analin(char* sEntries, char* scaleKinds, char* scaleInfo) {
    const bool given = sEntries != nullptr && scaleKinds != nullptr && scaleInfo != nullptr;
    if (int32_t refused = Refused(*this, "Analin", given)) return refused;
    AppSurveyLink link(*this);
    const LinkParams& params = Params();
    if (params.deviceType == 0) return AnalinGateway(link, sEntries, scaleKinds, scaleInfo);
    return AnalinDirect(link, params.numM, params.deviceType, sEntries, scaleKinds, scaleInfo);
}
