// Watches the card's SDI input 1 every 25 ms and tells the active personality what arrives
// there, as one debounced description (format, sampling, range, depth, scan, colorimetry,
// transfer, 3G level); logs changes of the reference lock. A worker on its own thread.
#pragma once

#include "cardretry.h"
#include "sdistate.h"

#include "OAISDI.h"
#include "kvx3card.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class QTimer;

class TavoInputMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 25;

    explicit TavoInputMonitor(const QMap<QString, QVariant>& settings);
    ~TavoInputMonitor() override;

    // The description of one reading.
    static OpenAPI::OAISDI getSdiState(KVX3VideoFormat format, uint32_t vpid, bool levelB);

    const OpenAPI::OAISDI& adopted() const { return _debounce.adopted(); }

signals:
    void sdiInputState(const OpenAPI::OAISDI& status);

public slots:
    void start();
    void stop();
    void update();

protected:
    // Tests give a card object of their own.
    TavoInputMonitor(const QMap<QString, QVariant>& settings, std::unique_ptr<CKVX3Card> card);

private:
    void followReferenceLock();

    QMap<QString, QVariant> settings;
    QTimer* updateTimer = nullptr;
    std::unique_ptr<CKVX3Card> card;
    uint32_t deviceIndex;
    KVX3Channel inputChannel = KVX3_CHANNEL1;
    lumodmonitors::SdiInputDebounce _debounce;
    // Tries of a card that did not open at the start.
    CardRetry _cardRetry;
    bool lastLocked = false;
    bool lastFreeRun = false;
};
