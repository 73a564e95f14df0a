// The command engine: one command context and the dispatch of a command to the
// Direct or the gateway flows.
#pragma once

#include <cstdint>

#include "core/command_context.h"
#include "direct/direct_links.h"
#include "link/comm_port.h"

// Layout argument of SetCommand for commands that carry no record.
constexpr int kNoLayout = -1;

class CScaleComm : public CCommPort, public CommandContext {
public:
    CScaleComm();
    ~CScaleComm() override;

    void SetCommand(int32_t recLen, int layout, int32_t letter, int32_t file);
    void SetTarget(int32_t mode, int32_t scale, int32_t first, int32_t last, char* buffer,
                   int32_t extra);
    int32_t ExeCmd(int32_t mode, int32_t scale, int32_t first, int32_t last, char* buffer,
                   int32_t extra);
    int32_t ExeCmdDirect();
    int32_t ExeCmdVand();
    // Writes the one-line description into text (32 bytes) and maps the
    // configuration operations onto their real files.
    void DescribeCommand(char* text);

    // Tests run the flows over scripted links.
    void SetLinks(const DirectLinks& links) {
        links_ = links;
        SetSerialLink(links.serial, links.clock);
    }
    DirectLinks& Links() { return links_; }

private:
    DirectLinks links_;
};

constexpr int kDescriptionSize = 32;

// 's'/'t' as upper case, anything but 'S'/'T' as 'S'.
int32_t NormaliseMode(int32_t mode);
