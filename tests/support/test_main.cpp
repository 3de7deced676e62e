// Shared main for the test programs: a real Qt application on the offscreen platform, and wrong
// panel or control handles failing the running test.
#include "runtime/core/eventloop.h"
#include "runtime/process/process.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
void failTest(const char* what) {
    ADD_FAILURE() << "run-time programming error: " << what;
}
} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("QT_QPA_PLATFORM"))
        proc::SetEnv("QT_QPA_PLATFORM", "offscreen");
    if (!InitRunTime(argc, argv))
        return 2;
    rt::SetProgrammingErrorHandler(failTest);
    int rc = RUN_ALL_TESTS();
    CloseRunTime();
    return rc;
}
