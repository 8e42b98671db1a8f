/*
 * Feeds the upload readers with requests that curl really built: a loopback listener captures the
 * request, and its headers and body are then replayed from memory into the reader under test.
 * SetUp() makes the folder tree and open() builds the store and the upload object on it, so a test
 * needs both, in that order, before it uploads or asks for the library. Waiting is done by pumping
 * the Qt event loop in the calling thread, since sockets and answers depend on it. The file
 * helpers take paths relative to the temporary folder.
 */
#include "library_fixture.h"

#include "system/orvuplatformroot.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

// Listener, socket and curl are all polled from this one thread for at most 60 seconds.
// ADD_FAILURE does not stop the test, so after a failure the caller goes on with an empty request.
CapturedRequest captureCurl(const QStringList& arguments)
{
    CapturedRequest captured;
    QTcpServer server;
    // Port 0 lets the system pick a free port, so test runs side by side do not collide.
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        ADD_FAILURE() << "no loopback listener";
        return captured;
    }
    QProcess curl;
    curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The empty Expect header stops curl from asking for a "100 Continue" before a large body;
    // this listener answers only after the body has arrived, so curl would sit waiting.
    curl.start(QStringLiteral("curl"),
               QStringList{QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                           QStringLiteral("-H"), QStringLiteral("Expect:")}
                   + arguments
                   + QStringList{QStringLiteral("http://127.0.0.1:%1/v2/upload").arg(server.serverPort())});
    QByteArray raw;
    QTcpSocket* socket = nullptr;
    QElapsedTimer timer;
    timer.start();
    qint64 wanted = -1;
    int headerEnd = -1;
    while (timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The event loop may already have queued the connection.
        if (!socket && (server.hasPendingConnections() || server.waitForNewConnection(10)))
            socket = server.nextPendingConnection();
        if (socket) {
            socket->waitForReadyRead(10);
            raw += socket->readAll();
        }
        if (headerEnd < 0 && (headerEnd = raw.indexOf("\r\n\r\n")) >= 0) {
            const QList<QByteArray> lines = raw.left(headerEnd).split('\n');
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const int colon = line.indexOf(':');
                if (colon > 0)
                    captured.headers.insert(QString::fromLatin1(line.left(colon)),
                                            QString::fromLatin1(line.mid(colon + 1).trimmed()));
            }
            // Without a Content-Length the value is 0, and the loop ends as soon as the headers
            // are complete.
            wanted = captured.headers.value(QStringLiteral("Content-Length")).toLongLong();
        }
        // The 4 is the length of the blank-line separator: with headerEnd 180 and 500 bytes
        // wanted, the request is complete at 684 bytes.
        if (headerEnd >= 0 && raw.size() - headerEnd - 4 >= wanted)
            break;
        // Curl ended without ever connecting, so waiting longer is pointless.
        if (curl.state() == QProcess::NotRunning && !socket)
            break;
    }
    // Bytes come only from the socket, so once a header end was found the socket pointer below is
    // set.
    if (headerEnd < 0) {
        ADD_FAILURE() << "curl sent no request; state " << curl.state() << ", exit "
                      << curl.exitCode() << ", " << curl.errorString().toStdString() << ", "
                      << raw.size() << " bytes";
        return captured;
    }
    captured.body = raw.mid(headerEnd + 4);
    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->waitForBytesWritten(1000);
    socket->disconnectFromHost();
    curl.waitForFinished(10000);
    return captured;
}

// Each part's first item is its header lines without the blank line after them. With close false
// the final delimiter is left out, which gives a body that breaks off after its last part.
QByteArray multipart(const QByteArray& boundary, const QList<QPair<QByteArray, QByteArray>>& parts,
                     bool close)
{
    QByteArray body;
    for (const auto& part : parts)
        body += "--" + boundary + "\r\n" + part.first + "\r\n\r\n" + part.second + "\r\n";
    if (close)
        body += "--" + boundary + "--\r\n";
    return body;
}

QByteArray python(const QString& script, const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(DEBIAN_PYTHON), QStringList{QStringLiteral("-c"), script} + args);
    if (!process.waitForStarted() || !process.waitForFinished(120000))
        return {};
    // A script that prints something and then fails counts as failed; its partial output is
    // dropped.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

void LibraryTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    QDir(m_dir.path()).mkpath(QStringLiteral("platform/proc/device-tree"));
    // This setting belongs to the whole process, not to the fixture, so TearDown() has to reset it
    // for the next test.
    orvu::setPlatformRoot(path(QStringLiteral("platform")).toStdString());
    for (const char* folder : {"config", "mnt", "lib", "presets", "logs", "work"})
        QDir(m_dir.path()).mkpath(QString::fromLatin1(folder));
    // The process id separates concurrent runs and the counter separates tests within one: the
    // third test of process 4711 gets tn_dynlut_test_4711_3.
    static int counter = 0;
    m_shmKey = QStringLiteral("tn_dynlut_test_%1_%2").arg(::getpid()).arg(++counter);
}

void LibraryTest::TearDown()
{
    // The upload object holds raw pointers to the store and its library handler, so it must go
    // first.
    m_upload.reset();
    m_store.reset();
    orvu::setPlatformRoot(std::string());
}

QMap<QString, QVariant> LibraryTest::options() const
{
    QMap<QString, QVariant> o;
    o["configDir"] = path("config");
    o["primaryConfigFile"] = "primaryConfig";
    o["primaryConfigFileExt"] = "json";
    o["secondaryConfigFile"] = "secondaryConfig";
    o["secondaryConfigFileExt"] = "json";
    o["libDir"] = path("lib");
    o["presetDir"] = path("presets");
    o["logDir"] = path("logs");
    o["mountConfigDir"] = path("mnt");
    o["workDir"] = path("work");
    o["updatePackagePath"] = path("upload.pkg");
    o["dynLutKey"] = m_shmKey;
    o["lumodWebSocketUrl"] = m_webSocketUrl.toString();
    return o;
}

// May be called again to restart on the same folder tree. References from an earlier store() or
// library() call are dead afterwards.
TavoConfig& LibraryTest::open()
{
    m_upload.reset();
    m_store.reset();
    // Started before the store is built, so msSinceOpen() is never less than the store's age.
    m_opened.start();
    m_store = std::make_unique<TavoConfig>(options(), LibraryHandler::factory());
    m_upload = std::make_unique<TavoUpload>(m_store.get(), &library());
    return *m_store;
}

LibraryHandler& LibraryTest::library()
{
    return *dynamic_cast<LibraryHandler*>(m_store->libraryHandler());
}

void LibraryTest::setMode(int mode)
{
    OpenAPI::OAISystemConfig request;
    OpenAPI::OAITransformMode value;
    value.setValue(static_cast<OpenAPI::OAITransformMode::eOAITransformMode>(mode));
    request.setTransformMode(value);
    store().setSystemConfig(request);
}

void LibraryTest::writeFile(const QString& relative, const QByteArray& content)
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << relative.toStdString();
    f.write(content);
}

QByteArray LibraryTest::readFile(const QString& relative) const
{
    QFile f(path(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The slot number is padded to two digits (5 gives "05"), and the user name is the file name up to
// its last dot: "Sunset (2).cube" gives "Sunset (2)".
void LibraryTest::makeEntry(const QString& code, int entry, const QString& fileName,
                            const QByteArray& content)
{
    const QString slot = QStringLiteral("lib/%1/%2/").arg(code).arg(entry, 2, 10, QLatin1Char('0'));
    writeFile(slot + fileName, content);
    writeFile(slot + QStringLiteral("username"), QFileInfo(fileName).completeBaseName().toUtf8());
}

QString LibraryTest::listJson(const QString& key)
{
    QJsonArray array;
    for (const OpenAPI::OAILibraryEntry& entry : store().getLibraryFromConfig(key))
        array.append(entry.asJsonObject());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

UploadResult LibraryTest::upload(const QStringList& formArguments, const QString& route)
{
    const CapturedRequest request = captureCurl(formArguments);
    // Debugging aid: keeps the body of the latest upload in the file this variable names.
    if (qEnvironmentVariableIsSet("LIBRARY_TEST_DUMP")) {
        QFile dump(qEnvironmentVariable("LIBRARY_TEST_DUMP"));
        dump.open(QIODevice::WriteOnly);
        dump.write(request.body);
    }
    return send(request.headers, request.body, route);
}

UploadResult LibraryTest::send(const QMap<QString, QString>& headers, const QByteArray& body,
                               const QString& route, qint64 contentLength)
{
    auto exchange = std::make_shared<MemoryExchange>(headers, body, contentLength);
    // Any route other than "upload" goes to the multiple-file reader.
    if (route == QLatin1String("upload"))
        m_upload->receiveFile(exchange);
    else
        m_upload->receiveMultipleFiles(exchange);
    // A file check runs on a worker thread and answers through the event loop.
    QElapsedTimer waited;
    waited.start();
    while (!exchange->answers && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The count is returned as well, so a test can notice a request that was answered more than
    // once.
    EXPECT_GT(exchange->answers, 0) << "no answer within two minutes";
    return {exchange->status, exchange->answers, exchange->answer};
}

// Hidden files are included, so strays show up when two snapshots are compared; a folder without
// files leaves no trace in the map.
QMap<QString, QByteArray> LibraryTest::snapshot(const QString& relative) const
{
    QMap<QString, QByteArray> files;
    const QDir root(path(relative));
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        files.insert(root.relativeFilePath(file),
                     QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
    }
    return files;
}
