// What the loader and the monitor workers share: opening their own card object with the
// life-cycle log lines, and the poll timer a worker creates on its own thread.
#pragma once

#include "kvx3card.h"

#include <QObject>
#include <QThread>
#include <QTimer>

namespace lumodmonitors {

// Opens the card at `index` into `card`; false, logged as "device( i ) open failed" or
// "device( i ) not ready" (the card closed again), when it cannot be used.
bool openCard(CKVX3Card& card, uint32_t index);
// Closes an open card, logged as "device( i ) close".
void closeCard(CKVX3Card& card, uint32_t index);

// Starts the worker's poll timer, created on the current (the worker's) thread at the first
// start and deleted when that thread finishes.
template <class Worker>
void startPollTimer(QTimer*& timer, Worker* worker, void (Worker::*slot)(), int intervalMs)
{
    if (!timer) {
        timer = new QTimer();
        QObject::connect(timer, &QTimer::timeout, worker, slot);
        QObject::connect(QThread::currentThread(), &QThread::finished, timer, &QObject::deleteLater);
    }
    timer->start(intervalMs);
}

} // namespace lumodmonitors
