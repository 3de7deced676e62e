#pragma once
// What the processes a test started and waited for used at their peak.
#include "runtime/process/process.h"

namespace testsupport {
// The largest peak resident size, in kilobytes, of any child (or further descendant) of this
// process that has ended and been waited for so far.
inline long LargestChildPeakKilobytes() {
    return proc::LargestChildPeakKilobytes();
}
} // namespace testsupport
