#include "workercard.h"

#include "kvx3devicescanner.h"

#include <QDebug>

namespace lumodmonitors {

bool openCard(CKVX3Card& card, uint32_t index)
{
    if (!CKVX3DeviceScanner::GetDeviceAtIndex(index, card)) {
        qDebug() << "device(" << index << ") open failed";
        return false;
    }
    if (!card.IsDeviceReady(false)) {
        card.Close();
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

} // namespace lumodmonitors
