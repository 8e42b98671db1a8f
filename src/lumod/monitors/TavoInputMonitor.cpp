/*
 * Turns raw SDI readings into debounced state reports. start() hands the opening of the card to a
 * retry helper, and its callback switches the connector to receive and starts the poll timer. Each
 * update() passes one reading, or the fact that the card is closed, to the debounce, whose answer
 * decides whether the adopted description is emitted.
 */
#include "TavoInputMonitor.h"

#include "sdireading.h"
#include "workercard.h"

#include "tavosupportcard.h"

#include <QDebug>
#include <QTimer>

TavoInputMonitor::TavoInputMonitor(const QMap<QString, QVariant>& settings)
    : TavoInputMonitor(settings, std::make_unique<CKVX3Card>())
{
}

TavoInputMonitor::TavoInputMonitor(const QMap<QString, QVariant>& settings,
                                   std::unique_ptr<CKVX3Card> card)
    : QObject(nullptr),
      settings(settings),
      card(std::move(card)),
      deviceIndex(settings.value("device").toUInt())
{
    // A queued connection to another thread needs the argument type registered under the name the
    // signal spells.
    qRegisterMetaType<OpenAPI::OAISDI>("OpenAPI::OAISDI");
}

TavoInputMonitor::~TavoInputMonitor() = default;

OpenAPI::OAISDI TavoInputMonitor::getSdiState(KVX3VideoFormat format, uint32_t vpid, bool levelB)
{
    return lumodmonitors::sdiState(format, vpid, levelB);
}

void TavoInputMonitor::start()
{
    if (card->IsOpen())
        card->Close();
    _debounce.restart();
    // A card that does not open yet is tried again; the polls start once it is open.
    lumodmonitors::keepOpeningCard(_cardRetry, this, "input monitor:", *card, deviceIndex, [this] {
        // The connector is bidirectional: with its transmitter off it receives.
        card->SetSDITransmitEnable(inputChannel, false);
        lumodmonitors::startPollTimer(updateTimer, this, &TavoInputMonitor::update, kPollMs);
        qDebug() << "input monitor started";
    });
}

void TavoInputMonitor::stop()
{
    // Cancelled before the card is closed, so that no pending try opens it again and starts the
    // polls.
    _cardRetry.cancel();
    if (updateTimer)
        updateTimer->stop();
    lumodmonitors::closeCard(*card, deviceIndex);
    qDebug() << "input monitor stopped";
}

void TavoInputMonitor::followReferenceLock()
{
    bool freeRun = false;
    const bool locked = TavoSupport::isGenlocked(*card, freeRun);
    // Both flags start as false, so a first reading of unlocked without free run logs nothing.
    if (locked != lastLocked || freeRun != lastFreeRun) {
        qDebug().noquote() << QString("lock state changed: %1%2")
                                  .arg(freeRun ? "free run " : "sdi input ",
                                       locked ? "locked" : "unlocked");
    }
    lastLocked = locked;
    lastFreeRun = freeRun;
}

void TavoInputMonitor::update()
{
    bool send;
    if (!card->IsOpen()) {
        // A closed card is polled too, so the debounce also decides when its absence is reported.
        send = _debounce.pollClosed();
    } else {
        const lumodmonitors::SdiReading r = lumodmonitors::readSdiInput(*card, inputChannel);
        followReferenceLock();
        send = _debounce.poll(r.format, r.vpid, r.vpidRead, r.levelB);
    }
    if (send)
        emit sdiInputState(_debounce.adopted());
}
