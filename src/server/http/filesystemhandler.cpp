/*
 * Turns a request path into a file below the root and streams it as the answer. process() lets
 * only GET through, has resolve() check the path and find the file, sets the headers and then
 * gives the open file to FileSender. A path that is refused, missing or unreadable gets the same
 * 404, so the answer does not tell which it was.
 */
#include "filesystemhandler.h"

#include "filesender.h"
#include "socket.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace QHttpEngine {

namespace {

// A relative path whose segments are all plain names: no "..", no ".", no empty segment (so
// no leading or trailing slash), no NUL or backslash.
bool isPlainRelativePath(const QString& path)
{
    if (path.contains(QChar(0)) || path.contains(QLatin1Char('\\')))
        return false;
    // Splitting keeps empty parts, so an empty path, "/a", "a/" and "a//b" each yield an empty
    // segment and are refused.
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString& s : segments) {
        if (s.isEmpty() || s == QLatin1String("..") || s == QLatin1String("."))
            return false;
    }
    return true;
}

bool isResourceRoot(const QString& root)
{
    return root.startsWith(QLatin1Char(':'));
}

} // namespace

FilesystemHandler::FilesystemHandler(QObject* parent) : Handler(parent) {}

FilesystemHandler::FilesystemHandler(const QString& documentRoot, QObject* parent)
    : Handler(parent), m_root(documentRoot)
{
}

void FilesystemHandler::setDocumentRoot(const QString& documentRoot)
{
    m_root = documentRoot;
}

QString FilesystemHandler::resolve(const QString& path) const
{
    if (m_root.isEmpty() || !isPlainRelativePath(path))
        return QString();
    QString root = m_root;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    const QFileInfo info(root + QLatin1Char('/') + path);
    if (!info.isFile())
        return QString();
    if (isResourceRoot(root))
        return info.filePath();
    // Symbolic links must not lead out of the root.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // The slash after the root matters: with root /srv/www, a link to /srv/www2/a would pass a
    // bare prefix test.
    const QString canonical = info.canonicalFilePath();
    if (canonicalRoot.isEmpty() || !canonical.startsWith(canonicalRoot + QLatin1Char('/')))
        return QString();
    return canonical;
}

QByteArray FilesystemHandler::typeByExtension(const QString& file)
{
    static const QMimeDatabase mimeTypes;
    return mimeTypes.mimeTypeForFile(file, QMimeDatabase::MatchExtension).name().toUtf8();
}

void FilesystemHandler::process(Socket* socket, const QString& path)
{
    if (socket->method() != Socket::GET) {
        socket->writeError(Socket::MethodNotAllowed);
        return;
    }
    const QString file = resolve(path);
    if (file.isEmpty()) {
        socket->writeError(Socket::NotFound);
        return;
    }
    // Has no parent yet: it must be deleted here when opening fails, and belongs to the sender
    // after start().
    auto* source = new QFile(file);
    if (!source->open(QIODevice::ReadOnly)) {
        delete source;
        socket->writeError(Socket::NotFound);
        return;
    }
    // The body goes out in pieces as the client takes it (filesender.h), never all at once.
    const qint64 length = source->size();
    socket->setHeader("Content-Length", QByteArray::number(length));
    // peek() leaves the read position at 0, so the body still starts with the first byte. Headers
    // must be set before start(), which writes them out.
    if (m_headerRule)
        m_headerRule(socket, path, file, source->peek(kLeadingBytes));
    else
        socket->setHeader("Content-Type", typeByExtension(file));
    FileSender::start(socket, source, length);
}

} // namespace QHttpEngine
