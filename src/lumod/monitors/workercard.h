// What the loader and the monitor workers share: opening their own card object with the
// life-cycle log lines, the same opening tried again while the card does not answer, and the
// poll timer a worker creates on its own thread.
#pragma once

#include "cardretry.h"
#include "kvx3card.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <functional>

namespace lumodmonitors {

// A card object on the device node alone, past the device scan: a suspended driver refuses
// the register reads of a normal open but takes driver messages, the resume among them, and a
// card whose FPGA holds a design the device library does not know is not listed by the scan.
class DriverNode : public CKVX3Card
{
public:
    bool openNode(uint32_t index);
    ~DriverNode() override;
};

// Opens the card at `index` into `card`; false, logged as "device( i ) open failed" or
// "device( i ) not ready" (the card closed again) when `logFailure`, when it cannot be used.
bool openCard(CKVX3Card& card, uint32_t index, bool logFailure = true);
// Closes an open card, logged as "device( i ) close".
void closeCard(CKVX3Card& card, uint32_t index);

// Opens the worker's card now or, while it does not open, again after each pause of `retry`
// (on the worker's thread), then logs "device( i ) open" and runs `opened`. The first failure
// and the recovery are logged, naming `who`; the tries in between are not. `retry.cancel()`
// (the worker's stop) ends the tries.
void keepOpeningCard(CardRetry& retry, QObject* worker, const char* who, CKVX3Card& card,
                     uint32_t index, std::function<void()> opened);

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
