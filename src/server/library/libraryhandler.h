// Keeper of the library folder tree: slot paths, scans into the configuration store's entry
// lists, unique user names, the library-control actions and the start-up preset. Owns the
// preset handler. Runs on portad's event-loop thread.
#pragma once

#include "libraryhandlerinterface.h"
#include "tavoconfig.h"
#include "workfolder.h"

#include <QJsonArray>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class PresetHandler;

class LibraryHandler : public LibraryHandlerInterface
{
public:
    explicit LibraryHandler(TavoConfig* config);
    ~LibraryHandler() override;
    LibraryHandler(const LibraryHandler&) = delete;
    LibraryHandler& operator=(const LibraryHandler&) = delete;

    // The factory that portad hands to its configuration store.
    static TavoConfig::LibraryHandlerFactory factory();

    // Path of fileName in the slot folder of a library entry; the folder itself (ending in
    // "/") for an empty fileName. removeFirst removes the folder first; a non-empty fileName
    // creates it. Empty when the type code is unknown, the entry is below 1, or the
    // system-preset folder cannot be determined.
    QString getLibFilePath(const QString& code, int entry, const QString& fileName,
                           bool removeFirst);
    // The slot folder without creating or removing anything ("" as for getLibFilePath).
    QString slotFolder(const QString& code, int entry);

    // A slot without its stored file that still holds the table made from it ("binary", which
    // lumod applies) is listed with its user name and no file name, and the status messages
    // say, once, which slot has lost its file.
    void scanLibrary(const QString& code, QJsonArray& list);
    void scanAndInsertLibrary(QString code, QString key, int entries) override;
    void scanLibraries() override;
    void scanLibraryOfType(const QString& code);

    // userName, or userName with " (k)" appended when another slot of the library holds it.
    QString getUniqueUserName(const QString& code, int entry, const QString& userName);

    bool validatePreset(const QString& folder, QString& error);
    // validatePreset as a function that may run on another thread (see PresetHandler).
    std::function<bool(QString&)> validatePresetCheck(const QString& folder);
    bool validateVeliaPreset(const QString& folder, QString& error);

    // Carries out one library-control action and stores the control in "libraryControl".
    bool setLibraryControl(OAILibraryControl control);
    bool loadPreset(int index, QString& error) override;
    bool loadDynamicLutsWhenNoPreset(QString& error) override;
    bool saveDynamicLuts();

    // Settings: "libDir", "presetDir"; "workDir" (parent of private work folders, default
    // the system temporary folder), "updatePackagePath", "lumodWebSocketUrl", "dynLutKey".
    // The last four fall back to PORTAD_WORK_DIR, PORTAD_UPDATE_PACKAGE,
    // PORTAD_LUMOD_WEBSOCKET_URL and PORTAD_DYNLUT_KEY in the environment.
    QString libDir() const;
    QString presetDir() const;
    QString setting(const char* key, const QString& fallback = QString()) const;
    // A new private folder (mode 0700, unique name) for one operation's work (WorkFolder).
    std::unique_ptr<WorkFolder> makeWorkDir(const QString& purpose) const;
    // Removes work folders left by daemons that ended during their work (WorkFolder).
    void removeStaleWorkDirs() const;
    QString workFolder() const override;

    TavoConfig* config() const { return m_config; }
    PresetHandler* presetHandler() const { return m_presetHandler.get(); }

private:
    bool deleteEntry(const QString& code, int entry);
    bool setUserName(const QString& code, int entry, const QString& data, QString& error);
    bool storeEntry(const QString& code, int entry, const QString& data, QString& error);
    bool recallEntry(const QString& code, int entry, const QString& data, QString& error);

    TavoConfig* m_config;
    std::unique_ptr<PresetHandler> m_presetHandler;
    // Slot folders whose lost file the status messages have told since it went.
    QSet<QString> m_toldFileMissing;
};
