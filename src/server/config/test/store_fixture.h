// A configuration store in a temporary folder tree, with a recording library handler and the
// platform root pointed at a fixture tree (so the serial number is under the test's control).
#pragma once

#include "tavoconfig.h"

#include "system/orvuplatformroot.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Library handler that publishes empty slot lists and records the calls it gets.
class FakeLibraryHandler : public LibraryHandlerInterface
{
public:
    // Both pointers are borrowed. The call list belongs to the fixture and has to outlive the
    // handler, and the store passes itself in as the config.
    explicit FakeLibraryHandler(TavoConfig* config, QStringList* calls)
        : m_config(config), m_calls(calls)
    {
    }

    // Goes through scanAndInsertLibrary, so one full scan leaves eight records, "scan:1d" first
    // and "scan:op" last.
    void scanLibraries() override
    {
        const std::pair<const char*, const char*> libraries[] = {
            {"1d", "1dLutLibrary"}, {"3d", "3dLutLibrary"},  {"mx", "matrixLibrary"},
            {"im", "imageLibrary"}, {"ol", "overlayLibrary"}, {"amf", "amfLibrary"}};
        for (const auto& library : libraries)
            scanAndInsertLibrary(library.first, library.second, 16);
        scanAndInsertLibrary("sp", "systemPresetLibrary", 10);
        scanAndInsertLibrary("op", "veliaPresetLibrary", 10);
    }
    // Records only the code, while the list is published under the key. The list holds as many
    // empty objects as there are entries, so its length is the slot count.
    void scanAndInsertLibrary(QString code, QString key, int entries) override
    {
        m_calls->append(QStringLiteral("scan:") + code);
        QJsonArray list;
        for (int i = 0; i < entries; ++i)
            list.append(QJsonObject());
        m_config->insertLibrary(key, list);
    }
    // Succeeds for whatever index it gets. Index 3 is recorded as "preset:3", which lets a test
    // check which preset was asked for and in what order.
    bool loadPreset(int index, QString& error) override
    {
        m_calls->append(QStringLiteral("preset:%1").arg(index));
        error.clear();
        return true;
    }
    bool loadDynamicLutsWhenNoPreset(QString& error) override
    {
        m_calls->append(QStringLiteral("dynamicLuts"));
        error.clear();
        return true;
    }
    QString workFolder() const override { return QDir::tempPath(); }

private:
    TavoConfig* m_config;
    QStringList* m_calls;
};

class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The assertion ends SetUp early, before any folder is made or the platform root is moved.
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("platform/proc/device-tree"));
        orvu::setPlatformRoot(path("platform").toStdString());
        for (const char* folder : {"config", "mnt", "lib", "presets", "logs"})
            QDir(m_dir.path()).mkpath(QString::fromLatin1(folder));
    }

    void TearDown() override
    {
        // The store goes first, while the platform root still points into the fixture tree and the
        // temporary folder still exists.
        m_store.reset();
        orvu::setPlatformRoot(std::string());
    }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    QMap<QString, QVariant> options() const
    {
        QMap<QString, QVariant> o;
        o["configDir"] = path("config");
        o["primaryConfigFile"] = "primaryConfig";
        o["primaryConfigFileExt"] = "json";
        o["secondaryConfigFile"] = "secondaryConfig";
        o["secondaryConfigFileExt"] = "json";
        // Read when the options are built, so a test has to set m_configReset before it calls
        // open().
        o["configReset"] = m_configReset;
        o["libDir"] = path("lib");
        o["presetDir"] = path("presets");
        o["logDir"] = path("logs");
        o["mountConfigDir"] = path("mnt");
        return o;
    }

    // Can be called again to reopen the store on the same folders. References from an earlier call
    // then dangle, and m_libraryCalls goes on growing across reopenings.
    TavoConfig& open()
    {
        // Without this reset the new store would be constructed while the old one was still alive,
        // both on the same files.
        m_store.reset();
        m_store = std::make_unique<TavoConfig>(options(), [this](TavoConfig* config) {
            return std::make_unique<FakeLibraryHandler>(config, &m_libraryCalls);
        });
        return *m_store;
    }

    void setSerialNumber(const QByteArray& serial)
    {
        // Device-tree strings end in a NUL byte, so "TT55501" is written as eight bytes.
        writeFile("platform/proc/device-tree/serial-number", serial + QByteArray(1, '\0'));
    }

    // Creates missing parent folders and replaces old content. A failed open records a failure and
    // leaves only this helper; the calling test runs on.
    void writeFile(const QString& relative, const QByteArray& content)
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // A missing file and an empty one both give an empty array.
    QByteArray readFile(const QString& relative) const
    {
        QFile f(path(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

public:
    // Runs Debian's python3 with a script; returns its standard output (empty on failure).
    static QByteArray python(const QString& script, const QStringList& args = {},
                             const QByteArray& input = {})
    {
        QProcess process;
        // With -c, the first entry of args is sys.argv[1] in the script.
        process.start(QStringLiteral(DEBIAN_PYTHON), QStringList{"-c", script} + args);
        if (!process.waitForStarted())
            return {};
        process.write(input);
        // Gives the script end-of-file, without which one that reads all of its standard input
        // would wait until the timeout.
        process.closeWriteChannel();
        process.waitForFinished(60000);
        const QByteArray err = process.readAllStandardError();
        // Anything on standard error, even a mere warning, fails the running test and shows the
        // text.
        if (!err.isEmpty())
            ADD_FAILURE() << err.constData();
        return process.readAllStandardOutput();
    }

protected:
    // A file's JSON as Python's json module reads it, written back compactly with sorted keys.
    QJsonObject pythonJson(const QString& relative) const
    {
        // json.dumps escapes non-ASCII characters by default, so the output does not depend on the
        // encoding of the pipe. A file Python cannot parse fails the test through its traceback
        // and yields an empty object.
        const QByteArray out = python(
            "import json,sys; print(json.dumps(json.load(open(sys.argv[1], encoding='utf-8')),"
            " sort_keys=True))",
            {path(relative)});
        return QJsonDocument::fromJson(out).object();
    }

    QTemporaryDir m_dir;
    bool m_configReset = false;
    QStringList m_libraryCalls;
    // Declared last and therefore destroyed first, before the call list and the folder that the
    // store uses.
    std::unique_ptr<TavoConfig> m_store;
};

// The JSON text of a model's set fields.
template <class Model>
QByteArray json(const Model& model)
{
    return QJsonDocument(model.asJsonObject()).toJson(QJsonDocument::Compact);
}

// A model parsed from JSON text, as the REST layer builds a request's model.
template <class Model>
Model parse(const char* text)
{
    Model model;
    model.fromJson(QString::fromUtf8(text));
    return model;
}
