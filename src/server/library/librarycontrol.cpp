// The library-control actions: delete, rename, store and recall presets, rescan, capture.
#include "libraryhandler.h"

#include "fileops.h"
#include "librarytypes.h"
#include "presethandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

const QString kUserNameFile = QStringLiteral("username");

// Entries count from 1: with a slotCount of 10, entries 1 and 10 pass while 0 and 11 do not. A
// null type, meaning an unknown library, is refused too.
bool entryInRange(const library::LibraryType* type, int entry)
{
    return type && entry >= 1 && entry <= type->slotCount;
}

// Clears the stage references to a deleted entry; true when one changed.
template <typename Get, typename Set>
bool clearStage(OAIPipelineStages& stages, Get get, Set set, int entry)
{
    // The getter and setter come as member pointers, so one body serves every stage. The stage is
    // a copy and has to be handed back through the setter.
    OAIStage stage = (stages.*get)();
    if (stage.getLibraryEntry() != entry)
        return false;
    // Entry numbers start at 1, so 0 stands for no entry.
    stage.setLibraryEntry(0);
    (stages.*set)(stage);
    return true;
}

} // namespace

// Expects an entry already checked against the library's range, as setLibraryControl does: the
// stored list is indexed with entry - 1. Besides the entry itself, whatever in the configuration
// still refers to it is reset, so that no stage, frame store or overlay keeps pointing at an empty
// slot.
bool LibraryHandler::deleteEntry(const QString& code, int entry)
{
    getLibFilePath(code, entry, QString(), true);
    if (code == QLatin1String("1d") || code == QLatin1String("3d") || code == QLatin1String("mx")) {
        OAIPipelineStages stages = m_config->getStages();
        OAIPipelineStages changed;
        bool any = false;
        if (code == QLatin1String("1d")) {
            // "any |=" evaluates its right side each time, unlike "||", so all four stages are
            // visited. If entry 5 is used by the first and third, both are set to 0.
            any |= clearStage(stages, &OAIPipelineStages::getLut1d1, &OAIPipelineStages::setLut1d1, entry);
            any |= clearStage(stages, &OAIPipelineStages::getLut1d2, &OAIPipelineStages::setLut1d2, entry);
            any |= clearStage(stages, &OAIPipelineStages::getLut1d3, &OAIPipelineStages::setLut1d3, entry);
            any |= clearStage(stages, &OAIPipelineStages::getLut1d4, &OAIPipelineStages::setLut1d4, entry);
        } else if (code == QLatin1String("3d")) {
            any |= clearStage(stages, &OAIPipelineStages::getLut3d1, &OAIPipelineStages::setLut3d1, entry);
        } else {
            any |= clearStage(stages, &OAIPipelineStages::getM3x32, &OAIPipelineStages::setM3x32, entry);
            any |= clearStage(stages, &OAIPipelineStages::getM3x33, &OAIPipelineStages::setM3x33, entry);
        }
        m_config->setLibraryEntry(code, entry - 1, OAILibraryEntry());
        // The stages are written back only when one of them changed, so deleting an unused entry
        // leaves them alone.
        if (any)
            m_config->setStages(stages);
    } else if (code == QLatin1String("im")) {
        OAIFrameStore store = m_config->getFrameStore();
        // The frame store holds a single reference; it is reset only if it names this very entry.
        if (store.getLibraryEntry() == entry) {
            store.setLibraryEntry(0);
            m_config->setFrameStore(store);
        }
        m_config->setLibraryEntry(code, entry - 1, OAILibraryEntry());
    } else if (code == QLatin1String("ol")) {
        OAIOverlay overlay = m_config->getOverlay();
        if (overlay.getLibraryEntry() == entry) {
            overlay.setLibraryEntry(0);
            m_config->setOverlay(overlay);
        }
        m_config->setLibraryEntry(code, entry - 1, OAILibraryEntry());
    } else {
        // For the other libraries no reference is looked up; just the stored entry is blanked.
        m_config->setLibraryEntry(code, entry - 1, OAILibraryEntry());
    }
    return true;
}

// Renames the entry's file on disk, writes the user name file beside it, and only then updates the
// configuration. An earlier return therefore leaves the configured entry as it was. On failure,
// error carries the text for the user, or stays empty when the cause was only logged.
bool LibraryHandler::setUserName(const QString& code, int entry, const QString& data,
                                 QString& error)
{
    // Drops leading folders, so that the new name cannot lead out of the slot folder.
    QString name = library::lastPathComponent(data);
    if (!library::isPlainEntryName(name)) {
        error = QStringLiteral("Invalid name '%1'").arg(data);
        return false;
    }
    // System presets keep the name as given; in the other libraries getUniqueUserName has the last
    // word on it.
    if (code != QLatin1String("sp"))
        name = getUniqueUserName(code, entry, name);
    const QString slot = getLibFilePath(code, entry, QString(), false);
    const OAILibraryEntry current = m_config->getLibraryEntry(code, entry - 1);
    const QString currentFile = current.getFileName();
    // An entry counts as filled only if the configuration names a file and that file is on disk;
    // otherwise there is nothing to rename.
    if (slot.isEmpty() || currentFile.isEmpty()
        || !QFileInfo(QDir(slot).filePath(currentFile)).isFile()) {
        error = QStringLiteral("Library entry %1 is empty").arg(entry);
        return false;
    }
    const QString userFile = getLibFilePath(code, entry, kUserNameFile, false);
    // Only the part after the last dot is kept: "grade.v2.cube" renamed to "night" becomes
    // "night.cube".
    const int dot = currentFile.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : currentFile.mid(dot + 1);
    const QString newFile = name + QLatin1Char('.') + suffix;
    // Checked a second time because the first check saw the name without its suffix, and the
    // joined name is what reaches the disk.
    if (!library::isPlainEntryName(newFile)) {
        error = QStringLiteral("Invalid name '%1'").arg(data);
        return false;
    }
    // With an unchanged file name the rename is skipped, as the exists test would otherwise find
    // the entry's own file and refuse. The user name is still written below.
    if (newFile != currentFile) {
        if (QFileInfo::exists(QDir(slot).filePath(newFile))
            || !QFile::rename(QDir(slot).filePath(currentFile), QDir(slot).filePath(newFile))) {
            error = QStringLiteral("Unable to rename library entry %1").arg(entry);
            return false;
        }
    }
    if (!fileops::writeFile(userFile, name.toUtf8())) {
        std::fprintf(stderr, "Error opening file '%s' in \n", userFile.toUtf8().constData());
        return false;
    }
    OAILibraryEntry updated = current;
    updated.setFileName(newFile);
    updated.setUserName(name);
    m_config->setLibraryEntry(code, entry - 1, updated);
    return true;
}

// Lets the preset handler build the preset first and writes the user name file after it, so a
// preset that could not be generated gets no name file.
bool LibraryHandler::storeEntry(const QString& code, int entry, const QString& data,
                                QString& error)
{
    const QString name = library::lastPathComponent(data);
    if (!library::isPlainEntryName(name)) {
        error = QStringLiteral("Invalid preset name '%1'").arg(data);
        return false;
    }
    const bool system = code == QLatin1String("sp");
    const bool ok = system ? m_presetHandler->generatePreset(entry, name, error)
                           : m_presetHandler->generateVeliaPreset(entry, name, error);
    if (!ok)
        return false;
    const QString userFile = getLibFilePath(code, entry, kUserNameFile, false);
    if (userFile.isEmpty() || !fileops::writeFile(userFile, name.toUtf8())) {
        std::fprintf(stderr, "Error opening file '%s' in \n", userFile.toUtf8().constData());
        // An empty error tells setLibraryControl that the failure has been logged and that no
        // message is to be stored.
        error.clear();
        return false;
    }
    // Comes last, so that the scan finds both the preset and its name file.
    scanLibraryOfType(code);
    return true;
}

bool LibraryHandler::recallEntry(const QString& code, int entry, const QString& data,
                                 QString& error)
{
    if (code == QLatin1String("sp"))
        return m_presetHandler->recallPreset(entry, data, error);
    return m_presetHandler->recallVeliaPreset(entry, data, error);
}

// Runs one action synchronously and records the outcome in the configuration. The control is a
// private copy: the error message is set on it, and the whole control is then stored. False means
// the action was refused or failed, true that it was done here or left to others.
bool LibraryHandler::setLibraryControl(OAILibraryControl control)
{
    const QString action = control.getAction().asJson();
    // A library name that is not known gives a null type and with it an empty code; the branches
    // below tell "no library" by that.
    const library::LibraryType* type = library::typeByRestName(control.getLibrary().asJson());
    const QString code = type ? QString::fromLatin1(type->code) : QString();
    const int entry = control.getEntry();
    const bool preset = code == QLatin1String("sp") || code == QLatin1String("op");

    // Refuses an action that needs an entry of a library when the control has none in range:
    // the stored lists are indexed by the entry number.
    auto refuse = [&](const QString& why) {
        control.setErrorMsg(why);
        m_config->setLibraryControl(control);
        return false;
    };
    // Returns the reason for refusing, or an empty string when the entry can be used. The type is
    // tested first because the range message reads its fields.
    auto needsEntry = [&]() {
        return type ? (entryInRange(type, entry)
                           ? QString()
                           : QStringLiteral("Entry %1 is outside the %2 library (1 - %3)")
                                 .arg(entry)
                                 .arg(QString::fromLatin1(type->restName))
                                 .arg(type->slotCount))
                    : QStringLiteral("No library given for %1").arg(action);
    };

    QString error;
    bool done = true; // an action carried out here, which succeeded when it gets to the end
    if (action == QLatin1String("DeleteEntry")) {
        const QString why = needsEntry();
        // Must come before deleteEntry, which indexes the stored list without a check of its own.
        if (!why.isEmpty())
            return refuse(why);
        deleteEntry(code, entry);
    } else if (action == QLatin1String("SetUserName")) {
        const QString why = needsEntry();
        if (!why.isEmpty())
            return refuse(why);
        // Two kinds of failure: with a text, it is stored in the control for the user; without
        // one, it was only logged and the stored control stays as it is.
        if (!setUserName(code, entry, control.getData(), error))
            return error.isEmpty() ? false : refuse(error);
    } else if (action == QLatin1String("Rescan")) {
        // Without a library, or with an unknown one, all libraries are scanned instead of the
        // action being refused.
        if (code.isEmpty())
            scanLibraries();
        else
            scanLibraryOfType(code);
    } else if (action == QLatin1String("RecallEntry") || action == QLatin1String("StoreEntry")) {
        if (preset) {
            // Both actions share the failure handling below, so only the call differs.
            const bool store = action == QLatin1String("StoreEntry");
            const bool ok = store ? storeEntry(code, entry, control.getData(), error)
                                  : recallEntry(code, entry, control.getData(), error);
            if (!ok)
                return error.isEmpty() ? false : refuse(error);
        } else {
            // Only presets are stored and recalled: elsewhere the action would do nothing,
            // and answering success would hide that.
            return refuse(type ? QStringLiteral("%1 works on the preset libraries only, not on %2")
                                     .arg(action, control.getLibrary().asJson())
                               : QStringLiteral("No library given for %1").arg(action));
        }
    } else {
        // Keeps the error message that came with the control, since nothing was carried out that
        // could have made it obsolete.
        done = false;
    }
    // "Capture" is carried out by lumod, which polls the stored control; "Idle" and unknown
    // actions do nothing. A success replaces the message of an earlier failure; the rest
    // keep it for the user to read.
    if (done)
        control.setErrorMsg(QString());
    // Reached by successful actions and by those not handled here, so that lumod can find a
    // "Capture" in the stored control.
    m_config->setLibraryControl(control);
    return true;
}
