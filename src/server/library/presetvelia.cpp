// Velia presets: the Velia conversion settings as one signed file per preset slot.
#include "presethandler.h"

#include "fileops.h"
#include "libraryhandler.h"
#include "librarytypes.h"
#include "tavoconfig.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// The store and recall paths both use this text for a refused slot. Numbers start at 1, and
// kPresetSlots itself is still valid.
QString invalidNumber(int n)
{
    return QStringLiteral("Invalid preset number %1. Range is from 1 - %2")
        .arg(n)
        .arg(PresetHandler::kPresetSlots);
}

} // namespace

// The settings file is written into a work folder first. installFolder() runs only after that
// write succeeded, so a failed write never gets as far as the slot's folder.
bool PresetHandler::generateVeliaPreset(int n, const QString& name, QString& error)
{
    if (n < 1 || n > kPresetSlots) {
        error = invalidNumber(n);
        return false;
    }
    const QString base = library::lastPathComponent(name);
    QString dir;
    auto staging = m_libraryHandler->makeWorkDir(QStringLiteral("velia-slot"));
    // The last part of the given name becomes a file name below, so a name that isPlainEntryName()
    // rejects ends the call before the settings are written.
    if (!library::isPlainEntryName(base) || !getVeliaPresetDir(dir) || !staging) {
        error = QStringLiteral("Internal problems storing preset");
        return false;
    }
    const QString file = QDir(staging->path()).filePath(base + QStringLiteral(".velia"));
    if (!m_config->veliaConfigFileWrite(file, m_config->veliaConfig())) {
        std::fprintf(stderr, "Can't generate the Velia Preset file in generateVeliaPreset()\n");
        error = QStringLiteral("Internal problems storing preset");
        return false;
    }
    if (!fileops::installFolder(staging->path(), dir + QLatin1Char('/') + library::slotName(n))) {
        error = QStringLiteral("Internal problems storing velia preset");
        return false;
    }
    return true;
}

// The file is read into a local config, and setVeliaConfig() is called only after that read
// succeeded.
bool PresetHandler::recallVeliaPreset(int n, const QString& fileName, QString& error)
{
    if (n < 1 || n > kPresetSlots) {
        error = invalidNumber(n);
        return false;
    }
    QString name = library::lastPathComponent(fileName);
    // The ending is optional: "lead" and "lead.velia" both lead to lead.velia. The comparison is
    // case-sensitive, so "lead.VELIA" turns into lead.VELIA.velia.
    if (!name.endsWith(QLatin1String(".velia")))
        name += QStringLiteral(".velia");
    QString dir;
    if (!getVeliaPresetDir(dir)) {
        error = QStringLiteral("Internal problems recalling velia preset");
        return false;
    }
    const QString path = dir + QLatin1Char('/') + library::slotName(n) + QLatin1Char('/') + name;
    // The name is tested before the path built from it is looked up on disk.
    if (!library::isPlainEntryName(name) || !QFileInfo(path).isFile()) {
        error = QStringLiteral("Internal problems recalling velia preset");
        return false;
    }
    OpenAPI::OAIVeliaConfig config;
    if (!m_config->veliaConfigFileRead(path, config)) {
        error = QStringLiteral("Internal problems reading velia preset file");
        return false;
    }
    m_config->setVeliaConfig(config, true);
    return true;
}

// Accepts a folder with exactly one .velia file directly inside it. Files with other endings are
// ignored and subfolders are not searched.
bool PresetHandler::validateVeliaPreset(const QString& folder, QString& error)
{
    QStringList files;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        if (name.endsWith(QLatin1String(".velia"), Qt::CaseSensitive))
            files.append(name);
    }
    auto work = m_libraryHandler->makeWorkDir(QStringLiteral("velia"));
    const QString copy = work ? QDir(work->path()).filePath(QStringLiteral("veliaPreset.velia")) : QString();
    // The count comes first because files.first() must not run on an empty list. The work folder
    // is tested before the copy, whose path is empty without it.
    if (files.size() != 1 || !work || !fileops::copyFile(QDir(folder).filePath(files.first()), copy)
        || !QFileInfo(copy).isFile()) {
        error = QStringLiteral("Internal problems validating velia preset");
        return false;
    }
    if (!m_config->veliaConfigFileValidateSignature(copy)) {
        error = QStringLiteral("Unrecognized file. Unable to load this velia preset");
        return false;
    }
    return true;
}
