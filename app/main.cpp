#include "app/startup.h"
#include "review/summary.h"

int main(int argc, char* argv[]) {
    // A summary of a record file is printed without a window (and needs no display).
    if (IsSummaryCommand(argc, argv))
        return RunSummaryCommand(argc, argv);
    return StationMain(argc, argv);
}
