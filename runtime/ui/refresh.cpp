#include "runtime/ui/refresh.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace rt {
namespace {
std::vector<Refreshable*> queue;
std::vector<Refreshable*> pacedQueue;
std::vector<Refreshable*> running; // the batch being refreshed; kept to reuse its capacity
QPointer<QTimer> tick;
QPointer<QTimer> pacedTick;
QElapsedTimer lastPacedPass;
long long displayCpu = 0;
bool countingDisplayCpu = false;
int depth = 0; // nested accounts (a refresh that paints) count once

// CPU time of the calling thread in nanoseconds.
long long threadCpuNow() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    auto ticks = [](FILETIME t) {
        return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                      t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) * 100; // 100 ns units
#else
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
#endif
}
} // namespace

Refreshable::~Refreshable() {
    if (queued_) {
        queue.erase(std::remove(queue.begin(), queue.end(), this), queue.end());
        pacedQueue.erase(std::remove(pacedQueue.begin(), pacedQueue.end(), this), pacedQueue.end());
        std::replace(running.begin(), running.end(), this, static_cast<Refreshable*>(nullptr));
    }
}

struct RefreshQueues {
    static void runBatch(std::vector<Refreshable*>& waiting) {
        // A refresh may queue its item again (a marking that must stay for one more picture); that
        // lands in the fresh queue for the next pass.
        running.swap(waiting);
        for (std::size_t i = 0; i < running.size(); ++i) {
            Refreshable* item = running[i];
            if (!item)
                continue;
            item->queued_ = false;
            running[i] = nullptr;
            item->refreshNow();
        }
        running.clear();
        if (waiting.empty())
            waiting.swap(running); // keep the larger capacity: no allocation per tick
    }

    static void runFast() {
        if (!running.empty())
            return; // already running (a refresh that processes events)
        DisplayCpuAccount account;
        runBatch(queue);
    }

    static void runPaced() {
        if (!running.empty())
            return;
        DisplayCpuAccount account;
        lastPacedPass.start();
        runBatch(pacedQueue);
    }

    static void startPacedTick() {
        if (!pacedTick) {
            pacedTick = new QTimer(QCoreApplication::instance());
            pacedTick->setSingleShot(true);
            // A coarse timer may fire late by a few percent of its interval; the marking must not.
            pacedTick->setTimerType(Qt::PreciseTimer);
            QObject::connect(pacedTick.data(), &QTimer::timeout, pacedTick.data(), [] { runPaced(); });
        }
        if (pacedTick->isActive())
            return;
        const qint64 since = lastPacedPass.isValid() ? lastPacedPass.elapsed() : kFieldRefreshIntervalMs;
        pacedTick->start(
            static_cast<int>(std::max<qint64>(kRefreshIntervalMs, kFieldRefreshIntervalMs - since)));
    }
};

void QueueRefresh(Refreshable& item) {
    if (item.queued_)
        return;
    item.queued_ = true;
    if (item.paced()) {
        pacedQueue.push_back(&item);
        RefreshQueues::startPacedTick();
        return;
    }
    queue.push_back(&item);
    if (!tick) {
        tick = new QTimer(QCoreApplication::instance());
        tick->setSingleShot(true);
        tick->setInterval(kRefreshIntervalMs);
        QObject::connect(tick.data(), &QTimer::timeout, tick.data(), [] { RefreshQueues::runFast(); });
    }
    if (!tick->isActive())
        tick->start();
}

void RunRefreshes() {
    if (!running.empty())
        return; // already running (a refresh that processes events)
    RefreshQueues::runFast();
    if (pacedTick)
        pacedTick->stop();
    RefreshQueues::runPaced();
    if (!pacedQueue.empty())
        RefreshQueues::startPacedTick(); // a marking queued again for one more picture
}

long long DisplayCpuNanoseconds() {
    return displayCpu;
}

void CountDisplayCpu(bool on) {
    countingDisplayCpu = on;
}

DisplayCpuAccount::DisplayCpuAccount() : counting_(countingDisplayCpu) {
    if (counting_ && depth++ == 0)
        start_ = threadCpuNow();
}
DisplayCpuAccount::~DisplayCpuAccount() {
    if (counting_ && --depth == 0)
        displayCpu += threadCpuNow() - start_;
}

} // namespace rt
