// The conductor of lumod: owns the firmware loader, the five worker threads, the active colour
// personality and the websocket server; brings them up in order and takes them down again.
#pragma once

#include "cardretry.h"
#include "feature_parts.h"

#include "OAIFrame.h"
#include "OAISystemConfig.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QVariantMap>

class QTcpServer;
class QTimer;
class QThread;
class QWebSocket;
class QWebSocketServer;
class TavoConfigMonitor;
class WebSocketOutbox;

class TavoFeature : public QObject
{
    Q_OBJECT
public:
    enum TavoFeaturePersonality : qint32 {
        ePersonalityNone = 0,
        ePersonalityLut = 1,
        ePersonalityVelia = 2,
        ePersonalityColorfront = 3,
        ePersonalityBbc = 4,
        ePersonalityNbc = 5,
        ePersonalityAces = 6,
    };
    Q_ENUM(TavoFeaturePersonality)

    // Incoming websocket messages and frames are capped at the largest legitimate one: an
    // "FS02" frame-store image of 4096x2160.
    static constexpr qint64 kMaxIncomingMessage = 4 + 4096LL * 2160 * 6;
    static constexpr int kOutgoingFrameSize = 32768;
    static constexpr int kCardWatchMs = 2000;

    explicit TavoFeature(const QVariantMap& settings);
    TavoFeature(const QVariantMap& settings, lumodcore::FeatureParts parts);
    ~TavoFeature() override;

    bool initialize();
    void release();

    // For tests and the log: what runs.
    TavoFeaturePersonality personality() const { return _personality; }
    QObject* worker(lumodcore::Role role) const;
    QThread* workerThread(lumodcore::Role role) const;
    QObject* device(int personality) const;
    TavoConfigMonitor* configMonitor() const { return _configMonitor; }
    QWebSocketServer* webSocketServer() const { return _webSocketServer; }
    int webSocketClientCount() const { return _webSocketClients.size(); }

signals:
    void updateLutFromWebSocket(QByteArray webSocketData);
    void updateFrameBufferFromWebSocket(QByteArray webSocketData);
    void updateOverlayBufferFromWebSocket(QByteArray webSocketData);
    void requestRGBTripletFromWebSocket(const QJsonObject& obj);
    void requestFrameGrabFromWebSocket(bool input);

public slots:
    void updatePersonality(TavoFeature::TavoFeaturePersonality personality);
    void updateSystemConfig(const OpenAPI::OAISystemConfig& systemConfig);
    void onNewConnection();
    void disconnected();
    void processWebSocketMsg(QByteArray msg);
    void processWebSocketTextMsg(const QString& msg);
    void stopProcessingThreads();
    void startProcessingThreads();
    // The running personality's design load failed: it stays stopped until the mode changes.
    void followModeAfterFailedLoad();
    // Its design loaded on a later try and it runs again: its own checks again, the switch
    // shown ends.
    void resumeAfterDesignLoad();
    // Every kCardWatchMs while a personality runs: a card made afresh behind lumod's back
    // (another design, or the every-frame mode lumod set gone, through a fresh open) brings the
    // personality up again, on the card as it is now. A card its personality closed for the
    // tries of its design is left to those tries.
    void watchCard();
    void sendFrameGrab(const OpenAPI::OAIFrame& frame);
    void sendRGBTriplet(const QJsonObject& obj);

private:
    // The personality to bring up at start.
    TavoFeaturePersonality firstPersonality();
    bool initializeFirmwareUtility(const QVariantMap& settings);
    void releaseFirmwareUtility();
    bool initializeWorker(int worker, const QVariantMap& settings);
    void releaseWorker(int worker);
    void initializeWebSocket();
    // Brings personality 1..6 up (creation, card, wiring, check list, start); false when it
    // does not run, with its device released and deleted.
    bool initializeDevice(int personality, const QVariantMap& settings);
    void releaseDevice(int personality);
    // The row's connection; an invalid one when it is not made.
    QMetaObject::Connection connectRow(const lumodcore::ConnectionRow& row, QObject* device);
    QObject* objectFor(lumodcore::Role role, QObject* device);
    void invokeOnWorkers(const char* method);
    // With no personality running the monitor still follows the transform mode.
    void followTransformModeOnly();
    void stopFollowingTransformModeOnly();
    void sendToClients(const QByteArray& message);
    // Asked by the loader before each try of a design and after a load: false when portad's
    // configuration selects another personality by now, whose switch is then queued.
    bool designStillWanted();
    // The switch to personality `target`, shown with the wait `wait`.
    void switchPersonality(int target, int wait);
    // What the card shows as a personality has come up, for the watch.
    void noteCardUp();

    QVariantMap _settings;
    lumodcore::FeatureParts _parts;
    TavoFirmware* _firmware = nullptr;
    TavoConfigMonitor* _configMonitor = nullptr;
    std::array<QObject*, lumodcore::kWorkerCount> _workers{};
    std::array<QThread*, lumodcore::kWorkerCount> _threads{};
    std::array<QObject*, lumodcore::kPersonalityCount> _devices{};
    QWebSocketServer* _webSocketServer = nullptr;
    QList<QWebSocket*> _webSocketClients;
    QTcpServer* _tcpServer = nullptr;
    // Connections whose websocket handshake has not ended yet.
    QList<QPointer<QTcpSocket>> _handshaking;
    WebSocketOutbox* _outbox = nullptr;
    TavoFeaturePersonality _personality = ePersonalityNone;
    // After a failed bring-up: tried again after a pause until it is up or the mode changes,
    // with the transform-mode change shown all the while.
    void retryBringUpLater(TavoFeaturePersonality personality);
    void showBringUpPending(bool pending);
    // Keeps the config monitor from ending the switch shown while a bring-up is pending or a
    // personality is starting on the workers just started.
    void holdSwitchShown();

    // The personality whose bring-up failed last, and the pause before its next try.
    int _failedPersonality = 0;
    CardRetry _bringUpRetry;
    bool _followingTransformModeOnly = false;
    // The transform mode's own connection while no personality runs.
    QMetaObject::Connection _transformModeConnection;
    bool _bringUpPending = false;
    // The running personality's device whose design did not load, from that failed try until
    // it is up again: it tries the load again by itself, on the card it closed for it.
    QPointer<QObject> _designTries;
    QTimer* _cardWatch = nullptr;
    // The every-frame mode the card showed when the personality came up (-1: not looked at,
    // then the watch's first look sets it).
    int _cardTaskMode = -1;
    // Set from a start of the workers until the config monitor's second pass after it ends.
    QMetaObject::Connection _startHold;
    int _passesSinceStart = 0;
};
