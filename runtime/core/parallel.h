#pragma once
// Work spread over the machine's cores, for jobs that split into independent parts (reading a
// large file piece by piece). The station's own code stays free of threads.
#include <functional>

// How many parts may run at once here: the processors there are, at least 1.
int ProcessorCount();
// Runs work(0, w) to work(parts - 1, w), on up to workers threads at a time (the calling one among
// them), and returns when every part is done. Parts are handed out in order as threads come free;
// w (0 to workers - 1) names the thread, so a part may add to what that thread alone keeps. Each
// part must touch only what is its own or its thread's.
void RunInParallel(int parts, int workers, const std::function<void(int part, int worker)>& work);

// Runs work on a thread of its own, then done on the thread of the event loop in a later pass of
// event processing (or in WaitForBackgroundWork, when that comes first). work must touch only what
// is its own; done may touch anything.
void RunInBackground(std::function<void()> work, std::function<void()> done);
// Waits until every work begun with RunInBackground is finished and its done has been called.
void WaitForBackgroundWork();
// Work begun with RunInBackground that is not yet done.
int BackgroundWorkPending();
