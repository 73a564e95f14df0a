// SPDX-License-Identifier: MIT
// vandctl log: one exchange of the trace log as an entry for people, or as
// one JSON object.
#pragma once

#include <string>

#include "json_output.h"
#include "locale_text.h"
#include "trace_log.h"

struct LogView {
    bool frames = false;                 // the bytes of every send and reply too
    TextForm console = TextForm::Bytes;  // how the records' Windows-1252 text is shown
    bool raw = false;                    // --raw: JSON texts' bytes as code points
};

// The bytes as lower-case hexadecimal pairs, a masked byte as "**".
std::string FrameHex(const tracelog::Frame& frame);
// The entry, lines ending in '\n'.
std::string ExchangeText(const tracelog::Exchange& e, const LogView& view);
Json ExchangeJson(const tracelog::Exchange& e, const LogView& view);
