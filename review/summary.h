#pragma once
// The statistics of a record file without a window, for a terminal or a script:
//
//   VorlanixMonitoring --summary FILE.dat [--tolerance N]
//
// prints "key: value" lines on standard output and returns 0; a file that is not a record file (or
// cannot be read) gives a message on standard error and 2, a wrong command line the usage and 2.
// Needs no display. Without --tolerance the tolerance is that of the configured sensor of the
// file's sensor name in the start-up configuration of the program directory, if there is one.

// Whether the command line asks for a summary (its first argument is --summary).
bool IsSummaryCommand(int argc, char* argv[]);
int RunSummaryCommand(int argc, char* argv[]);
