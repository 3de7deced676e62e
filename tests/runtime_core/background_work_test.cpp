// Work on a thread of its own whose end is handled by the event loop: a wait may complete a job
// before the loop sees its thread's message, and that late message must not touch a later job.
// The later job is commonly made where the first one was freed; AddressSanitizer holds freed memory
// back, so there the test passes either way, and the build without it is the one that shows a fault.
#include "runtime/core/eventloop.h"
#include "runtime/core/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
TEST(BackgroundWork, AJobEndedByAWaitLeavesTheNextJobToItsOwnEnd) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        int firstDone = 0;
        RunInBackground([] {}, [&firstDone] { ++firstDone; });
        // The first thread is over (and its message to the loop is queued) before the wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        WaitForBackgroundWork();
        ASSERT_EQ(firstDone, 1);

        // A second job that runs until it is let go; a thread that is joined meanwhile blocks the
        // loop for as long as the job would wait (two seconds at most, so a fault cannot hang).
        std::atomic<bool> release{false};
        bool secondDone = false;
        RunInBackground(
            [&release] {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                while (!release.load() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            [&secondDone] { secondDone = true; });
        ProcessSystemEvents(); // the first job's late message
        EXPECT_FALSE(secondDone) << "the second job ended before it was let go";
        EXPECT_EQ(BackgroundWorkPending(), 1);
        EXPECT_EQ(firstDone, 1);
        release.store(true);
        WaitForBackgroundWork();
        EXPECT_TRUE(secondDone);
        EXPECT_EQ(BackgroundWorkPending(), 0);
    }
}
} // namespace
