/*
 * Opens and closes the card objects that workers own, through the device scan or straight on the
 * device node. The repeated opening goes through the same single-try path as a direct open, so
 * both apply the readiness test before a worker's callback runs. A card object is released either
 * by closing it or, for a bare node, by its destructor.
 */
#include "workercard.h"

#include "kvx3devicescanner.h"
#include "kvx3syscallport.h"

#include <QDebug>

#include <fcntl.h>
#include <string>

namespace lumodmonitors {

bool DriverNode::openNode(uint32_t index)
{
    const std::string node = KVX3DeviceNodePath(index);
    _hDevice = KVX3CurrentSyscallPort().open(node.c_str(), O_RDWR);
    return _hDevice != -1;
}

DriverNode::~DriverNode()
{
    if (_hDevice != -1)
        KVX3CurrentSyscallPort().close(static_cast<int>(_hDevice));
    _hDevice = -1;
}

bool openCard(CKVX3Card& card, uint32_t index, bool logFailure)
{
    if (!CKVX3DeviceScanner::GetDeviceAtIndex(index, card)) {
        if (logFailure)
            qDebug() << "device(" << index << ") open failed";
        return false;
    }
    if (!card.IsDeviceReady(false)) {
        // The scan has already opened the card, so it is closed here before the next try.
        card.Close();
        if (logFailure)
            qDebug() << "device(" << index << ") not ready";
        return false;
    }
    return true;
}

void closeCard(CKVX3Card& card, uint32_t index)
{
    if (!card.IsOpen())
        return;
    qDebug() << "device(" << index << ") close";
    card.Close();
}

void keepOpeningCard(CardRetry& retry, QObject* worker, const char* who, CKVX3Card& card,
                     uint32_t index, std::function<void()> opened)
{
    // `retry` and `card` are captured by reference and must outlive the tries; `opened` is copied.
    retry.keepTrying(worker, [&retry, who, &card, index, opened] {
        const bool first = retry.tries() == 0;
        if (!openCard(card, index, first)) {
            if (first)
                qWarning() << who << "card does not open: tried again until it answers";
            return false;
        }
        qDebug() << "device(" << index << ") open";
        if (!first)
            qInfo() << who << "card open after" << retry.tries() << "tries";
        opened();
        return true;
    });
}

} // namespace lumodmonitors
