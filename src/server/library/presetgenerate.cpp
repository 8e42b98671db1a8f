// Storing a system preset: the configuration of the current transform mode, copies of the
// library entries it references, and in LUT mode the dynamic LUTs, packed into one archive.
#include "presethandler.h"

#include "fileops.h"
#include "libraryhandler.h"
#include "librarytypes.h"
#include "tararchive.h"
#include "tavoconfig.h"

#include <QDir>

#include <cstdio>

namespace {

// Packs the running configuration and the library entries it names into one archive, then puts
// that archive in a numbered slot of the current mode's folder. generatePreset fills a work folder
// with the entries, the freshly saved configuration and the marker and mode members, packs it into
// a second folder, and swaps that one in for the slot. The stage folders depend on the transform
// mode, and their names are those that recall maps back to a kind and a stage. A failure before
// the swap returns without touching the slot.
QString internalStoreError()
{
    return QStringLiteral("Internal problems storing preset");
}

} // namespace

bool PresetHandler::generatePreset(int n, const QString& name, QString& error)
{
    if (n < 1 || n > kPresetSlots) {
        error = QStringLiteral("Invalid preset number %1. Range is from 1 - %2").arg(n).arg(kPresetSlots);
        return false;
    }
    const QString fileName = library::lastPathComponent(name) + QStringLiteral(".preset");
    // The name is tested before ".preset" is added to it: an empty name would otherwise turn into
    // the file name ".preset".
    if (!library::isPlainEntryName(library::lastPathComponent(name))) {
        error = internalStoreError();
        return false;
    }
    QString dir;
    if (!getCurrentPresetModeDir(dir)) {
        std::fprintf(stderr, "Can't determine valid preset directory in generatePresetFile()\n");
        error = internalStoreError();
        return false;
    }
    auto work = m_libraryHandler->makeWorkDir(QStringLiteral("preset"));
    // The archive is built in a folder of its own, so it is not packed into itself and the slot
    // receives nothing but the archive.
    auto staging = m_libraryHandler->makeWorkDir(QStringLiteral("preset-slot"));
    if (!work || !staging) {
        error = internalStoreError();
        return false;
    }
    const QString folder = work->path();
    addLibEntries(folder);
    // The copy must hold what is in memory now, not what the periodic save wrote last.
    m_config->save();
    // The copy is called "config" whatever the primary file's name is, because validation and
    // recall look for that member name.
    if (!fileops::copyFile(primaryConfigPath(),
                           QDir(folder).filePath(QStringLiteral("config") + m_config->getConfigFileExt()))) {
        error = internalStoreError();
        return false;
    }
    // Both members have to be in the folder before packing: a preset without the marker or the
    // mode text is refused on recall.
    createCheckSumValidationFile(folder);
    createModeValidationFile(folder);
    const QString archive = QDir(staging->path()).filePath(fileName);
    QString why;
    if (!tararchive::pack(archive, folder, &why)) {
        std::fprintf(stderr, "PresetHandler::generatePreset() %s\n", why.toUtf8().constData());
        error = internalStoreError();
        return false;
    }
    // The slot is replaced whole: the previous preset and its "username" go with it.
    if (!fileops::installFolder(staging->path(), dir + QLatin1Char('/') + library::slotName(n))) {
        error = internalStoreError();
        return false;
    }
    return true;
}

// Frame store and overlay go into the preset in every mode; the switch only picks the other
// entries. A mode without a case stores just these two.
void PresetHandler::addLibEntries(const QString& folder)
{
    switch (m_config->systemConfig().getTransformMode().getValue()) {
    case OpenAPI::OAITransformMode::LUT:
        addLibEntriesLutPipe(folder);
        break;
    case OpenAPI::OAITransformMode::BBC:
        addLibEntriesBbc(folder);
        break;
    case OpenAPI::OAITransformMode::NBC:
        addLibEntriesNbc(folder);
        break;
    case OpenAPI::OAITransformMode::ACES:
        addLibEntriesAces(folder);
        break;
    default:
        break;
    }
    addLibEntry(m_config->getFrameStore().getLibraryEntry(), Image,
                QDir(folder).filePath(QStringLiteral("store")));
    addLibEntry(m_config->getOverlay().getLibraryEntry(), Overlay,
                QDir(folder).filePath(QStringLiteral("overlay")));
}

// The folder number is the place in the pipeline, not the index in the getter's name: getM3x33 is
// stage6 and getLut1d4 is stage7. addLutPipeLibEntryToLibrary reads the numbers the same way, so
// the two must change together.
void PresetHandler::addLibEntriesLutPipe(const QString& folder)
{
    const OpenAPI::OAIPipelineStages stages = m_config->getStages();
    const QDir dir(folder);
    addLibEntry(stages.getLut1d1().getLibraryEntry(), Lut1d, dir.filePath(QStringLiteral("stage1")));
    addLibEntry(stages.getM3x32().getLibraryEntry(), Matrix, dir.filePath(QStringLiteral("stage2")));
    addLibEntry(stages.getLut1d2().getLibraryEntry(), Lut1d, dir.filePath(QStringLiteral("stage3")));
    addLibEntry(stages.getLut3d1().getLibraryEntry(), Lut3d, dir.filePath(QStringLiteral("stage4")));
    addLibEntry(stages.getLut1d3().getLibraryEntry(), Lut1d, dir.filePath(QStringLiteral("stage5")));
    addLibEntry(stages.getM3x33().getLibraryEntry(), Matrix, dir.filePath(QStringLiteral("stage6")));
    addLibEntry(stages.getLut1d4().getLibraryEntry(), Lut1d, dir.filePath(QStringLiteral("stage7")));
    addDynamicLutInfo(folder);
}

template <typename Section>
static void addLutSetEntries(PresetHandler& handler, const Section& section, const QString& folder)
{
    const QDir dir(folder);
    // These sections have three stages but keep the LUT pipeline's numbers, so the 3D LUT is
    // stage4 and not stage3. setStageEntry accepts exactly 1, 2 and 4.
    handler.addLibEntry(section.getLut1d1().getLibraryEntry(), PresetHandler::Lut1d,
                        dir.filePath(QStringLiteral("stage1")));
    handler.addLibEntry(section.getM3x32().getLibraryEntry(), PresetHandler::Matrix,
                        dir.filePath(QStringLiteral("stage2")));
    handler.addLibEntry(section.getLut3d1().getLibraryEntry(), PresetHandler::Lut3d,
                        dir.filePath(QStringLiteral("stage4")));
}

void PresetHandler::addLibEntriesBbc(const QString& folder)
{
    addLutSetEntries(*this, m_config->bbcConfig(), folder);
}

void PresetHandler::addLibEntriesNbc(const QString& folder)
{
    addLutSetEntries(*this, m_config->nbcConfig(), folder);
}

void PresetHandler::addLibEntriesAces(const QString& folder)
{
    addLibEntry(m_config->acesConfig().getAmfLibraryEntry(), Amf,
                QDir(folder).filePath(QStringLiteral("amf")));
}

void PresetHandler::addLibEntry(int entry, int kind, const QString& destination)
{
    // Slots count from 1 to 16, so an entry of 0 means nothing to store; typeCode gives null for
    // an unknown kind, which must not reach the path below.
    if (entry < 1 || entry > kMediaSlots || !typeCode(kind))
        return;
    const QString source = m_libraryHandler->libDir() + QLatin1Char('/')
        + QString::fromLatin1(typeCode(kind)) + QLatin1Char('/') + library::slotName(entry);
    // The folder is made even when the slot has none to copy from. Recall passes over an empty
    // one, as it finds no user name in it.
    QDir().mkpath(destination);
    if (QDir(source).exists())
        fileops::copyContents(source, destination, false);
}
