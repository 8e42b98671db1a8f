// Twice a second reads the FPGA die temperature and the HDMI output state from the card and
// reports them: the temperature (a mean of the recent readings) on every successful tick, the
// HDMI output only when it changed. A worker on its own thread, started and stopped by the
// feature manager; it only reads the card.
#pragma once

#include "cardretry.h"
#include "dietemperature.h"

#include "OAIOutputConfig.h"
#include "OAIStatus.h"
#include "kvx3card.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class QTimer;

class TavoStatusMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 500;

    explicit TavoStatusMonitor(const QMap<QString, QVariant>& settings);
    ~TavoStatusMonitor() override;

    // The die temperature in degrees Celsius; false (value 0.0) when the card is closed or
    // the register read fails.
    bool getDieTemperature(double& value);
    // The device status that reports a mean die temperature.
    static OpenAPI::OAIStatus temperatureStatus(double mean);

    // The card this monitor reads (for tests that stand in for parts of it).
    CKVX3Card& device() { return *_card; }

signals:
    void statusChanged(const OpenAPI::OAIStatus& status);
    void outputStatusChanged(const OpenAPI::OAIOutputConfig& status);

public slots:
    void start();
    void stop();
    void update();

protected:
    // Tests give a card object of their own.
    TavoStatusMonitor(const QMap<QString, QVariant>& settings, std::unique_ptr<CKVX3Card> card);

private:
    OpenAPI::OAIOutputConfig readOutputStatus();

    OpenAPI::OAIOutputConfig lastOutputStatus;
    QMap<QString, QVariant> settings;
    QTimer* timer = nullptr;
    std::unique_ptr<CKVX3Card> _card;
    uint32_t deviceIndex;
    lumodmonitors::DieTemperatureMean _dieTemperature;
    // Tries of a card that did not open at the start.
    CardRetry _cardRetry;
};
