// A configuration store with the real library handler in a temporary folder tree, an upload
// exchange over an in-memory body, request bodies captured from curl, and Debian's python3
// as the independent reader of tables and archives.
#pragma once

#include "libraryhandler.h"
#include "presethandler.h"
#include "tavoconfig.h"
#include "tavoupload.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

// An upload request over a body held in memory; records the answer.
class MemoryExchange : public UploadExchange
{
public:
    MemoryExchange(QMap<QString, QString> headers, QByteArray body, qint64 contentLength = -1)
        : m_headers(std::move(headers)), m_bytes(std::move(body))
    {
        m_length = contentLength < 0 ? m_bytes.size() : contentLength;
        m_body.setBuffer(&m_bytes);
        m_body.open(QIODevice::ReadOnly);
    }
    QMap<QString, QString> headers() const override { return m_headers; }
    qint64 contentLength() const override { return m_length; }
    QIODevice* body() override { return &m_body; }
    void respond(int statusCode, const QByteArray& text) override
    {
        ++answers;
        status = statusCode;
        answer = text;
    }

    int status = 0;
    int answers = 0;
    QByteArray answer;

private:
    QMap<QString, QString> m_headers;
    QByteArray m_bytes;
    QBuffer m_body;
    qint64 m_length = 0;
};

// The answer an upload gave.
struct UploadResult
{
    int status = 0;
    int answers = 0;
    QByteArray answer;
};

// A request as curl sent it: its headers and body.
struct CapturedRequest
{
    QMap<QString, QString> headers;
    QByteArray body;
};

// Runs curl with the given arguments against a listener on the loopback interface and
// returns the request it sent (the listener answers 200 with no body).
CapturedRequest captureCurl(const QStringList& arguments);

// Builds a multipart body by hand (for malformed bodies curl will not send).
QByteArray multipart(const QByteArray& boundary, const QList<QPair<QByteArray, QByteArray>>& parts,
                     bool close = true);

// Debian's python3 running a script with arguments; standard output, or empty on failure
// (the error output goes to the test log).
QByteArray python(const QString& script, const QStringList& args = {});

class LibraryTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    virtual QMap<QString, QVariant> options() const;
    TavoConfig& open();
    // Milliseconds since the store was made by open(): its start-up preset action runs 5 s after.
    qint64 msSinceOpen() const { return m_opened.elapsed(); }
    TavoConfig& store() { return *m_store; }
    LibraryHandler& library();
    PresetHandler& presets() { return *library().presetHandler(); }

    void setMode(int mode);
    void writeFile(const QString& relative, const QByteArray& content);
    QByteArray readFile(const QString& relative) const;
    // A slot with a stored file and its "username".
    void makeEntry(const QString& code, int entry, const QString& fileName, const QByteArray& content);
    // The entry list under a list key as JSON text, one object per slot.
    QString listJson(const QString& key);

    // Uploads through the single-file reader with curl's body for these form arguments.
    UploadResult upload(const QStringList& formArguments, const QString& route = QStringLiteral("upload"));
    // Runs a hand-built request through a reader.
    UploadResult send(const QMap<QString, QString>& headers, const QByteArray& body,
                      const QString& route = QStringLiteral("upload"), qint64 contentLength = -1);
    // Snapshot of every file below a folder: relative path to the SHA-256 of its content.
    QMap<QString, QByteArray> snapshot(const QString& relative) const;

    QTemporaryDir m_dir;
    std::unique_ptr<TavoConfig> m_store;
    QElapsedTimer m_opened;
    std::unique_ptr<TavoUpload> m_upload;
    QString m_shmKey;
    QUrl m_webSocketUrl = QUrl(QStringLiteral("ws://127.0.0.1:9"));
};
