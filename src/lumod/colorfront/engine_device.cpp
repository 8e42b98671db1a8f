/*
 * Takes a card over for a personality and hands it back: the every-frame mode read on opening is
 * the value that release needs to restore.
 */
#include "engine_device.h"

#include "kvx3devicescanner.h"

#include <QDebug>

namespace enginedevice {

bool openCard(CKVX3Card& card, uint32_t index, KVX3EveryFrameTaskMode& savedTaskMode)
{
    if (!CKVX3DeviceScanner::GetDeviceAtIndex(index, card)) {
        qCritical() << "device(" << index << ") open failed";
        return false;
    }
    if (!card.IsDeviceReady(false)) {
        qCritical() << "device(" << index << ") not ready";
        return false;
    }
    qInfo() << "device(" << index << ") open";
    // Read before the next line overwrites it; when opening fails, savedTaskMode keeps the
    // caller's value.
    card.GetEveryFrameServices(savedTaskMode);
    card.SetEveryFrameServices(KVX3_DISABLE_TASKS);
    card.ClearRouting();
    return true;
}

void releaseCard(CKVX3Card& card, KVX3EveryFrameTaskMode savedTaskMode, TavoFirmware* firmware)
{
    videosetup::endDesignTries(firmware);
    if (card.IsOpen()) {
        card.SetEveryFrameServices(savedTaskMode);
        card.Close();
    }
}

} // namespace enginedevice
