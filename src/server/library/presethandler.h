// System presets (archives of a transform mode's configuration with the library entries it
// uses), Velia presets (signed settings files), the preset checks for uploads, and the
// hand-over of saved dynamic LUTs to lumod over its websocket ("LALL").
#pragma once

#include "OAIAcesConfig.h"
#include "OAIBbcConfig.h"
#include "OAIFrameStore.h"
#include "OAINbcConfig.h"
#include "OAIOverlay.h"
#include "OAIPipelineStages.h"
#include "OAILibraryEntry.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QUrl>

#include "tararchive.h"

#include <functional>
#include <memory>

class LibraryHandler;
class QTimer;
class QWebSocket;
class TavoConfig;
class TNDynLutShmHandler;

class PresetHandler : public QObject
{
    Q_OBJECT

public:
    enum ePresetFileType { Lut1d = 0, Lut3d = 1, Matrix = 2, Image = 3, Overlay = 4, Amf = 5 };
    static constexpr int kKindCount = 6;
    static constexpr int kPresetSlots = 10;
    static constexpr int kMediaSlots = 16;

    struct sLibSlotInfo
    {
        QString path;
        QString userName;
        QString fileName;
        qint32 slot = -1;
        qint32 stage = 0;
        bool digestKnown = false;
        QString digest;
    };

    // The 17-character marker member "orvuPresetChecksum" of every preset archive.
    static const char kPresetMarker[];
    static const char kMarkerFile[];

    // Settings read besides the folders: "lumodWebSocketUrl" (default ws://127.0.0.1:5000)
    // and "dynLutKey" (the shared LUT store's key, default "tn_dynlut").
    PresetHandler(TavoConfig* config, LibraryHandler* libraryHandler);
    ~PresetHandler() override;

    // Folders.
    bool getCurrentPresetModeDir(QString& dir) const;
    bool getVeliaPresetDir(QString& dir) const;
    bool getNoPresetDir(QString& dir) const;
    static QString getlibTypeName(int kind);
    static const char* typeCode(int kind);

    // Marker and mode members.
    void createCheckSumValidationFile(const QString& folder);
    void createModeValidationFile(const QString& folder);
    bool validateChecksum(const QString& folder);
    bool validateMode(const QString& folder, QString& modeText);

    // Check of an uploaded preset: the one ".preset" file of folder.
    bool validatePreset(const QString& folder, QString& error);
    // The same check in two halves: this call takes what it needs of the configuration; the
    // function it returns reads only files (its own work folder among them, removed when the
    // function is let go), so it may run on another thread.
    std::function<bool(QString&)> validatePresetCheck(const QString& folder)
    {
        return uploadedPresetCheck(folder, CheckStep::Both);
    }
    // What an archive may hold to be unpacked as a preset.
    static const tararchive::Limits& archiveLimits();
    bool validatePresetChecksum(const QString& folder, QString& error);
    bool validatePresetMode(const QString& folder, QString& error);

    // Generation.
    bool generatePreset(int n, const QString& name, QString& error);
    void addLibEntries(const QString& folder);
    void addLibEntriesLutPipe(const QString& folder);
    void addLibEntriesBbc(const QString& folder);
    void addLibEntriesNbc(const QString& folder);
    void addLibEntriesAces(const QString& folder);
    void addLibEntry(int entry, int kind, const QString& destination);

    // Recall.
    bool recallPreset(int n, const QString& fileName, QString& error);

    // Velia presets.
    bool generateVeliaPreset(int n, const QString& name, QString& error);
    bool recallVeliaPreset(int n, const QString& fileName, QString& error);
    bool validateVeliaPreset(const QString& folder, QString& error);

    // Dynamic LUTs.
    void addDynamicLutInfo(const QString& folder);
    void recallDynamicLutInfo(const QString& folder);
    bool isWebSocketConnected() const;

private:
    using SlotQueue = QQueue<sLibSlotInfo>;
    using SlotMap = QMap<QString, sLibSlotInfo>;

    enum class CheckStep { Checksum, Mode, Both };
    bool checkUploadedPreset(const QString& folder, CheckStep step, QString& error);
    std::function<bool(QString&)> uploadedPresetCheck(const QString& folder, CheckStep step);
    // Copies archive into the work folder and unpacks the copy into the work folder's
    // "members", apart from the copy, so that no member can land on what is being read.
    static bool unpackCopy(const QString& archive, const QString& work, QString& members, QString& why);
    QString presetModeWord() const;
    static bool markerMatches(const QString& folder);
    static bool modeMatches(const QString& folder, const QString& current, QString& modeText);
    // The member config.json reads as a configuration file (an object with "v2").
    bool validateConfigMember(const QString& folder) const;
    static bool configMemberIsValid(const QString& path);
    QString primaryConfigPath() const;

    void getOpenLibSlots(QList<SlotQueue>& freeQueues, QList<SlotMap>& usedMaps);
    void getOpenLibSlot(const OpenAPI::OAILibraryEntry& entry, const QString& path, int slot,
                        SlotQueue& freeQueue, SlotMap& usedMap);
    // False, with the reason, when a library file of the preset fails the check of an upload
    // of its kind.
    bool checkPresetForLibEntries(const QString& folder, QList<QQueue<bool>>& reuseQueues,
                                  QList<SlotQueue>& needQueues, QList<SlotMap>& usedMaps,
                                  QString& refusal);
    bool checkPresetForLibEntry(const QString& entryFolder, QList<SlotMap>& usedMaps,
                                QList<QQueue<bool>>& reuseQueues, QList<SlotQueue>& needQueues,
                                int kind, int stage, QString& refusal);
    void addPresetEntryToLibrary(const sLibSlotInfo& target, const sLibSlotInfo& entry,
                                 bool reuse, int mode);
    bool addLutPipeLibEntryToLibrary(int stage, int slot);
    bool addBbcLibEntryToLibrary(int stage, int slot);
    bool addNbcLibEntryToLibrary(int stage, int slot);
    bool addAcesLibEntryToLibrary(int stage, int slot);
    bool installPrimaryConfig(const QString& recalledConfig);
    bool getUsernameString(const QString& file, QString& text);

    void checkConnection();
    void sendAllLuts(const QByteArray& container);

    TavoConfig* m_config;
    LibraryHandler* m_libraryHandler;
    OpenAPI::OAIPipelineStages m_stages;
    OpenAPI::OAIBbcConfig m_bbc;
    OpenAPI::OAINbcConfig m_nbc;
    OpenAPI::OAIFrameStore m_frameStore;
    OpenAPI::OAIOverlay m_overlay;
    OpenAPI::OAIAcesConfig m_aces;
    QTimer* m_reconnectTimer = nullptr;
    std::unique_ptr<TNDynLutShmHandler> m_dynLuts;
    std::unique_ptr<QWebSocket> m_webSocket;
    QUrl m_lumodUrl;
};
