// The configuration follower of lumod: on a thread of its own it polls portad's REST API every
// 200 ms through the checks of its check list, signals each resource only when it changed,
// writes measured status back and keeps the transform-mode-changing state of the system status.
#pragma once

#include "OAIAcesConfig.h"
#include "OAIBbcConfig.h"
#include "OAICalibrationPattern.h"
#include "OAIColorfrontConfig.h"
#include "OAIFrameStore.h"
#include "OAILibraryControl.h"
#include "OAILibraryEntry.h"
#include "OAINbcConfig.h"
#include "OAINetDevice.h"
#include "OAIOutputConfig.h"
#include "OAIOverlay.h"
#include "OAIPipelineStages.h"
#include "OAIPreview.h"
#include "OAIRouting.h"
#include "OAISDI.h"
#include "OAIStatus.h"
#include "OAISystemConfig.h"
#include "OAISystemStatus.h"
#include "OAIVeliaConfig.h"
#include "rest_failure_log.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QVariant>

#include <atomic>

#include <string>

class QTimer;
struct ConfigCheckRow;

class TavoConfigMonitor : public QObject
{
    Q_OBJECT
public:
    enum eConfigCheck {
        eCheckSdiInputConfig = 1,
        eCheckOutputConfig,
        eCheckRouting,
        eCheckFrameStore,
        eCheckStages,
        eCheck1DLutLibrary,
        eCheck3DLutLibrary,
        eCheckAMFLibrary,
        eCheckMatrixLibrary,
        eCheckImageLibrary,
        eCheckOverlayLibrary,
        eCheckLibraryControl,
        eCheckOverlay,
        eCheckBbcConfig,
        eCheckColorfrontConfig,
        eCheckNbcConfig,
        eCheckAcesConfig,
        eCheckVeliaConfig,
        eCheckSystemConfig,
        eCheckStatus,
        eCheckSystemStatus,
        eCheckNetDevices,
        eCheckCalibrationPattern,
    };
    Q_ENUM(eConfigCheck)

    static constexpr int kPollIntervalMs = 200;
    // A transform-mode change is shown for at most this long, whatever wait was asked for.
    static constexpr qint64 kLongestTransformModeSec = 19;

    explicit TavoConfigMonitor(const QMap<QString, QVariant>& settings);
    ~TavoConfigMonitor() override;

    QList<eConfigCheck> getCheckList() const;
    void setCheckList(const QList<eConfigCheck>& list);
    // Check 21: ends the transform-mode-changing state once its wait has passed, unless held.
    void checkSystemStatus();
    // While held, the transform-mode-changing state does not end: a personality whose
    // bring-up is being tried again is not up yet, whatever wait was asked for.
    void holdTransformModeChanging(bool hold) { _transformModeHeld = hold; }

    // The REST exchanges; each blocks its caller until the transfer ends or times out.
    bool getConfig(const QString& path, QString& body);
    bool putConfig(const QString& path, const QString& body, const QString& contentType);
    bool postConfig(const QString& path, const QString& body, const QString& contentType);

signals:
    void updateDone();
    void sdiInputConfigChanged(const OpenAPI::OAISDI& config);
    void outputConfigChanged(const OpenAPI::OAIOutputConfig& config);
    void routingChanged(const OpenAPI::OAIRouting& routing);
    void frameStoreChanged(const OpenAPI::OAIFrameStore& frameStore);
    void stagesChanged(const OpenAPI::OAIPipelineStages& stages);
    void lut1DLibraryChanged(QList<OpenAPI::OAILibraryEntry> lut1DLibraryList);
    void lut3DLibraryChanged(QList<OpenAPI::OAILibraryEntry> lut3DLibraryList);
    void amfLibraryChanged(QList<OpenAPI::OAILibraryEntry> amfLibraryList);
    void matrixLibraryChanged(QList<OpenAPI::OAILibraryEntry> matrixLibraryList);
    void imageLibraryChanged(QList<OpenAPI::OAILibraryEntry> imageLibraryList);
    void overlayLibraryChanged(QList<OpenAPI::OAILibraryEntry> overlayLibraryList);
    void libraryControlChanged(const OpenAPI::OAILibraryControl& libraryControl);
    void overlayChanged(const OpenAPI::OAIOverlay& overlay);
    void bbcConfigChanged(const OpenAPI::OAIBbcConfig& config);
    void colorfrontConfigChanged(const OpenAPI::OAIColorfrontConfig& config);
    void nbcConfigChanged(const OpenAPI::OAINbcConfig& config);
    void acesConfigChanged(const OpenAPI::OAIAcesConfig& config);
    void veliaConfigChanged(const OpenAPI::OAIVeliaConfig& config);
    void systemConfigChanged(const OpenAPI::OAISystemConfig& systemConfig);
    void statusChanged(const OpenAPI::OAIStatus& status);
    void netDeviceListChanged(QList<OpenAPI::OAINetDevice> netDeviceList);
    void calibrationPatternChanged(const OpenAPI::OAICalibrationPattern& pattern);
    // The status messages portad shows (newest first), once after each new check list, so that
    // a personality brought up learns what was told before it.
    void statusMessagesShown(const QStringList& messages);

public slots:
    void start();
    void stop();
    void update();
    void fastUpdate();
    void forceUpdate();
    // Runs in the monitor's thread: the main thread reaches it blocking-queued, check 21 plainly.
    void setTransformModeChanging(bool modeChanging, int timeoutInSec);
    // The transform mode portad holds when it still shows a switch that no running lumod
    // began (a lumod that ended inside it); 0 when it shows none or does not answer.
    int leftOverTransformMode();
    // The transform mode portad holds now; 0 when it does not answer.
    int configuredTransformMode();
    // Adds a status message of `kind` (the text it begins with) in place of the newest status
    // message when that is of the same kind.
    void replaceStatusMessage(const QString& message, const QString& kind);

    void setSdiInputConfig(const OpenAPI::OAISDI& config);
    void setOutputConfig(const OpenAPI::OAIOutputConfig& config);
    void setSdiInputStatus(const OpenAPI::OAISDI& status);
    void setOutputStatus(const OpenAPI::OAIOutputConfig& status);
    void setStages(const OpenAPI::OAIPipelineStages& stages);
    void sendLibraryControl(const OpenAPI::OAILibraryControl& libraryControl);
    void setPreviewImage(const OpenAPI::OAIPreview& preview);
    void setStatus(const OpenAPI::OAIStatus& status);
    void setCalibrationPattern(const OpenAPI::OAICalibrationPattern& pattern);
    // Adds a message, with the time, to the status messages of the system status.
    void addStatusMessage(const QString& message);

private:
    friend struct ConfigCheckRow;
    template <class Model, Model TavoConfigMonitor::*Stored,
              void (TavoConfigMonitor::*Signal)(const Model&)>
    static void objectCheck(TavoConfigMonitor& m, const ConfigCheckRow& row);
    template <QList<OpenAPI::OAILibraryEntry> TavoConfigMonitor::*Stored,
              void (TavoConfigMonitor::*Signal)(QList<OpenAPI::OAILibraryEntry>)>
    static void libraryCheck(TavoConfigMonitor& m, const ConfigCheckRow& row);
    static void netDeviceCheck(TavoConfigMonitor& m, const ConfigCheckRow& row);
    static void systemStatusCheck(TavoConfigMonitor& m, const ConfigCheckRow& row);

    // PUTs the transform-mode-changing state as stored, and nothing else of the system status.
    void putTransformModeChanging();
    bool sendConfig(const char* method, const QString& path, const QString& body,
                    const QString& contentType);
    // Hands a status message to portad, which adds it in one step (in place of the newest
    // one when that begins with `replaces`), so that no message added meanwhile is lost.
    void postStatusMessage(const QString& message, const QString& replaces);

    void runCheck(int check);
    // GETs the row's resource. False ends the check: the GET failed, or the body is the text
    // the check took last time and nothing forces it again (the same text gives the same
    // model, which the stored copy already matches).
    bool fetchChanged(const ConfigCheckRow& row, QString& body);
    // GETs a list resource; false when fetchChanged ends the check or the body is no JSON array.
    bool getList(const ConfigCheckRow& row, QJsonArray& array);
    void writeBack(const char* path, const QString& json, const char* logLine = nullptr);
    void serverUp();
    void serverDown();
    // After a failed GET: down when portad did not answer at all, up when it answered an error.
    void noteFailedGet();
    // Meets the transform-mode-changing state portad shows when it answers again.
    void adoptSystemStatus();
    // Reads the status messages and sends them on (statusMessagesShown) when something takes
    // them; tried again on the next pass when portad did not answer.
    void sendShownMessages();
    // After a pass: owned status whose write failed goes again, and all of it when portad no
    // longer shows the input (or output) status.
    void keepOwnedStatus();
    void putOwnedStatus();

    QMap<QString, QVariant> _settings;
    QList<eConfigCheck> _checkList;
    QTimer* _timer = nullptr;
    mutable QMutex _listLock;
    QMutex _fastLock;

    OpenAPI::OAISDI _sdiInputConfig;
    OpenAPI::OAIOutputConfig _outputConfig;
    OpenAPI::OAIRouting _routing;
    OpenAPI::OAIFrameStore _frameStore;
    OpenAPI::OAIPipelineStages _stages;
    QList<OpenAPI::OAILibraryEntry> _lut1DLibraryList;
    QList<OpenAPI::OAILibraryEntry> _lut3DLibraryList;
    QList<OpenAPI::OAILibraryEntry> _amfLibraryList;
    QList<OpenAPI::OAILibraryEntry> _matrixLibraryList;
    QList<OpenAPI::OAILibraryEntry> _imageLibraryList;
    QList<OpenAPI::OAILibraryEntry> _overlayLibraryList;
    OpenAPI::OAILibraryControl _libraryControl;
    OpenAPI::OAIOverlay _overlay;
    OpenAPI::OAIBbcConfig _bbcConfig;
    OpenAPI::OAIColorfrontConfig _colorfrontConfig;
    OpenAPI::OAINbcConfig _nbcConfig;
    OpenAPI::OAIAcesConfig _acesConfig;
    OpenAPI::OAIVeliaConfig _veliaConfig;
    OpenAPI::OAISystemConfig _systemConfig;
    OpenAPI::OAIStatus _status;
    OpenAPI::OAISystemStatus _systemStatus;
    QList<OpenAPI::OAINetDevice> _netDeviceList;
    OpenAPI::OAICalibrationPattern _calibrationPattern;
    // The body each check took last, by check number.
    QString _lastBodies[eCheckCalibrationPattern + 1];

    bool _serverUp = false;
    // The last failed GET got an HTTP status: portad is there.
    bool _lastGetAnswered = false;
    RestFailureLog _failureLog;
    // The status resources that portad holds in memory only and nobody but lumod writes.
    static const QStringList kOwnedStatus;
    // The last text written to each owned status: written again whenever portad comes back,
    // and when portad no longer shows the input (or output) status (a restart no failed GET
    // met).
    QMap<QString, QString> _ownedStatus;
    // Owned status whose last write failed.
    QSet<QString> _ownedUnsent;
    bool _force = false;
    // The status messages are to be sent on (set with each check list).
    bool _messagesDue = false;
    // Set by a request that timed out: the rest of the pass is skipped.
    bool _passEnded = false;
    QString _address;
    int _port = 0;
    int _transformModeTimeout = 0;
    std::atomic<bool> _transformModeHeld{false};

    std::string _key;
    long _connectTimeoutMs;
    long _timeoutMs;
};
