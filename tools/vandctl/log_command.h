// SPDX-License-Identifier: MIT
// vandctl log: the library's trace log (DezavOdod.log) decoded, one entry
// per exchange, or summed up per scale.
#pragma once

// argv[0] is "log"; returns the exit status: 0 the logs were read, 1 a file
// could not be read, 2 a usage error.
int RunLogCommand(int argc, char** argv);
