// SPDX-License-Identifier: MIT
// The replay script of a library trace log (DezavOdod.log): the exchanges
// that the trace log reader finds in it, each send of a request with what
// came back to it. The log is read as a stream.
#pragma once

#include <string>
#include <vector>

#include "vandsim/replay_script.h"

namespace vandsim {

// Reads the log at path into script (appending). False, with error, when
// the file cannot be read; a log with nothing to replay is no error here.
bool loadReplayScript(const std::string& path, ReplayScript& script, std::string& error);
// Several files read as one log, in the order given: a rotated log's
// DezavOdod.old, then DezavOdod.log.
bool loadReplayScript(const std::vector<std::string>& paths, ReplayScript& script, std::string& error);

}  // namespace vandsim
