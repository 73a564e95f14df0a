// SPDX-License-Identifier: MIT
// A command of the command line, named as the export it stands for, run over
// a libvand handle: record reads and writes by the export's name, commands,
// pictures and labels through their files, the survey, the settings. The
// exports that open or close a link, and those libvand does not offer, do not
// run over a handle: the link is the one the options opened.
#pragma once

#include <string>
#include <vector>

#include "command_rules.h"
#include "vand.h"

// The handle and what the settings commands change of it. vand_set_timeouts
// takes both values at once, so the ones in force are kept here.
struct HandleSession {
    vand_t* h = nullptr;
    int timeoutMs = 6000;
    int retries = 3;
    int mScales = 12;  // Direct addresses the survey polls at first (settimeouts' numM)
    // What the last command found besides its lines: the survey as it is,
    // a write's lines counted by outcome.
    bool surveyed = false;
    vand_survey survey{};
    bool wrote = false;
    vand_write_summary written{};
};

// true when the export runs over a handle; otherwise why names what to use
// instead.
bool RunsOverHandle(const std::string& name, std::string* why);

// Runs the command; read gets the text of each read buffer it has, in the
// export's order, lines ending in CR LF.
int RunOverHandle(HandleSession& session, const PreparedCall& call, std::vector<std::string>* read);
