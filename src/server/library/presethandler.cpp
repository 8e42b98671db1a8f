// Preset folders, the marker and mode members, and the check of an uploaded preset archive.
#include "presethandler.h"

#include "fileops.h"
#include "libraryhandler.h"
#include "tararchive.h"
#include "tavoconfig.h"

#include "shm_handler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>

// Sets up the handler's links to lumod and the shared LUT store, names the preset folders, and
// decides whether an archive is a preset that suits the current mode. The upload checks all go
// through uploadedPresetCheck, which reads the configuration first and returns a function that
// unpacks a copy and then looks only at files. The static tests behind it take paths and strings,
// and recall uses the same tests through the member functions, which add the current mode or the
// configuration's extension.
const char PresetHandler::kPresetMarker[] = "ORVU-PRESET-V0001";
const char PresetHandler::kMarkerFile[] = "orvuPresetChecksum";
// sizeof counts the closing zero, hence 18 for 17 characters; the comparison in markerMatches
// works without that zero.
static_assert(sizeof(PresetHandler::kPresetMarker) == 18, "the marker has 17 characters");

namespace {

// The code is both the kind's folder name below the library folder and the kind word handed to the
// upload check; the display name is for messages.
struct KindRow
{
    const char* code;
    const char* displayName;
};

// Indexed by ePresetFileType, so the rows must keep the enum's order: Matrix is 2 and finds "mx".
// A moved row would send entries to another kind's folder.
constexpr KindRow kKinds[PresetHandler::kKindCount] = {
    {"1d", "1D Lut"}, {"3d", "3D Lut"}, {"mx", "3x3 Matrix"},
    {"im", "Image"},  {"ol", "Overlay"}, {"amf", "AMF"},
};

// Mode folder per transform mode value (1 LUT ... 6 ACES).
constexpr const char* kModeFolders[] = {nullptr, "lut", "colorfront", "velia", "bbc", "nbc", "aces"};

// In milliseconds: checkConnection runs every two seconds.
constexpr int kReconnectMs = 2000;

} // namespace

// Neither pointer is owned, and later calls go through both, so the configuration and the library
// handler must outlive the use of this object. The first connection attempt starts here; the timer
// then calls checkConnection for as long as the object lives.
PresetHandler::PresetHandler(TavoConfig* config, LibraryHandler* libraryHandler)
    : QObject(nullptr)
    , m_config(config)
    , m_libraryHandler(libraryHandler)
{
    m_dynLuts = std::make_unique<TNDynLutShmHandler>(
        m_libraryHandler->setting("dynLutKey", QString::fromLatin1(TNDynLutShmHandler::defaultKey)));
    m_lumodUrl = QUrl(m_libraryHandler->setting("lumodWebSocketUrl",
                                                QStringLiteral("ws://127.0.0.1:5000")));
    m_webSocket = std::make_unique<QWebSocket>();
    connect(m_webSocket.get(), &QWebSocket::connected, this, [] {});
    connect(m_webSocket.get(), &QWebSocket::disconnected, this, [] {});
    m_webSocket->open(m_lumodUrl);
    m_reconnectTimer = new QTimer(this);
    connect(m_reconnectTimer, &QTimer::timeout, this, &PresetHandler::checkConnection);
    m_reconnectTimer->start(kReconnectMs);
}

PresetHandler::~PresetHandler()
{
    // The timer is a child object that QObject deletes later, so it is stopped here: no tick may
    // reach checkConnection once the socket is gone.
    m_reconnectTimer->stop();
    if (m_webSocket) {
        // abort() can emit disconnected() at once. Cutting the connections first keeps that signal
        // from calling into an object that is being destroyed.
        m_webSocket->disconnect(this);
        m_webSocket->abort();
    }
    m_webSocket.reset();
    m_dynLuts.reset();
}

bool PresetHandler::getCurrentPresetModeDir(QString& dir) const
{
    const int mode = m_config->systemConfig().getTransformMode().getValue();
    const QString root = m_libraryHandler->presetDir();
    // The range test also guards the index: kModeFolders has a null at 0 and ends at 6. Mode 5,
    // for example, gives the root followed by "/nbc". On false, dir keeps its old value.
    if (mode < 1 || mode > 6 || root.isEmpty())
        return false;
    dir = root + QLatin1Char('/') + QString::fromLatin1(kModeFolders[mode]);
    return true;
}

// An unset preset folder has no Velia or no-preset folder (never one below the root).
bool PresetHandler::getVeliaPresetDir(QString& dir) const
{
    // dir is filled even when the result is false, then without a root in front, so a caller has
    // to test the result before using the path.
    dir = m_libraryHandler->presetDir() + QStringLiteral("/veliaPresets");
    return !m_libraryHandler->presetDir().isEmpty();
}

bool PresetHandler::getNoPresetDir(QString& dir) const
{
    dir = m_libraryHandler->presetDir() + QStringLiteral("/noPresets");
    return !m_libraryHandler->presetDir().isEmpty();
}

QString PresetHandler::getlibTypeName(int kind)
{
    return kind >= 0 && kind < kKindCount ? QString::fromLatin1(kKinds[kind].displayName)
                                          : QStringLiteral("Unknown");
}

// Null for a kind out of range, where getlibTypeName gives "Unknown"; addLibEntry relies on the
// null to leave such a kind out.
const char* PresetHandler::typeCode(int kind)
{
    return kind >= 0 && kind < kKindCount ? kKinds[kind].code : nullptr;
}

// The same text is written to "pipelineMode", compared on validation and shown in the "Switch to
// %1 mode" message. A change of wording would make stored presets fail the comparison.
QString PresetHandler::presetModeWord() const
{
    return m_config->systemConfig().getTransformMode().asJson();
}

QString PresetHandler::primaryConfigPath() const
{
    const QString dir = m_config->options().value(QStringLiteral("configDir")).toString();
    const QString name = m_config->options().value(QStringLiteral("primaryConfigFile")).toString();
    return QDir(dir).filePath(name + m_config->getConfigFileExt());
}

void PresetHandler::createCheckSumValidationFile(const QString& folder)
{
    fileops::writeFile(QDir(folder).filePath(QString::fromLatin1(kMarkerFile)), kPresetMarker);
}

void PresetHandler::createModeValidationFile(const QString& folder)
{
    fileops::writeFile(QDir(folder).filePath(QStringLiteral("pipelineMode")),
                       presetModeWord().toUtf8());
}

bool PresetHandler::validateChecksum(const QString& folder)
{
    return markerMatches(folder);
}

bool PresetHandler::markerMatches(const QString& folder)
{
    QFile file(QDir(folder).filePath(QString::fromLatin1(kMarkerFile)));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reads up to 64 bytes although the marker has 17, so that a longer file fails too: the marker
    // followed by a newline is 18 bytes and does not match.
    return file.read(64) == QByteArray(kPresetMarker);
}

bool PresetHandler::validateMode(const QString& folder, QString& modeText)
{
    return modeMatches(folder, presetModeWord(), modeText);
}

bool PresetHandler::modeMatches(const QString& folder, const QString& current, QString& modeText)
{
    const QString path = QDir(folder).filePath(QStringLiteral("pipelineMode"));
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    // The text is handed back on a mismatch as well, since the caller's message names the mode the
    // preset was stored in.
    if (file.open(QIODevice::ReadOnly))
        modeText = QString::fromUtf8(file.read(64));
    // An empty current mode matches nothing; without this test it would equal an empty member
    // file.
    return !current.isEmpty() && modeText == current;
}

const tararchive::Limits& PresetHandler::archiveLimits()
{
    // A preset holds its marker, mode and configuration members and one folder per stage with
    // the entry's few files ("./stage4/<file name>"): anything deeper, longer or larger is not
    // one, and unpacking (then removing) it would only cost time.
    static const tararchive::Limits limits{4, 512, 256};
    return limits;
}

bool PresetHandler::unpackCopy(const QString& archive, const QString& work, QString& members, QString& why)
{
    const QDir dir(work);
    const QString copy = dir.filePath(QStringLiteral("preset.preset"));
    members = dir.filePath(QStringLiteral("members"));
    // A failure here leaves why as it was, which is how callers that pass it in empty tell a file
    // problem from an archive that was refused for a reason.
    if (!fileops::copyFile(archive, copy) || !dir.mkdir(QStringLiteral("members")))
        return false;
    const bool unpacked = tararchive::unpack(copy, members, &why, archiveLimits());
    // The copy goes whether or not unpacking worked, leaving only the members in the work folder.
    QFile::remove(copy);
    return unpacked;
}

// Returns a callable in every case. Problems found here, such as no work folder or not exactly one
// preset, are reported when the function is run.
std::function<bool(QString&)> PresetHandler::uploadedPresetCheck(const QString& folder, CheckStep step)
{
    const QString internal = QStringLiteral("Internal problems validating preset");
    // QDir matches name filters without regard to letter case, so "A.PRESET" is listed too; the
    // loop below keeps only names that end in the exact lower-case extension.
    const QStringList presets =
        QDir(folder).entryList({QStringLiteral("*.preset")}, QDir::Files, QDir::Name);
    QStringList exact;
    for (const QString& name : presets) {
        if (name.endsWith(QLatin1String(".preset"), Qt::CaseSensitive))
            exact.append(name);
    }
    // Shared because a std::function must be copyable: the work folder has to last until the last
    // copy of the returned function is gone.
    std::shared_ptr<WorkFolder> work = m_libraryHandler->makeWorkDir(QStringLiteral("preset"));
    if (!work || exact.size() != 1)
        return [internal](QString& error) {
            error = internal;
            return false;
        };
    // What the check needs of the configuration is taken now: the rest reads only the files.
    const QString file = QDir(folder).filePath(exact.first());
    const QString currentMode = presetModeWord();
    const QString configMember = QStringLiteral("config") + m_config->getConfigFileExt();
    // Everything is captured by value and this is not captured, so the function does not touch the
    // handler or the configuration when it runs.
    return [work, file, step, currentMode, configMember, internal](QString& error) {
        QString members;
        QString why;
        if (!unpackCopy(file, work->path(), members, why)) {
            if (!why.isEmpty())
                std::fprintf(stderr, "PresetHandler::validatePreset() %s: %s\n",
                             QFileInfo(file).fileName().toUtf8().constData(), why.toUtf8().constData());
            error = why.isEmpty() ? internal : internal + QStringLiteral(": ") + why;
            return false;
        }
        // The steps are picked by exclusion: Checksum runs only this test, Mode only the block
        // below, and Both runs the two in this order, so a foreign file is called unrecognized
        // before its mode is looked at.
        if (step != CheckStep::Mode && !markerMatches(members)) {
            error = QStringLiteral("Unrecognized file. Unable to load this preset");
            return false;
        }
        if (step != CheckStep::Checksum) {
            QString mode;
            if (!modeMatches(members, currentMode, mode)) {
                error = QStringLiteral("Switch to %1 mode to load this preset").arg(mode);
                return false;
            }
            // The configuration test belongs to the mode step, so a check of the marker alone says
            // nothing about this member.
            if (!configMemberIsValid(QDir(members).filePath(configMember))) {
                error = QStringLiteral("Unrecognized file. Unable to load this preset");
                return false;
            }
        }
        return true;
    };
}

bool PresetHandler::checkUploadedPreset(const QString& folder, CheckStep step, QString& error)
{
    return uploadedPresetCheck(folder, step)(error);
}

bool PresetHandler::validateConfigMember(const QString& folder) const
{
    return configMemberIsValid(QDir(folder).filePath(QStringLiteral("config") + m_config->getConfigFileExt()));
}

bool PresetHandler::configMemberIsValid(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Both the top level and "v2" must be objects: a top-level array or {"v2": 1} is valid JSON
    // and is still refused.
    return parseError.error == QJsonParseError::NoError && document.isObject()
        && document.object().value(QStringLiteral("v2")).isObject();
}

bool PresetHandler::validatePreset(const QString& folder, QString& error)
{
    return checkUploadedPreset(folder, CheckStep::Both, error);
}

bool PresetHandler::validatePresetChecksum(const QString& folder, QString& error)
{
    return checkUploadedPreset(folder, CheckStep::Checksum, error);
}

bool PresetHandler::validatePresetMode(const QString& folder, QString& error)
{
    return checkUploadedPreset(folder, CheckStep::Mode, error);
}
