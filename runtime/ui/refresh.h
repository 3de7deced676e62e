#pragma once
// One display tick for the whole user interface. A control or chart whose stored state changed asks
// for a refresh; the first request starts a single-shot timer, and when it fires every waiting
// control and chart is brought up to date in the same pass, so each window is painted once per
// tick however many measurements arrived meanwhile. Display work thus follows the screen (at most
// one picture per kRefreshIntervalMs), not the data rate.
namespace rt {

constexpr int kRefreshIntervalMs = 16;
// Value fields are brought to the screen at most this often: a number that changes hundreds of
// times a second cannot be read faster, and a marking still shows within this time.
constexpr int kFieldRefreshIntervalMs = 50;

class Refreshable {
  public:
    Refreshable() = default;
    Refreshable(const Refreshable&) = delete;
    Refreshable& operator=(const Refreshable&) = delete;
    virtual ~Refreshable();
    // Brings what is shown up to date with the stored state.
    virtual void refreshNow() = 0;
    // A paced item is refreshed at most once per kFieldRefreshIntervalMs (every paced item in the
    // same pass), the others with the display tick.
    virtual bool paced() const { return false; }
    bool refreshQueued() const { return queued_; }

  private:
    friend void QueueRefresh(Refreshable& item);
    friend struct RefreshQueues;
    bool queued_ = false;
};

// Asks for a refresh with the next tick, or for a paced item with the next paced pass: within
// kRefreshIntervalMs after a quiet spell, else kFieldRefreshIntervalMs after the previous pass
// (no-op when one is already waiting).
void QueueRefresh(Refreshable& item);
// Runs every waiting refresh now: the tick itself, and before a panel is pictured.
void RunRefreshes();

// CPU time of this thread spent in refreshes and in painting windows, for the benchmarks' split.
// Counted only while a benchmark has switched counting on: the station itself reads no clock for it.
long long DisplayCpuNanoseconds();
void CountDisplayCpu(bool on);
// Adds the thread CPU time from its construction to its destruction to DisplayCpuNanoseconds
// (while counting is on; nested accounts count once).
class DisplayCpuAccount {
  public:
    DisplayCpuAccount();
    ~DisplayCpuAccount();

  private:
    bool counting_;
    long long start_ = 0;
};

} // namespace rt
