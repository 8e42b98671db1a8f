// One JSON settings file kept in memory and on disk. Values are addressed by slash-separated
// key paths, read back as typed values with fixed defaults, written with automatic creation of
// intermediate objects, and saved (indented, atomically) only when something changed since the
// last save. Top-level keys on the exclude-from-save list stay in memory only.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cstdint>

namespace orvu {

// Normal form of a key path: no leading or trailing "/", "/*/" and "//" collapsed once.
QString sanitizeKeyPath(const QString& keyPath);

class ConfigJson : public QObject
{
    Q_OBJECT

public:
    // One step of the recursive writer: key names resolved in a slot.
    struct Node
    {
        QStringList names;
        QJsonValueRef slot;
    };

    ConfigJson(const QString& name, QString extension, QString folder, bool reset,
               unsigned short version);
    ~ConfigJson() override;

    QString calculateConfigPath();
    QString configFilePath() const;
    QString configDirPath() const;
    unsigned short version() const;
    QString versionString() const;

    QJsonValue value(const QString& keyPath) const;
    QJsonArray valueAsArray(const QString& keyPath) const;
    QJsonObject valueAsObject(const QString& keyPath) const;
    QString valueAsString(const QString& keyPath) const;
    QVariant valueAsVariant(const QString& keyPath) const;
    QList<QVariant> valueAsVariantList(const QString& keyPath) const;
    int valueAsInt(const QString& keyPath) const;
    qint64 valueAsQint64(const QString& keyPath) const;
    double valueAsDouble(const QString& keyPath) const;
    bool valueAsBool(const QString& keyPath) const;

    QJsonValue findKey(const QString& keyPath, const QJsonValue& value) const;
    bool hasKey(const QString& keyPath) const;
    QString asJson(bool excludeKeys, QJsonDocument::JsonFormat format) const;

    bool insert(const QString& keyPath, const QJsonValue& value);
    bool insert(const QString& keyPath, const QJsonArray& value);
    bool insert(const QString& keyPath, const QJsonObject& value);
    bool insert(const QString& keyPath, const QString& value);
    // Keeps a string literal from converting to bool.
    bool insert(const QString& keyPath, const char* value);
    bool insert(const QString& keyPath, int value);
    bool insert(const QString& keyPath, long long value);
    bool insert(const QString& keyPath, double value);
    bool insert(const QString& keyPath, bool value);
    bool insert(const QString& keyPath, const QVariant& value);
    bool insert(const QString& keyPath, const QList<QVariant>& value);
    bool insertBase(const QJsonValue& value, Node parent, Node child);

    void remove(const QString& key);
    void addKeyToExcludeFromSaveList(const QString& key);
    void clearExcludeFromSaveList();

    virtual void load(bool reset);
    // Writes the file when something changed since the last successful save; true when the
    // file on disk is up to date afterwards.
    bool save();

    qint64 lastChangeTimeInMs() const;
    qint64 lastSaveTimeInMs() const;
    void updateChangeTime();
    void updateSaveTime();

signals:
    void valueChanged(const QString& keyPath, const QJsonValue& value);
    void keyRemoved(const QString& key);

private:
    QJsonValue settings() const;
    bool isExcluded(const QString& key) const;
    void keepUnparsableFile() const;

    unsigned short m_version;
    QJsonObject m_data;
    QString m_name;
    QString m_extension;
    QString m_folder;
    QString m_path;
    std::atomic<qint64> m_lastChangeTime{0};
    std::atomic<qint64> m_lastSaveTime{0};
    // Unsaved changes are tracked by a change counter, not by wall-clock times, so setting
    // the clock back cannot make a changed store look clean.
    std::atomic<uint64_t> m_changeCount{0};
    std::atomic<uint64_t> m_savedChangeCount{UINT64_MAX};
    mutable QMutex m_mutex;
    QStringList m_excludeFromSave;
};

} // namespace orvu
