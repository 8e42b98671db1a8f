/*
 * Translates library codes and entry numbers into folders on disk, and folders on disk into the
 * entry lists of the configuration store. Most paths start from setting(), while the "sp" and "op"
 * codes get their folder from the preset handler. A rescan runs from scanLibraries() or
 * scanLibraryOfType() through scanAndInsertLibrary() to scanLibrary(), and m_toldFileMissing
 * carries over from one scan to the next. loadPreset() takes the preset's name from the stored
 * list, not from the disk.
 */
#include "libraryhandler.h"

#include "fileops.h"
#include "librarytypes.h"
#include "presethandler.h"

#include "OAILibraryEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <cstdio>
#include <utility>

using library::LibraryType;

namespace {

// The decimal number at the start of a slot folder name (leading blanks and a sign allowed);
// 0 when there is none.
int leadingNumber(const QString& name)
{
    int i = 0;
    while (i < name.size() && name[i].isSpace())
        ++i;
    bool negative = false;
    if (i < name.size() && (name[i] == QLatin1Char('+') || name[i] == QLatin1Char('-'))) {
        negative = name[i] == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < name.size() && name[i] >= QLatin1Char('0') && name[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (name[i].unicode() - '0');
        if (value > 1000) // far beyond any slot count: no list is grown that long
            return 0;
    }
    // A negative number becomes 0, which scanLibrary() skips as no slot: "07_old" gives 7, while
    // "-3" and "1001" give 0.
    return negative ? 0 : static_cast<int>(value);
}

// Option key and the environment variable that sets it when the options do not.
constexpr std::pair<const char*, const char*> kEnvironmentSettings[] = {
    {"workDir", "PORTAD_WORK_DIR"},
    {"updatePackagePath", "PORTAD_UPDATE_PACKAGE"},
    {"lumodWebSocketUrl", "PORTAD_LUMOD_WEBSOCKET_URL"},
    {"dynLutKey", "PORTAD_DYNLUT_KEY"},
};

} // namespace

LibraryHandler::LibraryHandler(TavoConfig* config)
    : m_config(config)
    , m_presetHandler(std::make_unique<PresetHandler>(config, this))
{
    removeStaleWorkDirs();
}

QString LibraryHandler::workFolder() const
{
    return setting("workDir", QDir::tempPath());
}

void LibraryHandler::removeStaleWorkDirs() const
{
    WorkFolder::removeLeftOvers(workFolder());
}

// Defined here, where PresetHandler is a complete type; the header only forward-declares it, and
// unique_ptr cannot delete an incomplete type.
LibraryHandler::~LibraryHandler() = default;

TavoConfig::LibraryHandlerFactory LibraryHandler::factory()
{
    return [](TavoConfig* config) -> std::unique_ptr<LibraryHandlerInterface> {
        return std::make_unique<LibraryHandler>(config);
    };
}

// An empty value counts as not set at each stage, so the order is options, environment, fallback.
// With no "workDir" option and PORTAD_WORK_DIR=/var/w the result is /var/w; a key outside the
// table, such as "libDir", goes from the options straight to the fallback.
QString LibraryHandler::setting(const char* key, const QString& fallback) const
{
    QString value = m_config->options().value(QString::fromLatin1(key)).toString();
    if (value.isEmpty()) {
        // Settings the command line does not carry come from the environment.
        for (const auto& row : kEnvironmentSettings) {
            if (qstrcmp(row.first, key) == 0)
                value = qEnvironmentVariable(row.second);
        }
    }
    return value.isEmpty() ? fallback : value;
}

QString LibraryHandler::libDir() const
{
    return setting("libDir");
}

QString LibraryHandler::presetDir() const
{
    return setting("presetDir");
}

std::unique_ptr<WorkFolder> LibraryHandler::makeWorkDir(const QString& purpose) const
{
    const QString root = workFolder();
    QDir().mkpath(root);
    auto dir = std::make_unique<WorkFolder>(root, purpose);
    if (!dir->isValid()) {
        std::fprintf(stderr, "LibraryHandler: cannot create a work folder in '%s'\n",
                     root.toUtf8().constData());
        return nullptr;
    }
    return dir;
}

// With libDir "/lib", code "1d" and entry 5 give "/lib/1d/05/". The code is checked against the
// table first, so text that is no known code does not become part of a path.
QString LibraryHandler::slotFolder(const QString& code, int entry)
{
    if (!library::typeByCode(code) || entry < 1)
        return QString();
    const QString slot = QLatin1Char('/') + library::slotName(entry) + QLatin1Char('/');
    QString base;
    if (code == QLatin1String("sp")) {
        if (!m_presetHandler->getCurrentPresetModeDir(base))
            return QString();
    } else if (code == QLatin1String("op")) {
        if (!m_presetHandler->getVeliaPresetDir(base))
            base.clear();
    } else {
        base = libDir().isEmpty() ? QString() : libDir() + QLatin1Char('/') + code;
    }
    // An unset folder setting gives no slot rather than a folder below the root.
    if (base.isEmpty())
        return QString();
    return base + slot;
}

QString LibraryHandler::getLibFilePath(const QString& code, int entry, const QString& fileName,
                                       bool removeFirst)
{
    const QString path = slotFolder(code, entry);
    if (path.isEmpty())
        return QString();
    // Removal comes before creation, so a removed slot comes back empty when a file name is given
    // and stays absent when it is not.
    if (removeFirst)
        fileops::removeTree(path);
    if (!fileName.isEmpty())
        QDir().mkpath(path);
    return path + fileName;
}

// Fills list[n - 1] from the folder whose name starts with n and leaves the elements of other
// slots as the caller set them. When the library's folder cannot be determined, it returns with
// the list and m_toldFileMissing unchanged.
void LibraryHandler::scanLibrary(const QString& code, QJsonArray& list)
{
    QString folder;
    if (code == QLatin1String("sp")) {
        if (!m_presetHandler->getCurrentPresetModeDir(folder)) {
            std::fprintf(stderr, "Can't determine valid preset directory in scanLibrary()\n");
            return;
        }
    } else if (code == QLatin1String("op")) {
        if (!m_presetHandler->getVeliaPresetDir(folder))
            folder.clear();
    } else if (!libDir().isEmpty()) {
        folder = libDir() + QLatin1Char('/') + code;
    }
    if (folder.isEmpty())
        return;
    const bool amf = code == QLatin1String("amf");
    const library::LibraryType* type = library::typeByCode(code);
    const qint64 table = type ? type->tableBytes : 0;
    QSet<QString> missing;
    const QDir root(folder);
    for (const QString& name : root.entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot)) {
        const int n = leadingNumber(name);
        if (n < 1)
            continue;
        const QDir slot(root.filePath(name));
        if (!QFileInfo(slot.path()).isDir())
            continue;
        QString fileName;
        QString userName;
        for (const QString& file : slot.entryList(QDir::Files)) {
            if (file == QLatin1String("binary") || file == QLatin1String("info"))
                continue;
            if (file == QLatin1String("username")) {
                fileops::readText(slot.filePath(file), userName);
                continue;
            }
            if (amf && file.section(QLatin1Char('.'), -1).compare(QLatin1String("amf"),
                                                                  Qt::CaseInsensitive) != 0)
                continue;
            // section() returns the whole name when there is no dot, so a file called just "amf"
            // passes the check above and is stopped here.
            if (!file.contains(QLatin1Char('.')) && amf)
                continue;
            fileName = file;
        }
        // The size must match exactly: a shorter or longer "binary" does not count as a table.
        // Types with tableBytes 0 never list a slot without a file.
        const bool tableOnly = fileName.isEmpty() && table > 0
            && QFileInfo(slot.filePath(QStringLiteral("binary"))).size() == table;
        if (fileName.isEmpty() && !tableOnly)
            continue;
        // Slot numbers above the prepared length extend the list: for n = 12 and 10 elements, two
        // empty objects are added and the entry goes to index 11. leadingNumber() bounds this at
        // 1000.
        while (list.size() < n)
            list.append(QJsonObject());
        OpenAPI::OAILibraryEntry entry;
        if (!tableOnly)
            entry.setFileName(fileName);
        entry.setUserName(userName);
        list[n - 1] = entry.asJsonObject();
        if (tableOnly) {
            const QString path = slot.path() + QLatin1Char('/');
            missing.insert(path);
            if (!m_toldFileMissing.contains(path)) {
                const QString named = userName.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(userName);
                // The two-argument arg() fills %3 and %4 in one pass, so a "%4" inside a user name
                // is not replaced by the path.
                m_config->addStatusMessage(
                    QStringLiteral("%1 library entry %2%3: its uploaded file is missing from %4; the "
                                   "entry keeps the table made from it, which a stage on the entry "
                                   "applies")
                        .arg(QLatin1String(type ? type->restName : "")).arg(n).arg(named, path));
            }
        }
    }
    // Told again only once it has been mended, or the slot emptied, in between.
    for (auto told = m_toldFileMissing.begin(); told != m_toldFileMissing.end();) {
        // The prefix limits this to the library just scanned; the set also holds slots of other
        // libraries, which this scan did not look at.
        if (told->startsWith(root.path() + QLatin1Char('/')) && !missing.contains(*told))
            told = m_toldFileMissing.erase(told);
        else
            ++told;
    }
    m_toldFileMissing.unite(missing);
}

// Starts with one blank entry per slot, so the list handed to the store has at least that many
// elements even when scanLibrary() finds nothing.
void LibraryHandler::scanAndInsertLibrary(QString code, QString key, int entries)
{
    QJsonArray list;
    for (int i = 0; i < entries; ++i)
        list.append(OpenAPI::OAILibraryEntry().asJsonObject());
    scanLibrary(code, list);
    m_config->insertLibrary(key, list);
}

void LibraryHandler::scanLibraries()
{
    for (const LibraryType& type : library::kLibraryTypes)
        scanAndInsertLibrary(QString::fromLatin1(type.code), QString::fromLatin1(type.listKey),
                             type.slotCount);
}

void LibraryHandler::scanLibraryOfType(const QString& code)
{
    if (const LibraryType* type = library::typeByCode(code))
        scanAndInsertLibrary(code, QString::fromLatin1(type->listKey), type->slotCount);
}

// The first clash gives " (2)", since the counter starts at 1. If other slots hold "Gamma" and
// "Gamma (2)", then "Gamma" clashes, "Gamma (2)" clashes, and "Gamma (3)" is returned.
QString LibraryHandler::getUniqueUserName(const QString& code, int entry, const QString& userName)
{
    const QString base = libDir() + QLatin1Char('/') + code;
    const QString own = QDir(base).filePath(library::slotName(entry));
    const QFileInfoList slotDirs =
        QDir(base).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    QString result = userName;
    int counter = 1;
    bool clash = true;
    while (clash) {
        clash = false;
        for (const QFileInfo& slot : slotDirs) {
            if (slot.absoluteFilePath() == QFileInfo(own).absoluteFilePath())
                continue;
            QString text;
            if (!fileops::readText(QDir(slot.filePath()).filePath(QStringLiteral("username")), text))
                continue;
            if (text == result) {
                ++counter;
                result = userName + QStringLiteral(" (%1)").arg(counter);
                clash = true;
                // Checking starts over with the new name, because a slot already passed may hold
                // it.
                break;
            }
        }
    }
    return result;
}

bool LibraryHandler::validatePreset(const QString& folder, QString& error)
{
    return m_presetHandler->validatePreset(folder, error);
}

std::function<bool(QString&)> LibraryHandler::validatePresetCheck(const QString& folder)
{
    return m_presetHandler->validatePresetCheck(folder);
}

bool LibraryHandler::validateVeliaPreset(const QString& folder, QString& error)
{
    return m_presetHandler->validateVeliaPreset(folder, error);
}

// index counts from 1, like the slot folders, and is checked against the stored list's length
// because list[index - 1] must exist.
bool LibraryHandler::loadPreset(int index, QString& error)
{
    const QList<OpenAPI::OAILibraryEntry> list =
        m_config->getLibraryFromConfig(QStringLiteral("systemPresetLibrary"));
    if (index < 1 || index > list.size()) {
        error = QStringLiteral("LibraryHandler::loadPreset() Error loading preset number: %1, "
                               "preset library only has %2 entries")
                    .arg(index)
                    .arg(list.size());
        return false;
    }
    const QString name = list[index - 1].getFileName();
    const bool ok = m_presetHandler->recallPreset(index, name, error);
    if (!ok)
        error = QStringLiteral("LibraryHandler::loadPreset() Error loading preset number: %1, "
                               "with name: %2")
                    .arg(index)
                    .arg(name);
    return ok;
}

// An undetermined folder is not an error here: nothing is recalled, error stays empty and the
// result is still true.
bool LibraryHandler::loadDynamicLutsWhenNoPreset(QString& error)
{
    error.clear();
    QString dir;
    if (m_presetHandler->getNoPresetDir(dir))
        m_presetHandler->recallDynamicLutInfo(dir);
    return true;
}

// Counterpart of loadDynamicLutsWhenNoPreset() for the same folder, which is created before the
// preset handler is given its path. False means that the folder could not be determined.
bool LibraryHandler::saveDynamicLuts()
{
    QString dir;
    if (!m_presetHandler->getNoPresetDir(dir))
        return false;
    QDir().mkpath(dir);
    m_presetHandler->addDynamicLutInfo(dir);
    return true;
}
