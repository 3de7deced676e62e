#pragma once
// What the processes a test started and waited for used at their peak.
#include <sys/resource.h>

namespace testsupport {
// The largest peak resident size, in kilobytes, of any child (or further descendant) of this
// process that has ended and been waited for so far.
inline long LargestChildPeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}
} // namespace testsupport
