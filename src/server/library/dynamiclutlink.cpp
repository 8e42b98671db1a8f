// Saving the dynamic LUTs that lumod mirrors into the shared LUT store, and handing a saved set
// back to lumod as one "LALL" websocket message.
#include "presethandler.h"

#include "shm_handler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>

namespace {

// The file holds the struct's raw memory image, so writing, the size check and reading must all
// use this one count.
constexpr qint64 kContainerSize = static_cast<qint64>(sizeof(TavoAllLutsContainer));
static_assert(sizeof(TavoAllLutsContainer) == 314168, "the container crosses as 314,168 bytes");
constexpr int kSendDelayMs = 1000;

} // namespace

void PresetHandler::checkConnection()
{
    // A socket that is still connecting is not valid yet either; the state test keeps a repeated
    // call from calling open again on an attempt under way.
    if (!m_webSocket->isValid() && m_webSocket->state() == QAbstractSocket::UnconnectedState)
        m_webSocket->open(m_lumodUrl);
}

bool PresetHandler::isWebSocketConnected() const
{
    return m_webSocket && m_webSocket->isValid();
}

void PresetHandler::addDynamicLutInfo(const QString& folder)
{
    // About 314 KB, so it lives on the heap rather than the stack.
    auto container = std::make_unique<TavoAllLutsContainer>();
    // Fetched before the file is opened, because opening truncates: when retrieve fails, a set
    // saved earlier stays as it was.
    if (!m_dynLuts->retrieve(container.get()))
        return;
    const QString path = QDir(folder).filePath(QStringLiteral("dynamicLuts"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "PresetHandler::addDynamicLutInfo() Error opening file '%s' in \n",
                     path.toUtf8().constData());
        return;
    }
    if (file.write(reinterpret_cast<const char*>(container.get()), kContainerSize) != kContainerSize)
        std::fprintf(stderr, "PresetHandler::addDynamicLutInfo() Error writing file '%s' in \n",
                     path.toUtf8().constData());
}

void PresetHandler::recallDynamicLutInfo(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("dynamicLuts"));
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "PresetHandler::recallDynamicLutInfo() Error opening file '%s' in \n",
                     path.toUtf8().constData());
        return;
    }
    // A file cut short is refused here, since lumod would otherwise get a partial container. A
    // longer file passes, and only its first 314,168 bytes are read.
    if (file.size() < kContainerSize) {
        std::fprintf(stderr, "PresetHandler::recallDynamicLutInfo() Error dynLutFile '%s' is too small \n",
                     path.toUtf8().constData());
        return;
    }
    const QByteArray container = file.read(kContainerSize);
    if (container.size() != kContainerSize) {
        std::fprintf(stderr, "PresetHandler::recallDynamicLutInfo() Error reading file '%s' in \n",
                     path.toUtf8().constData());
        return;
    }
    // The lambda holds its own QByteArray, so the data outlives this call. With this as context
    // object, the timer does not fire once the handler is destroyed.
    QTimer::singleShot(kSendDelayMs, this, [this, container] { sendAllLuts(container); });
}

void PresetHandler::sendAllLuts(const QByteArray& container)
{
    // Checked at sending time, as the connection can drop during the delay; the set is then
    // dropped, not queued.
    if (!m_webSocket->isValid()) {
        std::fprintf(stderr, "PresetHandler::recallDynamicLutInfo() Error websocket to lumod is not valid \n");
        return;
    }
    // Four tag bytes and the container: 314,172 bytes in one binary message.
    m_webSocket->sendBinaryMessage(QByteArrayLiteral("LALL") + container);
}
