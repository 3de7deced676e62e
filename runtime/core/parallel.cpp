#include "runtime/core/parallel.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

int ProcessorCount() {
    return std::max(1u, std::thread::hardware_concurrency());
}

void RunInParallel(int parts, int workers, const std::function<void(int part, int worker)>& work) {
    if (parts <= 0)
        return;
    std::atomic<int> next{0};
    const auto drain = [&](int worker) {
        for (int part = next++; part < parts; part = next++)
            work(part, worker);
    };
    const int threads = std::clamp(workers, 1, parts);
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(threads - 1));
    for (int i = 1; i < threads; ++i)
        helpers.emplace_back(drain, i);
    drain(0);
    for (std::thread& t : helpers)
        t.join();
}

namespace {
// One job begun with RunInBackground: its thread and what is done after it.
struct Job {
    std::thread thread;
    std::function<void()> done;
    // What the finished thread's message names the job by: a job completed by a wait is gone, and a
    // later one may live at its address.
    unsigned long long serial = 0;
};

std::vector<std::unique_ptr<Job>>& Jobs() {
    static std::vector<std::unique_ptr<Job>> jobs;
    return jobs;
}

// Joins the job and calls its done (on the event loop's thread).
void Complete(unsigned long long serial) {
    std::vector<std::unique_ptr<Job>>& jobs = Jobs();
    const auto it =
        std::find_if(jobs.begin(), jobs.end(), [serial](const auto& j) { return j->serial == serial; });
    if (it == jobs.end())
        return; // already completed by a wait
    std::unique_ptr<Job> mine = std::move(*it);
    jobs.erase(it);
    mine->thread.join();
    if (mine->done)
        mine->done();
}
} // namespace

void RunInBackground(std::function<void()> work, std::function<void()> done) {
    static unsigned long long lastSerial = 0;
    auto job = std::make_unique<Job>();
    job->done = std::move(done);
    const unsigned long long serial = job->serial = ++lastSerial;
    Job* raw = job.get();
    QObject* loop = QCoreApplication::instance();
    Jobs().push_back(std::move(job));
    raw->thread = std::thread([serial, loop, work = std::move(work)] {
        work();
        if (loop)
            QMetaObject::invokeMethod(
                loop, [serial] { Complete(serial); }, Qt::QueuedConnection);
    });
}

void WaitForBackgroundWork() {
    while (!Jobs().empty())
        Complete(Jobs().front()->serial);
}

int BackgroundWorkPending() {
    return static_cast<int>(Jobs().size());
}
