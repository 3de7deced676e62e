#include "runtime/ui/refresh.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <vector>

namespace rt {
namespace {
std::vector<Refreshable*> queue;
std::vector<Refreshable*> running; // the batch being refreshed; kept to reuse its capacity
QPointer<QTimer> tick;
long long displayCpu = 0;
int depth = 0; // nested accounts (a refresh that paints) count once

long long threadCpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}
} // namespace

Refreshable::~Refreshable() {
    if (queued_) {
        queue.erase(std::remove(queue.begin(), queue.end(), this), queue.end());
        std::replace(running.begin(), running.end(), this, static_cast<Refreshable*>(nullptr));
    }
}

void QueueRefresh(Refreshable& item) {
    if (item.queued_)
        return;
    item.queued_ = true;
    queue.push_back(&item);
    if (!tick) {
        tick = new QTimer(QCoreApplication::instance());
        tick->setSingleShot(true);
        tick->setInterval(kRefreshIntervalMs);
        QObject::connect(tick.data(), &QTimer::timeout, tick.data(), [] { RunRefreshes(); });
    }
    if (!tick->isActive())
        tick->start();
}

void RunRefreshes() {
    if (!running.empty())
        return; // already running (a refresh that processes events)
    DisplayCpuAccount account;
    // A refresh may queue its item again (a marking that must stay for one more picture); that
    // lands in the fresh queue for the next tick.
    running.swap(queue);
    for (std::size_t i = 0; i < running.size(); ++i) {
        Refreshable* item = running[i];
        if (!item)
            continue;
        item->queued_ = false;
        running[i] = nullptr;
        item->refreshNow();
    }
    running.clear();
    if (queue.empty())
        queue.swap(running); // keep the larger capacity: no allocation per tick
}

long long DisplayCpuNanoseconds() {
    return displayCpu;
}

DisplayCpuAccount::DisplayCpuAccount() : start_(depth++ == 0 ? threadCpuNow() : 0) {}
DisplayCpuAccount::~DisplayCpuAccount() {
    if (--depth == 0)
        displayCpu += threadCpuNow() - start_;
}

} // namespace rt
