// Shared main for the test programs: a real Qt application on the offscreen platform, and wrong
// panel or control handles failing the running test.
#include "runtime/core/eventloop.h"
#include "runtime/process/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The sanitizer runtime of GCC 12 takes a dynamic TLS block whose address happens to lie 16 bytes
// into a page for one with the header of a glibc older than 2.25, reads a bogus range from it, and
// LeakSanitizer's check at exit then crashes ("Tracer caught signal 11") after a test has passed:
// which test hits it depends only on where memory happens to lie (the print tests, which load
// Qt's print plugins, are the usual ones). Not intercepting __tls_get_addr avoids the misreading;
// leaks are still looked for (options set in ASAN_OPTIONS come after these and win).
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

namespace {
void failTest(const char* what) {
    ADD_FAILURE() << "run-time programming error: " << what;
}
} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Under Wine no variable whose name begins with QT_ reaches a Windows program, so a test that
    // needs a Qt setting of its own hands it over as STATION_QT_... too; it is put back here.
    for (const char* name : {"QT_QPA_PLATFORM", "QT_SCALE_FACTOR"})
        if (const char* value = std::getenv((std::string("STATION_") + name).c_str()))
            proc::SetEnv(name, value);
    if (!std::getenv("QT_QPA_PLATFORM"))
        proc::SetEnv("QT_QPA_PLATFORM", "offscreen");
    if (!InitRunTime(argc, argv))
        return 2;
    rt::SetProgrammingErrorHandler(failTest);
    int rc = RUN_ALL_TESTS();
    CloseRunTime();
    return rc;
}
