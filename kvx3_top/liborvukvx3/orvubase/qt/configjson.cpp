/*
 * Keeps settings in memory as a JSON object under a version member such as "v2" and stores them in
 * a file. The constructor settles the path and loads; after that, readers work on a copy taken
 * under m_mutex, while insert and remove change m_data under the mutex, count the change and send
 * their signal once the mutex is released. Nested members are addressed by slash-separated paths.
 * save compares the change count with the one last saved and hands the text to
 * writeFileAtomically.
 */
#include "qt/configjson.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonParseError>
#include <QMutexLocker>

#include <cmath>
#include <cstdio>
#include <limits>

#include "qt/atomicfilewrite.h"

namespace orvu {

namespace {

constexpr unsigned short kMinimumVersion = 2;

// Wall-clock time, which can be set back; save therefore relies on the change count and not on
// these times.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// Brings a path to the form insert and hasKey split into parts: "/a//b/" becomes "a/b". A path of
// slashes alone becomes empty, which insert refuses.
QString sanitizeKeyPath(const QString& keyPath)
{
    QString path = keyPath;
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    path.replace(QStringLiteral("/*/"), QStringLiteral("/"));
    path.replace(QStringLiteral("//"), QStringLiteral("/"));
    return path;
}

ConfigJson::ConfigJson(const QString& name, QString extension, QString folder, bool reset,
                       unsigned short version)
    : QObject(nullptr)
    , m_version(version < kMinimumVersion ? kMinimumVersion : version)
    , m_name(name)
    , m_extension(extension)
    , m_folder(folder)
{
    // The path must be known before load reads from it, and the empty version object gives the
    // settings a place even when no file exists.
    m_path = calculateConfigPath();
    m_data.insert(versionString(), QJsonObject());
    load(reset);
}

// Nothing is saved here; changes made since the last save are lost unless save is called first.
ConfigJson::~ConfigJson() = default;

// Builds the path from folder, name and extension without doubling the extension: "app" with
// "json" and "app.json" with ".json" both end in "app.json". It also creates the folder; a failure
// is only printed and the path is returned all the same.
QString ConfigJson::calculateConfigPath()
{
    QString dottedExtension = m_extension;
    if (!dottedExtension.startsWith(QLatin1Char('.')))
        dottedExtension.prepend(QLatin1Char('.'));
    QString path = QStringLiteral("%1/%2").arg(m_folder, m_name);
    if (!path.endsWith(dottedExtension))
        path.append(dottedExtension);

    QDir folder(m_folder);
    if (!folder.exists() && !folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr,
                     "[err] in OrvuConfigJson::calculateConfigPath() could not mkpath() for: %s\n",
                     m_folder.toUtf8().constData());
    }
    return path;
}

QString ConfigJson::configFilePath() const
{
    return m_path;
}

QString ConfigJson::configDirPath() const
{
    return m_folder;
}

unsigned short ConfigJson::version() const
{
    return m_version;
}

QString ConfigJson::versionString() const
{
    return QStringLiteral("v%1").arg(m_version);
}

// Returns a copy, so callers can walk it after the mutex is released without seeing later changes.
QJsonValue ConfigJson::settings() const
{
    QMutexLocker locker(&m_mutex);
    return m_data.value(versionString());
}

// The path is used as given, without sanitizeKeyPath, so it must come without outer or doubled
// slashes. A missing member gives Null for a plain name but Undefined for a path with slashes; the
// typed readers turn both into their fallback value.
QJsonValue ConfigJson::value(const QString& keyPath) const
{
    if (!keyPath.contains(QLatin1Char('/'))) {
        const QJsonObject object = settings().toObject();
        const auto it = object.constFind(keyPath);
        return it == object.constEnd() ? QJsonValue(QJsonValue::Null) : it.value();
    }
    QJsonValue current = settings();
    for (const QString& part : keyPath.split(QLatin1Char('/'), Qt::KeepEmptyParts)) {
        // Indexing a value that is not an object gives Undefined, so a path that runs through a
        // number or a string ends here.
        current = current[part];
        if (current.isUndefined())
            break;
    }
    return current;
}

QJsonArray ConfigJson::valueAsArray(const QString& keyPath) const
{
    return value(keyPath).toArray();
}

QJsonObject ConfigJson::valueAsObject(const QString& keyPath) const
{
    return value(keyPath).toObject();
}

QString ConfigJson::valueAsString(const QString& keyPath) const
{
    return value(keyPath).toString();
}

QVariant ConfigJson::valueAsVariant(const QString& keyPath) const
{
    return value(keyPath).toVariant();
}

QList<QVariant> ConfigJson::valueAsVariantList(const QString& keyPath) const
{
    return value(keyPath).toArray().toVariantList();
}

// A number with a fraction gives 0 here, as toInt takes whole numbers only: 2.5 gives 0, while
// valueAsQint64 gives 2.
int ConfigJson::valueAsInt(const QString& keyPath) const
{
    return value(keyPath).toInt(0);
}

// The number passes through a double, so whole numbers beyond 2^53 may be rounded:
// 9007199254740993 comes back as 9007199254740992.
qint64 ConfigJson::valueAsQint64(const QString& keyPath) const
{
    const double number = value(keyPath).toDouble(0.0);
    // Truncation toward zero; values beyond the 64-bit range give its limits, NaN gives 0.
    if (number != number)
        return 0;
    // As a double this constant is 2^63, the first value a qint64 cannot hold, hence the
    // comparison with >=.
    if (number >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (number <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(number);
}

double ConfigJson::valueAsDouble(const QString& keyPath) const
{
    return value(keyPath).toDouble(0.0);
}

bool ConfigJson::valueAsBool(const QString& keyPath) const
{
    return value(keyPath).toBool(false);
}

// Takes one part off the path at each level and calls itself with the rest; Null means not found.
// It works only on the value passed in, so hasKey can call it while holding the mutex.
QJsonValue ConfigJson::findKey(const QString& keyPath, const QJsonValue& value) const
{
    if (keyPath.isEmpty() || value.isNull())
        return QJsonValue(QJsonValue::Null);
    QStringList parts = keyPath.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    const QString first = parts.takeFirst();
    const QString rest = parts.join(QLatin1Char('/'));

    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (rest.isEmpty()) {
            const auto it = object.constFind(first);
            return it == object.constEnd() ? QJsonValue(QJsonValue::Null) : it.value();
        }
        if (!object.contains(first))
            return QJsonValue(QJsonValue::Null);
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const QJsonValue found = findKey(rest, it.value());
            if (!found.isNull())
                return found;
        }
        return QJsonValue(QJsonValue::Null);
    }
    // An array is searched element by element and the first hit wins: "list/name" in {"list":
    // [{"id": 1}, {"name": "x"}]} finds "x".
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray()) {
            const QJsonValue found = findKey(rest.isEmpty() ? first : rest, element);
            if (!found.isNull())
                return found;
        }
    }
    return QJsonValue(QJsonValue::Null);
}

bool ConfigJson::hasKey(const QString& keyPath) const
{
    QMutexLocker locker(&m_mutex);
    const QJsonValue found = findKey(sanitizeKeyPath(keyPath), m_data.value(versionString()));
    // A member that holds JSON null counts as missing, as does one not found.
    return !found.isNull() && !found.isUndefined();
}

// The excluded keys are removed from a copy, so they stay readable in memory while save leaves
// them out of the file.
QString ConfigJson::asJson(bool excludeKeys, QJsonDocument::JsonFormat format) const
{
    QMutexLocker locker(&m_mutex);
    QJsonObject data = m_data;
    QJsonObject settingsObject = data.value(versionString()).toObject();
    if (excludeKeys)
        for (const QString& key : m_excludeFromSave)
            settingsObject.remove(key);
    data.insert(versionString(), settingsObject);
    return QString::fromUtf8(QJsonDocument(data).toJson(format));
}

// Stores a value under a path, creating the objects on the way. The exclusion check and the signal
// use keyPath as the caller wrote it, not the sanitized form.
bool ConfigJson::insert(const QString& keyPath, const QJsonValue& value)
{
    const QString path = sanitizeKeyPath(keyPath);
    if (path.isEmpty())
        return false;
    {
        // The block ends before the signal is sent, so a connected slot can call back into this
        // object without meeting a held mutex. Within it the lock must last through insertBase,
        // because slot refers into m_data.
        QMutexLocker locker(&m_mutex);
        QStringList names = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
        const QString first = names.takeFirst();
        QJsonValueRef slot = m_data[versionString()];
        insertBase(value, Node{QStringList{first}, slot}, Node{names, slot});
    }
    if (!isExcluded(keyPath))
        updateChangeTime();
    emit valueChanged(keyPath, value);
    return true;
}

bool ConfigJson::insert(const QString& keyPath, const QJsonArray& value)
{
    return insert(keyPath, QJsonValue(value));
}

bool ConfigJson::insert(const QString& keyPath, const QJsonObject& value)
{
    return insert(keyPath, QJsonValue(value));
}

bool ConfigJson::insert(const QString& keyPath, const QString& value)
{
    return insert(keyPath, QJsonValue(value));
}

// Without this overload a string literal would go to the bool overload, since pointer to bool is a
// built-in conversion and ranks above one to QString.
bool ConfigJson::insert(const QString& keyPath, const char* value)
{
    return insert(keyPath, QJsonValue(QString::fromUtf8(value)));
}

bool ConfigJson::insert(const QString& keyPath, int value)
{
    return insert(keyPath, QJsonValue(value));
}

bool ConfigJson::insert(const QString& keyPath, long long value)
{
    return insert(keyPath, QJsonValue(qint64(value)));
}

bool ConfigJson::insert(const QString& keyPath, double value)
{
    return insert(keyPath, QJsonValue(value));
}

bool ConfigJson::insert(const QString& keyPath, bool value)
{
    return insert(keyPath, QJsonValue(value));
}

bool ConfigJson::insert(const QString& keyPath, const QVariant& value)
{
    return insert(keyPath, QJsonValue::fromVariant(value));
}

bool ConfigJson::insert(const QString& keyPath, const QList<QVariant>& value)
{
    return insert(keyPath, QJsonArray::fromVariantList(value));
}

// parent holds the name to set at this level and child the names still below it. Inserting 1 at
// "a/b" into an empty object first adds an empty "a", then calls itself to set "b" in it, and ends
// with {"a": {"b": 1}}. A value on the way that is not an object is replaced by one.
bool ConfigJson::insertBase(const QJsonValue& value, Node parent, Node child)
{
    const QString name = parent.names.first();
    QJsonObject object = QJsonValue(parent.slot).toObject();
    if (child.names.isEmpty()) {
        object[name] = value;
        parent.slot = object;
        return true;
    }
    if (!object.contains(name)) {
        object.insert(name, QJsonObject());
        parent.slot = object;
    }
    const QString next = child.names.takeFirst();
    QJsonValueRef childSlot = object[name];
    const bool stored = insertBase(value, Node{QStringList{next}, childSlot},
                                   Node{child.names, childSlot});
    // childSlot refers into the local copy of the object, so the nested change is lost unless that
    // copy is written back.
    if (stored)
        parent.slot = object;
    return stored;
}

void ConfigJson::remove(const QString& key)
{
    // hasKey takes the mutex itself, so it is called before the block below does. A missing key
    // causes no change count and no signal.
    if (!hasKey(key))
        return;
    {
        QMutexLocker locker(&m_mutex);
        QJsonObject settingsObject = m_data.value(versionString()).toObject();
        settingsObject.remove(key);
        m_data.insert(versionString(), settingsObject);
    }
    // A change to an excluded key is not counted, so on its own it does not make save write the
    // file.
    if (!isExcluded(key))
        updateChangeTime();
    emit keyRemoved(key);
}

void ConfigJson::addKeyToExcludeFromSaveList(const QString& key)
{
    m_excludeFromSave.append(key);
}

void ConfigJson::clearExcludeFromSaveList()
{
    m_excludeFromSave.clear();
}

// Compares the exact text, so a key must be listed in the same spelling that callers pass to
// insert and remove.
bool ConfigJson::isExcluded(const QString& key) const
{
    return m_excludeFromSave.contains(key);
}

// Fills the settings from the file. A file that cannot be opened, is empty or lacks the current
// version member leaves them as they are, and settings stored under another version are not read.
void ConfigJson::load(bool reset)
{
    if (reset) {
        qInfo().noquote()
            << "ConfigJson::load() reset of config requested, not loading from file:" << m_path;
        QMutexLocker locker(&m_mutex);
        // The file itself is not touched. Null reads as an empty object, so the next insert builds
        // the settings anew.
        m_data.insert(versionString(), QJsonValue(QJsonValue::Null));
        return;
    }
    qInfo().noquote() << "ConfigJson::load() loading from:" << m_path;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.readAll();
    file.close();

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        if (!text.isEmpty())
            keepUnparsableFile();
        return;
    }
    if (document.isEmpty())
        return;
    const QJsonObject root = document.object();
    const auto it = root.constFind(versionString());
    if (it == root.constEnd())
        return;
    const QJsonObject stored = it.value().toObject();
    // Going through insert merges the stored members into the settings, and each one not excluded
    // counts as a change.
    for (auto member = stored.constBegin(); member != stored.constEnd(); ++member)
        insert(member.key(), member.value());
}

// A file that does not parse may still hold settings worth recovering by hand: move it
// aside before the next save replaces it.
void ConfigJson::keepUnparsableFile() const
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = QStringLiteral("%1.unparsable-%2").arg(m_path, stamp);
    // Adds a number when a file of that name already exists, as after two failures within one
    // second; QFile::rename does not overwrite.
    for (int n = 1; QFile::exists(aside); ++n)
        aside = QStringLiteral("%1.unparsable-%2-%3").arg(m_path, stamp).arg(n);
    if (QFile::rename(m_path, aside))
        qWarning().noquote() << "ConfigJson::load() could not parse" << m_path
                             << "- kept it as" << aside;
    else
        qWarning().noquote() << "ConfigJson::load() could not parse" << m_path
                             << "and could not keep it aside";
}

bool ConfigJson::save()
{
    // The count is read before the text is taken. If it is 5 here and an insert makes it 6 during
    // the write, 5 is recorded as saved and the next save writes again.
    const uint64_t changeCount = m_changeCount.load();
    if (changeCount == m_savedChangeCount.load())
        return true;
    const QByteArray text = asJson(true, QJsonDocument::Indented).toUtf8();
    // On failure the saved count stays as it was, so the next call tries again.
    if (!writeFileAtomically(m_path, text)) {
        qDebug().noquote() << "ConfigJson::save() problem writing:" << m_path;
        return false;
    }
    m_lastSaveTime = nowMs();
    m_savedChangeCount = changeCount;
    return true;
}

qint64 ConfigJson::lastChangeTimeInMs() const
{
    return m_lastChangeTime.load();
}

qint64 ConfigJson::lastSaveTimeInMs() const
{
    return m_lastSaveTime.load();
}

// Two changes within one millisecond share a time but still differ in the count.
void ConfigJson::updateChangeTime()
{
    m_lastChangeTime = nowMs();
    ++m_changeCount;
}

// Marks the current state as saved without writing it: save then returns true and does nothing
// until the next counted change.
void ConfigJson::updateSaveTime()
{
    m_lastSaveTime = nowMs();
    m_savedChangeCount = m_changeCount.load();
}

} // namespace orvu
