// SPDX-License-Identifier: MIT
// vandctl push and vandctl pull: one text written to many scales, or one
// range read from many, each scale on its own handle and thread.
#pragma once

// argv[0] is "push" or "pull"; returns the exit status: 0 when every scale
// succeeded, 1 otherwise, 2 for a usage error.
int RunFleetCommand(int argc, char** argv);
