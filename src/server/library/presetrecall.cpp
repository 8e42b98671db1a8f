// Recalling a system preset: unpack, check, fit its library entries into the media library
// (reusing identical entries, numbering clashing names), point the recalled configuration at
// the slots, and make it the primary configuration file.
#include "presethandler.h"

#include "fileops.h"
#include "libraryhandler.h"
#include "librarytypes.h"
#include "lut_containers.h"
#include "tararchive.h"
#include "tavoconfig.h"
#include "tavoupload.h"

#include "qt/configjson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

// Brings a stored preset back in two phases, so that a refusal comes before the library changes.
// First the archive is unpacked and validated, the library's slots are listed as free or used, and
// each entry folder of the preset is checked and queued under its kind. Then the recalled
// configuration is loaded into the section members, each queued entry gets a slot number that is
// written into its section, new entries are copied, and the result replaces the primary
// configuration. The need and reuse queues of a kind run in parallel: they must be filled and
// emptied together. The lists of queues and maps are indexed by ePresetFileType.
constexpr const char* kListKeys[PresetHandler::kKindCount] = {
    "1dLutLibrary", "3dLutLibrary", "matrixLibrary", "imageLibrary", "overlayLibrary", "amfLibrary",
};

// One folder that a preset may hold: the kind picks the library it belongs to, the stage picks the
// configuration field that receives its slot number.
struct EntryFolder
{
    const char* folder;
    int kind;
    int stage;
};

// Stages 1 to 7 are pipeline positions; 8, 9 and 10 are tags that addPresetEntryToLibrary uses for
// the frame store, the overlay and the AMF entry. The order of the rows is the order of queueing:
// if stage1 and stage3 hold the same LUT, stage1 brings it in and stage3 reuses it.
constexpr EntryFolder kEntryFolders[] = {
    {"stage1", PresetHandler::Lut1d, 1},  {"stage2", PresetHandler::Matrix, 2},
    {"stage3", PresetHandler::Lut1d, 3},  {"stage4", PresetHandler::Lut3d, 4},
    {"stage5", PresetHandler::Lut1d, 5},  {"stage6", PresetHandler::Matrix, 6},
    {"stage7", PresetHandler::Lut1d, 7},  {"store", PresetHandler::Image, 8},
    {"overlay", PresetHandler::Overlay, 9}, {"amf", PresetHandler::Amf, 10},
};

constexpr unsigned short kConfigVersion = 2;
// Must equal the stage in the "amf" row above, or AMF entries would be copied file by file like
// the others and lose the files their document names.
constexpr int kAmfStage = 10;

// The files of a library entry besides its table (AMF entries keep what their document names).
constexpr const char* kEntryFiles[] = {"username", "info", "binary"};

// The hardware table that an entry of a kind carries beside its file ("binary"), as the
// upload check of the version that stored the preset wrote it, with the entry's "info". An
// entry whose file a later, stricter check refuses still comes back with these, as it did.
class CarriedTable
{
public:
    // Has to be built before the upload check runs, because that check rewrites "info" and
    // "binary" in the same folder. The bytes are kept in memory; an empty m_table means that there
    // is nothing to fall back on.
    CarriedTable(const QDir& entry, int kind) : m_entry(entry)
    {
        // The byte length a table of this kind must have. Matrices, images and overlays get 0,
        // which stands for no table at all.
        const int expected = kind == PresetHandler::Lut1d
            ? kLut1DHardwareEntries * static_cast<int>(sizeof(RGBValues<short>))
            : kind == PresetHandler::Lut3d || kind == PresetHandler::Amf
                ? kLut3DHardwareEntries * static_cast<int>(sizeof(RGBValues<unsigned short>))
                : 0;
        QFile binary(entry.filePath(QStringLiteral("binary")));
        // The length is compared before anything is read, so a file of the wrong size is not
        // loaded into memory.
        if (expected == 0 || binary.size() != expected || !binary.open(QIODevice::ReadOnly))
            return;
        m_table = binary.readAll();
        // The size is tested again because a read can come up short. Only 1D tables have their
        // values checked; a 3D or AMF table is taken on its length.
        if (m_table.size() != expected || (kind == PresetHandler::Lut1d && !holds12BitCodes(m_table))) {
            m_table.clear();
            return;
        }
        // "info" is optional: when it cannot be read, m_info stays empty and restore() writes an
        // empty file.
        QFile info(entry.filePath(QStringLiteral("info")));
        if (info.open(QIODevice::ReadOnly))
            m_info = info.readAll();
    }

    // Puts the carried table (and "info") back in place of what a refusing check left.
    bool restore() const
    {
        // False without a carried table, and also when either write fails; "info" is written only
        // after "binary" succeeded.
        return !m_table.isEmpty() && fileops::writeFile(m_entry.filePath(QStringLiteral("binary")), m_table)
            && fileops::writeFile(m_entry.filePath(QStringLiteral("info")), m_info);
    }

private:
    // A 1D table holds output codes 0..4095 (12 bits), as the upload check renders them.
    static bool holds12BitCodes(const QByteArray& table)
    {
        // The bound is tested for a whole value, so an odd last byte is never read past. 4095
        // passes; 4096 fails, and so do two bytes of 0xFF, which read as -1.
        for (int at = 0; at + static_cast<int>(sizeof(short)) <= table.size(); at += sizeof(short)) {
            short value = 0;
            // Copied out rather than read through a cast pointer, since the byte array promises no
            // alignment for short. The values are in the machine's own byte order.
            std::memcpy(&value, table.constData() + at, sizeof value);
            if (value < 0 || value > 4095)
                return false;
        }
        return true;
    }

    QDir m_entry;
    QByteArray m_table;
    QByteArray m_info;
};

QString internalRecallError()
{
    return QStringLiteral("Internal problems recalling preset");
}

// The stage setters of one pipeline-like section, by stage number.
template <typename Section>
bool setStageEntry(Section& section, int stage, int slot)
{
    // Each case takes a copy of the stage, changes its library entry and sets it back, so the
    // stage's other recalled values are kept.
    OpenAPI::OAIStage value;
    switch (stage) {
    case 1:
        value = section.getLut1d1();
        value.setLibraryEntry(slot);
        section.setLut1d1(value);
        return true;
    case 2:
        value = section.getM3x32();
        value.setLibraryEntry(slot);
        section.setM3x32(value);
        return true;
    case 4:
        value = section.getLut3d1();
        value.setLibraryEntry(slot);
        section.setLut3d1(value);
        return true;
    // Only 1, 2 and 4 exist here, the same numbers under which addLutSetEntries stores the BBC and
    // NBC sections.
    default:
        std::fprintf(stderr, "ERROR: unknown stage number '%d' in copyLibEntryToLibrary()\n", stage);
        return false;
    }
}

} // namespace

// Up to the count of free slots, every return leaves the library and the primary configuration as
// they were; all changes until then are made in the work folder. New steps that can refuse a
// preset belong before that point.
bool PresetHandler::recallPreset(int n, const QString& fileName, QString& error)
{
    if (n < 1 || n > kPresetSlots) {
        error = QStringLiteral("Invalid preset number %1. Range is from 1 - %2").arg(n).arg(kPresetSlots);
        return false;
    }
    QString dir;
    if (!getCurrentPresetModeDir(dir)) {
        std::fprintf(stderr, "Can't determine valid preset directory in recallPresetFile()\n");
        error = internalRecallError();
        return false;
    }
    QString name = library::lastPathComponent(fileName);
    // The extension may be left out: "look" becomes "look.preset". The test heeds letter case, so
    // "look.PRESET" gets the extension added as well.
    if (!name.endsWith(QLatin1String(".preset")))
        name += QStringLiteral(".preset");
    const QString presetFile = dir + QLatin1Char('/') + library::slotName(n) + QLatin1Char('/') + name;
    if (!library::isPlainEntryName(name) || !QFileInfo(presetFile).isFile()) {
        error = internalRecallError();
        return false;
    }
    auto work = m_libraryHandler->makeWorkDir(QStringLiteral("preset"));
    if (!work) {
        error = internalRecallError();
        return false;
    }
    QString folder;
    QString why;
    if (!unpackCopy(presetFile, work->path(), folder, why)) {
        if (!why.isEmpty())
            std::fprintf(stderr, "PresetHandler::recallPreset() %s: %s\n", name.toUtf8().constData(),
                         why.toUtf8().constData());
        error = internalRecallError();
        return false;
    }
    // Checked before anything in the library or the configuration changes.
    QString mode;
    // Marker and configuration come before the mode, so that a foreign archive is called
    // unrecognized instead of being answered with a request to switch to a mode it does not name.
    if (!validateChecksum(folder) || !validateConfigMember(folder)) {
        error = QStringLiteral("Unrecognized file. Unable to load this preset");
        return false;
    }
    if (!validateMode(folder, mode)) {
        error = QStringLiteral("Switch to %1 mode to load this preset").arg(mode);
        return false;
    }

    QList<SlotQueue> freeQueues;
    QList<SlotMap> usedMaps;
    // From here on the queues and maps stand for the library: the check adds the preset's own
    // entries to usedMaps, and the configuration's lists are not read again.
    getOpenLibSlots(freeQueues, usedMaps);
    QList<QQueue<bool>> reuseQueues;
    QList<SlotQueue> needQueues;
    for (int kind = 0; kind < kKindCount; ++kind) {
        reuseQueues.append(QQueue<bool>());
        needQueues.append(SlotQueue());
    }
    if (!checkPresetForLibEntries(folder, reuseQueues, needQueues, usedMaps, error))
        return false;

    for (int kind = 0; kind < kKindCount; ++kind) {
        int needed = 0;
        // Slot 0 marks an entry that must be copied in, while a reused one keeps the default -1
        // and needs no room. With three entries of a kind, one of them reused, needed is 2; if one
        // slot is free, the message asks for 1 file to be removed.
        for (const sLibSlotInfo& need : needQueues[kind])
            needed += need.slot == 0 ? 1 : 0;
        if (freeQueues[kind].size() < needed) {
            std::fprintf(stderr, "Not enough available library slots to recall the preset\n");
            error = QStringLiteral("Library is full. Remove %1 files from the %2 Library")
                        .arg(needed - freeQueues[kind].size())
                        .arg(getlibTypeName(kind));
            return false;
        }
    }

    const QString ext = m_config->getConfigFileExt();
    // Opened on the unpacked member in the work folder: the edits below go into that file, and the
    // primary configuration changes only in installPrimaryConfig.
    orvu::ConfigJson recalled(QStringLiteral("config"), ext, folder, false, kConfigVersion);
    const int currentMode = m_config->systemConfig().getTransformMode().getValue();
    // These members outlive a recall. They start from fresh objects so that no value of an earlier
    // preset stays where this one has none.
    m_stages = OpenAPI::OAIPipelineStages();
    m_bbc = OpenAPI::OAIBbcConfig();
    m_nbc = OpenAPI::OAINbcConfig();
    m_frameStore = OpenAPI::OAIFrameStore();
    m_overlay = OpenAPI::OAIOverlay();
    m_aces = OpenAPI::OAIAcesConfig();
    m_stages.fromJsonObject(recalled.valueAsObject(QStringLiteral("pipelineStages")));
    m_bbc.fromJsonObject(recalled.valueAsObject(QStringLiteral("bbcConfig")));
    m_nbc.fromJsonObject(recalled.valueAsObject(QStringLiteral("nbcConfig")));
    m_frameStore.fromJsonObject(recalled.valueAsObject(QStringLiteral("frameStore")));
    m_overlay.fromJsonObject(recalled.valueAsObject(QStringLiteral("overlay")));
    m_aces.fromJsonObject(recalled.valueAsObject(QStringLiteral("acesConfig")));

    for (int kind = 0; kind < kKindCount; ++kind) {
        while (!needQueues[kind].isEmpty()) {
            // Both queues are emptied in step; taking from one without the other would give the
            // following entries the wrong reuse flag.
            const bool reuse = reuseQueues[kind].dequeue();
            sLibSlotInfo need = needQueues[kind].dequeue();
            QString userName;
            // If the check gave the entry a numbered name, this member already holds it, so the
            // text is the key under which usedMaps knows the entry.
            getUsernameString(QDir(need.path).filePath(QStringLiteral("username")), userName);
            sLibSlotInfo target;
            if (reuse) {
                // This finds either a slot of the library or one given out earlier in this loop.
                // The second case works because an entry is queued ahead of those that reuse it.
                target = usedMaps[kind].value(userName);
            } else {
                // The queue cannot run dry here, since the count above has compared it with the
                // entries that need a slot.
                target = freeQueues[kind].dequeue();
                need.slot = target.slot;
                // Replaces the record that still had slot 0, so that a later stage with the same
                // content is pointed at the slot just taken.
                usedMaps[kind][userName] = need;
            }
            addPresetEntryToLibrary(target, need, reuse, currentMode);
        }
    }

    // The sections now carry the new slot numbers. They must be inserted and saved before the
    // install, which reads the file and not these objects.
    recalled.insert(QStringLiteral("pipelineStages"), m_stages.asJsonObject());
    recalled.insert(QStringLiteral("bbcConfig"), m_bbc.asJsonObject());
    recalled.insert(QStringLiteral("nbcConfig"), m_nbc.asJsonObject());
    recalled.insert(QStringLiteral("frameStore"), m_frameStore.asJsonObject());
    recalled.insert(QStringLiteral("overlay"), m_overlay.asJsonObject());
    recalled.insert(QStringLiteral("acesConfig"), m_aces.asJsonObject());
    recalled.save();

    if (!installPrimaryConfig(recalled.configFilePath())) {
        error = internalRecallError();
        return false;
    }
    m_config->init(false);
    // currentMode was read before the configuration was replaced, and validateMode has made sure
    // the preset was stored in that same mode.
    if (currentMode == OpenAPI::OAITransformMode::LUT)
        recallDynamicLutInfo(folder);
    return true;
}

bool PresetHandler::installPrimaryConfig(const QString& recalledConfig)
{
    QFile file(recalledConfig);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Replaced in one rename: a crash leaves the old or the new file, never a mix.
    return fileops::writeFileAtomic(primaryConfigPath(), file.readAll());
}

bool PresetHandler::getUsernameString(const QString& file, QString& text)
{
    return fileops::readText(file, text);
}

// Appends one free queue and one used map per kind, so the lists passed in must be empty for the
// index to equal the kind. Slots are visited upwards, which makes the lowest free slot the first
// to be given out.
void PresetHandler::getOpenLibSlots(QList<SlotQueue>& freeQueues, QList<SlotMap>& usedMaps)
{
    QList<QList<OpenAPI::OAILibraryEntry>> lists;
    for (int kind = 0; kind < kKindCount; ++kind) {
        freeQueues.append(SlotQueue());
        usedMaps.append(SlotMap());
        lists.append(m_config->getLibraryFromConfig(QString::fromLatin1(kListKeys[kind])));
    }
    for (int i = 1; i <= kMediaSlots; ++i) {
        for (int kind = 0; kind < kKindCount; ++kind) {
            // Slot i is element i - 1 of the list. Where the list is shorter than 16, a default
            // entry stands in, which has no user name and so counts as free.
            const OpenAPI::OAILibraryEntry entry =
                i - 1 < lists[kind].size() ? lists[kind][i - 1] : OpenAPI::OAILibraryEntry();
            const QString path = m_libraryHandler->libDir() + QLatin1Char('/')
                + QString::fromLatin1(typeCode(kind)) + QLatin1Char('/') + library::slotName(i);
            getOpenLibSlot(entry, path, i, freeQueues[kind], usedMaps[kind]);
        }
    }
}

void PresetHandler::getOpenLibSlot(const OpenAPI::OAILibraryEntry& entry, const QString& path,
                                   int slot, SlotQueue& freeQueue, SlotMap& usedMap)
{
    sLibSlotInfo record;
    record.path = path;
    record.slot = slot;
    // The configuration decides what is used; the folder on disk is not looked at. If two slots
    // carry the same user name, the map keeps the later one, and neither is offered as free.
    if (entry.is_user_name_Set()) {
        record.userName = entry.getUserName();
        record.fileName = entry.getFileName();
        usedMap[record.userName] = record;
    } else {
        freeQueue.enqueue(record);
    }
}

bool PresetHandler::checkPresetForLibEntries(const QString& folder, QList<QQueue<bool>>& reuseQueues,
                                             QList<SlotQueue>& needQueues, QList<SlotMap>& usedMaps,
                                             QString& refusal)
{
    refusal.clear();
    for (const EntryFolder& entry : kEntryFolders) {
        // The result is left unused on purpose: false with no refusal text means the folder holds
        // no library entry, and the next folder is tried. Only a text in refusal ends the check,
        // which is why it is cleared at the start.
        checkPresetForLibEntry(QDir(folder).filePath(QString::fromLatin1(entry.folder)), usedMaps,
                               reuseQueues, needQueues, entry.kind, entry.stage, refusal);
        if (!refusal.isEmpty()) {
            // A reader's text may name the file by its path: the member's name is what it is.
            refusal.replace(folder + QLatin1Char('/'), QString());
            return false;
        }
    }
    return true;
}

// Ends in one of three ways: the folder is no entry (false, refusal empty), the entry is refused
// (false with a reason), or it is queued together with its reuse flag. Files may be renamed or
// rewritten, but only inside the unpacked preset.
bool PresetHandler::checkPresetForLibEntry(const QString& entryFolder, QList<SlotMap>& usedMaps,
                                           QList<QQueue<bool>>& reuseQueues,
                                           QList<SlotQueue>& needQueues, int kind, int stage,
                                           QString& refusal)
{
    const QDir dir(entryFolder);
    sLibSlotInfo record;
    if (!getUsernameString(dir.filePath(QStringLiteral("username")), record.userName))
        return false;
    // A user name that cannot name a stored file (empty, a folder part, reserved) is not a
    // library entry.
    if (!library::isPlainEntryName(record.userName))
        return false;
    record.path = entryFolder;
    record.stage = stage;
    QStringList names = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        // The entry's main file is the first one, by name, that begins with the user name: "Film"
        // finds "Film.cube". The three fixed names are left out because a short user name could
        // match them, as "in" would match "info".
        if (name.startsWith(record.userName) && name != QLatin1String("username")
            && name != QLatin1String("info") && name != QLatin1String("binary")) {
            record.fileName = name;
            break;
        }
    }
    if (record.fileName.isEmpty())
        return false;
    // What a recall brings into the library passes the check and conversion of an upload of
    // its kind, which also writes the entry's "info" and "binary" afresh. (An entry the
    // library already holds with the same content brings nothing.)
    auto admit = [&]() {
        if (!library::isPlainEntryName(record.fileName)) {
            refusal = QStringLiteral("Unable to load this preset: %1 refused: invalid file name").arg(record.fileName);
            return false;
        }
        // Built ahead of the check on the next line, which overwrites the files it remembers.
        const CarriedTable carried(dir, kind);
        // Stands in the message if the check refuses without giving a reason of its own.
        QString reason = QStringLiteral("not a file of its kind");
        if (TavoUpload(m_config, m_libraryHandler)
                .checkUploadFile(dir.filePath(record.fileName), QString::fromLatin1(typeCode(kind)), reason))
            return true;
        if (carried.restore()) {
            std::fprintf(stderr, "PresetHandler::recallPreset() %s comes back with the table its preset "
                                 "carries: %s\n", record.fileName.toUtf8().constData(), reason.toUtf8().constData());
            return true;
        }
        refusal = QStringLiteral("Unable to load this preset: %1 refused: %2").arg(record.fileName, reason);
        return false;
    };

    SlotMap& map = usedMaps[kind];
    // The name is new to the library and to this preset. The record goes into the map at once, so
    // that a later stage with the same name is compared with this entry instead of asking for a
    // second slot.
    if (!map.contains(record.userName)) {
        if (!admit())
            return false;
        record.slot = 0;
        map[record.userName] = record;
        needQueues[kind].enqueue(record);
        reuseQueues[kind].enqueue(false);
        return true;
    }
    const QString presetDigest = fileops::sha256Hex(dir.filePath(record.fileName));
    QString candidate = record.userName;
    int k = 1;
    // Tries "Film", then "Film (2)", "Film (3)" and so on, until a known entry has the same
    // content or the name is not taken. If the library's "Film" differs but its "Film (2)" has the
    // same digest, the loop stops at k = 2 and that entry is reused. It ends because the map is
    // finite.
    while (map.contains(candidate)) {
        // A reference, not a copy: the digest computed below stays in the map, so each file is
        // hashed once even if several stages clash with it.
        sLibSlotInfo& known = map[candidate];
        if (!known.digestKnown) {
            known.digest = fileops::sha256Hex(known.path + QLatin1Char('/') + known.fileName);
            known.digestKnown = true;
        }
        if (known.digest == presetDigest)
            break;
        ++k;
        candidate = record.userName + QStringLiteral(" (%1)").arg(k);
    }
    // The new name has to go into both the "username" member and the file name: recallPreset looks
    // the entry up by the first, and the second must go on beginning with the user name.
    if (candidate != record.userName) {
        const QString userFile = dir.filePath(QStringLiteral("username"));
        const int dot = record.fileName.lastIndexOf(QLatin1Char('.'));
        // Only the last extension is kept: "Film.cube" becomes "Film (2).cube". A name without a
        // dot is put behind the new one, so "Film" becomes "Film (2).Film".
        const QString newName = dot < 0 ? candidate + QLatin1Char('.') + record.fileName
                                        : candidate + record.fileName.mid(dot);
        if (!fileops::writeFile(userFile, candidate.toUtf8())) {
            std::fprintf(stderr, "Error opening file '%s' in \n", userFile.toUtf8().constData());
            return false;
        }
        if (!library::isPlainEntryName(newName) || !QFile::rename(dir.filePath(record.fileName), dir.filePath(newName))) {
            refusal = QStringLiteral("Unable to load this preset: %1 cannot take the name %2")
                          .arg(record.fileName, newName);
            return false;
        }
        record.userName = candidate;
        record.fileName = newName;
    }
    // Tells the two ways out of the loop apart: the name is still in the map only when the loop
    // stopped at equal content. The record's slot stays -1, so it is not counted as needing room.
    if (map.contains(candidate)) {
        needQueues[kind].enqueue(record);
        reuseQueues[kind].enqueue(true);
    } else {
        // Runs after the renaming, since the check opens the file under record.fileName and a
        // refusal should name it as it is now.
        if (!admit())
            return false;
        record.slot = 0;
        map[candidate] = record;
        needQueues[kind].enqueue(record);
        reuseQueues[kind].enqueue(false);
    }
    return true;
}

// Writes the slot number into the section for new and reused entries alike; only a new one has its
// files copied. Frame store and overlay are handled before the mode is looked at, as every mode
// has them.
void PresetHandler::addPresetEntryToLibrary(const sLibSlotInfo& target, const sLibSlotInfo& entry,
                                            bool reuse, int mode)
{
    if (entry.stage == 8) {
        m_frameStore.setLibraryEntry(target.slot);
    } else if (entry.stage == 9) {
        m_overlay.setLibraryEntry(target.slot);
    } else {
        switch (mode) {
        case OpenAPI::OAITransformMode::LUT:
            // A stage the LUT pipeline does not have ends the call before any file is copied; an
            // "amf" folder in a LUT preset, stage 10, is such a case.
            if (!addLutPipeLibEntryToLibrary(entry.stage, target.slot))
                return;
            break;
        case OpenAPI::OAITransformMode::BBC:
            addBbcLibEntryToLibrary(entry.stage, target.slot);
            break;
        case OpenAPI::OAITransformMode::NBC:
            addNbcLibEntryToLibrary(entry.stage, target.slot);
            break;
        case OpenAPI::OAITransformMode::ACES:
            addAcesLibEntryToLibrary(entry.stage, target.slot);
            break;
        default:
            break;
        }
    }
    // For an entry reused from this same preset, target.path is the unpacked folder and not a
    // library slot, so nothing may be copied then. The slot test keeps out a default record, whose
    // slot is -1.
    if (!reuse && target.slot >= 1) {
        QDir().mkpath(target.path);
        if (entry.stage == kAmfStage) {
            fileops::copyContents(entry.path, target.path, true);
            return;
        }
        // Only the entry's own files: nothing else in its folder reaches the library.
        const QDir source(entry.path);
        fileops::copyFile(source.filePath(entry.fileName), target.path);
        for (const char* name : kEntryFiles) {
            if (source.exists(QLatin1String(name)))
                fileops::copyFile(source.filePath(QLatin1String(name)), target.path);
        }
    }
}

// The reverse of addLibEntriesLutPipe: the case numbers must match the folder numbers there, such
// as 6 for M3x33 and 7 for Lut1d4.
bool PresetHandler::addLutPipeLibEntryToLibrary(int stage, int slot)
{
    OpenAPI::OAIStage value;
    switch (stage) {
    case 1: value = m_stages.getLut1d1(); value.setLibraryEntry(slot); m_stages.setLut1d1(value); return true;
    case 2: value = m_stages.getM3x32(); value.setLibraryEntry(slot); m_stages.setM3x32(value); return true;
    case 3: value = m_stages.getLut1d2(); value.setLibraryEntry(slot); m_stages.setLut1d2(value); return true;
    case 4: value = m_stages.getLut3d1(); value.setLibraryEntry(slot); m_stages.setLut3d1(value); return true;
    case 5: value = m_stages.getLut1d3(); value.setLibraryEntry(slot); m_stages.setLut1d3(value); return true;
    case 6: value = m_stages.getM3x33(); value.setLibraryEntry(slot); m_stages.setM3x33(value); return true;
    case 7: value = m_stages.getLut1d4(); value.setLibraryEntry(slot); m_stages.setLut1d4(value); return true;
    default:
        std::fprintf(stderr, "ERROR: unknown stage number '%d' in copyLibEntryToLibrary()\n", stage);
        return false;
    }
}

bool PresetHandler::addBbcLibEntryToLibrary(int stage, int slot)
{
    return setStageEntry(m_bbc, stage, slot);
}

bool PresetHandler::addNbcLibEntryToLibrary(int stage, int slot)
{
    return setStageEntry(m_nbc, stage, slot);
}

// The stage is not looked at, because the ACES configuration has a single library entry to set.
bool PresetHandler::addAcesLibEntryToLibrary(int, int slot)
{
    m_aces.setAmfLibraryEntry(slot);
    return true;
}
