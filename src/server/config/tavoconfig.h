// portad's single store of configuration and status. Every REST resource that holds settings
// or status is one section: a JSON object (or array) under a fixed key in one of three stores.
//   primary:   video, pipeline, engine, overlay, frame-store and calibration settings, the
//              build information and the library lists (memory-only); replaced by a preset
//              recall, removed by every factory reset.
//   secondary: system settings, Wi-Fi settings and the wired network devices.
//   status:    measured and reported states; memory only, never saved.
// Sections are read with typed getters and written with merging setters: only the fields an
// incoming model has set change. Everything runs on portad's event-loop thread.
#pragma once

#include "libraryhandlerinterface.h"

#include "OAIAcesConfig.h"
#include "OAIAncCaptureFilter.h"
#include "OAIBbcConfig.h"
#include "OAIBuildInfo.h"
#include "OAICalibrationPattern.h"
#include "OAIColorfrontConfig.h"
#include "OAIFrameStore.h"
#include "OAILibraryControl.h"
#include "OAILibraryEntry.h"
#include "OAINbcConfig.h"
#include "OAINetConfig.h"
#include "OAINetDevice.h"
#include "OAINetParams.h"
#include "OAINetStatus.h"
#include "OAIOutputConfig.h"
#include "OAIOverlay.h"
#include "OAIPipelineStages.h"
#include "OAIPreview.h"
#include "OAIRouting.h"
#include "OAISDI.h"
#include "OAIStage.h"
#include "OAIStatus.h"
#include "OAISystemConfig.h"
#include "OAISystemDiscover.h"
#include "OAISystemStatus.h"
#include "OAIVeliaConfig.h"
#include "OAIWiFiDeviceConfig.h"
#include "OAIWiFiDeviceStatus.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

namespace orvu {
class ConfigJson;
}

using namespace OpenAPI;

class TavoConfig : public QObject
{
    Q_OBJECT

public:
    // Creates the library handler of a store; an empty factory leaves the store without one
    // (library lists are then not rebuilt and no start-up preset is recalled).
    using LibraryHandlerFactory =
        std::function<std::unique_ptr<LibraryHandlerInterface>(TavoConfig*)>;

    // Start options read here: "configDir", "primaryConfigFile", "primaryConfigFileExt",
    // "secondaryConfigFile", "secondaryConfigFileExt", "configReset", "libDir", "presetDir",
    // "logDir"; settings with defaults: "mountConfigDir" ("/mnt/config", holds "wifiPass"),
    // "veliaSigningKey" (16 bytes). The login password file is "authPass" in "configDir".
    explicit TavoConfig(const QMap<QString, QVariant>& options,
                        LibraryHandlerFactory libraryHandlerFactory = {});
    ~TavoConfig() override;

    // Builds (or rebuilds) the stores and fills every section; arms the start-up preset action
    // when startTimer is true. Later calls keep unsaved secondary changes.
    void init(bool startTimer);
    // Writes the primary and the secondary store when they changed; false when one of them
    // could not be written. A failure is logged as an error once, until a save succeeds.
    bool save();
    // Whether the last save failed, and why (for the answer to a refused change).
    bool saveFailed() const { return m_saveFailed; }
    QString saveFailure() const { return m_saveFailure; }

    const QMap<QString, QVariant>& options() const { return m_options; }
    QString configDir() const { return m_configDir; }
    // The login password file of the REST service; removed by a hard factory reset.
    QString authPassPath() const;
    // The file the system's Wi-Fi set-up reads the password from.
    QString wifiPassPath() const;
    LibraryHandlerInterface* libraryHandler() const { return m_libraryHandler.get(); }

    // Runs what the start-up timer runs: recall the start-up preset, or restore the saved
    // dynamic LUTs when none is set.
    void runStartupPreset();

    // The answer body of a GET that returns stored sections: made by make() once and kept,
    // under name, until any store changes, so repeated polls cost no model or JSON work.
    QByteArray memoAnswer(const char* name, const std::function<QByteArray()>& make) const;

    // Section getters: a fresh model of the stored section (no field set when missing).
    OAISDI getSdiInputStatus() const;
    OAISDI getSdiInputConfig() const;
    OAIOutputConfig getOutputStatus() const;
    OAIOutputConfig getOutputConfig() const;
    OAIBuildInfo buildInfo() const;
    OAIPipelineStages getStages() const;
    OAILibraryControl getLibraryControl() const;
    OAIRouting getRouting() const;
    OAIFrameStore getFrameStore() const;
    OAIOverlay getOverlay() const;
    OAIPreview getPreviewImage() const;
    OAISystemConfig systemConfig() const;
    OAISystemStatus systemStatus() const;
    OAIAcesConfig acesConfig() const;
    OAIBbcConfig bbcConfig() const;
    OAIColorfrontConfig colorfrontConfig() const;
    OAINbcConfig nbcConfig() const;
    OAIVeliaConfig veliaConfig() const;
    OAIStatus status() const;
    OAIAncCaptureFilter ancCaptureFilter() const;
    OAIWiFiDeviceConfig wifiDeviceConfig() const;
    OAIWiFiDeviceStatus wifiDeviceStatus() const;
    OAICalibrationPattern calibrationPattern() const;

    // Inserts: store the model whole under its key, replacing the section.
    bool insert(const OAIPipelineStages& value);
    bool insert(const OAILibraryControl& value);
    bool insert(const OAIRouting& value);
    bool insert(const OAIFrameStore& value);
    bool insert(const OAIOverlay& value);
    bool insert(const OAISystemConfig& value);
    bool insert(const OAISystemStatus& value);
    bool insert(const OAIAcesConfig& value);
    bool insert(const OAIBbcConfig& value);
    bool insert(const OAIColorfrontConfig& value);
    bool insert(const OAINbcConfig& value);
    bool insert(const OAIVeliaConfig& value);
    bool insert(const OAIStatus& value);
    bool insert(const OAIAncCaptureFilter& value);
    bool insert(const OAICalibrationPattern& value);
    bool insert(const OAIWiFiDeviceConfig& value);
    bool insert(const OAIWiFiDeviceStatus& value);
    bool insert(const OAIBuildInfo& value);
    bool insert(const QList<OAISystemDiscover>& value);
    bool insert(const QList<OAINetDevice>& value);
    // "sdiInputStatus" / "outputStatus" go to the status store, any other key to the primary.
    bool insert(const QString& key, const OAISDI& value);
    bool insert(const QString& key, const OAIOutputConfig& value);
    bool setPreviewImage(const OAIPreview& value);

    // Section defaults, filled into fields that are not set.
    void filloutDefaults(OAISystemConfig& value);
    void filloutDefaults(OAISystemStatus& value);
    void filloutDefaults(OAIWiFiDeviceConfig& value);
    void filloutDefaults(OAIWiFiDeviceStatus& value);
    void filloutDefaults(OAIAcesConfig& value);
    void filloutDefaults(OAIBbcConfig& value);
    void filloutDefaults(OAINbcConfig& value);
    void filloutDefaults(OAIColorfrontConfig& value);
    void filloutDefaults(OAIVeliaConfig& value);
    void filloutDefaults(OAICalibrationPattern& value);
    void filloutDefaults(OAINetConfig& value);
    void filloutDefaults(OAINetStatus& value);
    void filloutDefaults(int deviceIndex, OAINetDevice& value);
    void filloutDefaults(int deviceIndex, bool active, OAINetParams& value);
    OAISDI doSdiDefaults(OAISDI value);
    OAIOutputConfig doOutputDefaults(OAIOutputConfig value);
    OAIStage doStageDefault(OAIStage value);
    void doStagesDefaults();
    void doRouteDefaults();
    void doLibraryControlDefaults();
    void doFrameStoreDefaults();
    void doOverlayDefaults();

    // Merging setters: the fields the incoming model has set replace the stored ones; nested
    // models are merged member by member.
    bool setSdiInputConfig(const OAISDI& value);
    bool setSdiInputStatus(const OAISDI& value);
    bool setOutputConfig(const OAIOutputConfig& value);
    bool setOutputStatus(const OAIOutputConfig& value);
    bool setStages(const OAIPipelineStages& value);
    bool setRouting(const OAIRouting& value);
    bool setFrameStore(const OAIFrameStore& value);
    bool setOverlay(const OAIOverlay& value);
    bool setCalibrationPattern(const OAICalibrationPattern& value);
    bool setLibraryControl(const OAILibraryControl& value);
    bool setAncCaptureFilter(const OAIAncCaptureFilter& value);
    bool setSystemStatus(const OAISystemStatus& value);
    // Adds `message`, with the UTC time, at the front of the system status messages
    // ("updateMsg", newest first, the oldest dropped beyond kMaxStatusMessages); in place of
    // the newest one when `replaces` is not empty and that one begins with it.
    static constexpr int kMaxStatusMessages = 50;
    bool addStatusMessage(const QString& message, const QString& replaces = QString());
    bool setAllStatus(const OAIStatus& value);
    OAIStage doStageSet(OAIStage current, OAIStage incoming);

    bool setBbcConfig(const OAIBbcConfig& value);
    bool setNbcConfig(const OAINbcConfig& value);
    bool setAcesConfig(const OAIAcesConfig& value);
    bool setColorfrontConfig(const OAIColorfrontConfig& value);
    // reset: start from the defaults (keeping `enabled`) and convert no level.
    bool setVeliaConfig(const OAIVeliaConfig& value, bool reset);

    // System configuration: merges the request, or runs a factory reset (soft for
    // factoryPreset, hard for factoryReset). False when the reset could not remove something.
    bool setSystemConfig(const OAISystemConfig& request);
    bool factoryReset(bool hard);
    bool isAuthEnabled() const;

    // Build information and start-up status.
    void initStatusInfo();
    void initVersionStatus(OAIStatus& status);

    // Signed Velia configuration files.
    bool veliaConfigDataWrite(QByteArray& out, const OAIVeliaConfig& config);
    bool veliaConfigFileWrite(const QString& path, const OAIVeliaConfig& config);
    bool veliaConfigDataValidateSignature(const QByteArray& data);
    bool veliaConfigFileValidateSignature(const QString& path);
    bool veliaConfigDataRead(const QByteArray& data, OAIVeliaConfig& config);
    bool veliaConfigFileRead(const QString& path, OAIVeliaConfig& config);

    // Network devices, discovered systems, Wi-Fi.
    QList<OAINetDevice> allNetDevices() const;
    OAINetStatus netStatusAt(int index) const;
    OAINetConfig netConfigAt(int index) const;
    OAINetParams netActiveParamsAt(int index) const;
    OAINetParams netStagedParamsAt(int index) const;
    bool insert(int index, const OAINetConfig& value);
    bool insert(int index, const OAINetStatus& value);
    bool insert(int index, bool active, const OAINetParams& value);
    QList<OAISystemDiscover> allSystemDiscovers() const;
    bool setAllSystemDiscovers(const QList<OAISystemDiscover>& list);
    bool setWiFiConfig(const OAIWiFiDeviceConfig& value);
    bool setWiFiStatus(const OAIWiFiDeviceStatus& value);

    // Library lists (memory-only keys of the primary store).
    bool insertLibrary(QString key, QJsonArray list);
    QList<OAILibraryEntry> getLibraryFromConfig(QString key) const;
    OAILibraryEntry getLibraryEntry(const QString code, int index) const;
    bool setLibraryEntry(const QString code, int index, const OAILibraryEntry entry);
    // "." followed by the primary configuration file's extension.
    QString getConfigFileExt() const;

signals:
    void authDisabled();
    void authEnabled();
    void authReset();

private:
    // Fills a section's unset fields with its defaults and stores it back.
    template <typename Model>
    void storeWithDefaults(Model value)
    {
        filloutDefaults(value);
        insert(value);
    }
    void reinit(bool startTimer, bool keepSecondaryChanges);
    void load(bool reset);
    QString option(const char* key) const;
    // The status store for statusKey, the primary store for any other key.
    orvu::ConfigJson& storeFor(const QString& key, const char* statusKey) const;
    static OAIBuildInfo currentBuildInfo();
    bool removeOwnedFolder(const QString& folder) const;
    bool removeLogFiles(const QString& folder) const;

    // Every store change or reload ends the kept answers.
    void watchStore(orvu::ConfigJson& store);
    void storesChanged();

    QMap<QString, QVariant> m_options;
    mutable QMutex m_memoMutex;
    QVariant memo(const char* name, const std::function<QVariant()>& make) const;
    mutable QHash<QByteArray, QVariant> m_memo;
    std::atomic<quint64> m_storeGeneration{0};
    bool m_saveFailed = false;
    QString m_saveFailure;
    std::unique_ptr<orvu::ConfigJson> m_primary;
    std::unique_ptr<orvu::ConfigJson> m_secondary;
    std::unique_ptr<orvu::ConfigJson> m_statusStore;
    QString m_wifiPassFile;
    QString m_authPassFile;
    LibraryHandlerFactory m_libraryHandlerFactory;
    std::unique_ptr<LibraryHandlerInterface> m_libraryHandler;
    QString m_configDir;
    bool m_initialized = false;
};
