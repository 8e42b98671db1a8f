// The watch over the card while a personality runs: a board made afresh behind lumod's back
// (re-made, reset, or its FPGA reloaded by someone else) keeps answering the personality's and
// the workers' old handles, so it is looked at through a fresh open. What lumod set up is gone
// when the card holds another design than the loader loaded, or the every-frame mode differs
// from the one it showed when the personality came up: the personality is
// brought up again, and its workers with it, on the card as it is now. A personality whose
// design did not load has closed the card itself and tries the load again: the watch leaves it
// to those tries.
#include "TavoFeature.h"

#include "TavoFirmware.h"

#include "kvx3card.h"
#include "kvx3devicescanner.h"

#include <QDebug>

namespace {

struct CardLook {
    KVX3DeviceID design = DEVICE_ID_NOTFOUND; // product form; DEVICE_ID_NOTFOUND for none
    int taskMode = -1;
};

// False when the card does not answer now (the workers' own tries see to that).
bool lookAtCard(uint32_t index, CardLook& look)
{
    CKVX3Card card;
    if (!CKVX3DeviceScanner::GetDeviceAtIndex(index, card))
        return false;
    bool answered = card.IsDeviceReady(false);
    if (answered) {
        look.design = card.IsXilinxProgrammed() ? TavoFirmware::tavoDeviceID(card.GetDeviceID())
                                                : DEVICE_ID_NOTFOUND;
        KVX3EveryFrameTaskMode mode = KVX3_DISABLE_TASKS;
        answered = card.GetEveryFrameServices(mode);
        look.taskMode = static_cast<int>(mode);
    }
    card.Close();
    return answered;
}

} // namespace

void TavoFeature::noteCardUp()
{
    CardLook look;
    _cardTaskMode = lookAtCard(_settings.value("device").toUInt(), look) ? look.taskMode : -1;
}

void TavoFeature::watchCard()
{
    const lumodcore::PersonalityRow* row = lumodcore::personalityRow(_personality);
    if (!row || !_devices[_personality] || _followingTransformModeOnly || _bringUpPending
        || _designTries == _devices[_personality]) {
        _cardTaskMode = -1;
        return;
    }
    CardLook look;
    if (!lookAtCard(_settings.value("device").toUInt(), look))
        return;
    const bool otherDesign = _firmware && look.design != _firmware->loadedDevice();
    if (!otherDesign && (_cardTaskMode < 0 || look.taskMode == _cardTaskMode)) {
        _cardTaskMode = look.taskMode;
        return;
    }
    qWarning().noquote() << QString("the card was made afresh (design 0x%1, every-frame mode %2):")
                                .arg(static_cast<uint32_t>(look.design), 8, 16, QChar('0'))
                                .arg(look.taskMode)
                         << row->className << "brought up again";
    showBringUpPending(true);
    updatePersonality(_personality);
}
