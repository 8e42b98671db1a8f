/*
 * Sets the response headers for three sorts of files. Pages of the web UI get a type by extension
 * and the page policy, while library and preset files both go through uploadHeaders with its
 * sandbox policy. For library files the type follows from the file name, the folder and, for
 * pictures, the leading bytes that the caller passes in. Where nothing fits, the type falls back
 * to plain bytes.
 */
#include "servedfiles.h"

#include "filesystemhandler.h"
#include "socket.h"

#include <QStringList>

namespace servedfiles {

const char kWebPolicy[] =
    "default-src 'self'; script-src 'self'; object-src 'none'; base-uri 'self'; "
    "form-action 'self'; frame-ancestors 'self'; img-src 'self' data:; "
    "style-src 'self' 'unsafe-inline'";

namespace {

constexpr char kTextType[] = "text/plain; charset=utf-8";
constexpr char kBytesType[] = "application/octet-stream";
// Uploaded files run nothing even when opened on their own.
constexpr char kUploadPolicy[] = "sandbox; default-src 'none'";

// The picture formats the image library takes, by their leading bytes.
struct Signature {
    const char* magic;
    // The length is explicit because the TIFF marks contain a zero byte: counted as C strings,
    // "II*\0" would end after 3 bytes and "MM\0*" after 2.
    int size;
    const char* type;
};

constexpr Signature kPictures[] = {
    {"\x89PNG\r\n\x1a\n", 8, "image/png"},
    {"\xff\xd8\xff", 3, "image/jpeg"},
    {"II*\0", 4, "image/tiff"},
    {"MM\0*", 4, "image/tiff"},
    {"SDPX", 4, "image/x-dpx"},
    {"XPDS", 4, "image/x-dpx"},
};

// What the files of each library folder hold. "binary" (the hardware table) and folders not
// listed are bytes.
struct KindType {
    const char* folder;
    const char* type;  // null: the picture type by content
};

constexpr KindType kKinds[] = {
    {"1d", kTextType}, {"3d", kTextType}, {"mx", kTextType},
    {"im", nullptr},   {"ol", "image/png"}, {"amf", kBytesType},
};

QByteArray pictureType(const QByteArray& leading)
{
    for (const Signature& s : kPictures) {
        // Content shorter than a signature does not match it, so an empty file is served as bytes.
        if (leading.startsWith(QByteArray::fromRawData(s.magic, s.size)))
            return s.type;
    }
    return kBytesType;
}

bool isShortText(const QString& name)
{
    return name == QLatin1String("info") || name == QLatin1String("username");
}

void uploadHeaders(QHttpEngine::Socket* socket, const QByteArray& type, bool download)
{
    socket->setHeader("Content-Type", type);
    socket->setHeader("X-Content-Type-Options", "nosniff");
    socket->setHeader("Content-Security-Policy", kUploadPolicy);
    if (download)
        socket->setHeader("Content-Disposition", "attachment");
}

} // namespace

void webPageHeaders(QHttpEngine::Socket* socket, const QString& file)
{
    socket->setHeader("Content-Type", QHttpEngine::FilesystemHandler::typeByExtension(file));
    socket->setHeader("X-Content-Type-Options", "nosniff");
    socket->setHeader("Content-Security-Policy", kWebPolicy);
}

QByteArray libraryFileType(const QString& path, const QByteArray& leading)
{
    const QStringList segments = path.split(QLatin1Char('/'));
    const QString name = segments.last();
    // "im/7/scan" has the three segments needed; "im/scan" has two and "/im/7/scan" has four, the
    // first of them empty, so both are served as bytes.
    if (segments.size() != 3)
        return kBytesType;
    if (isShortText(name))
        return kTextType;
    // Tested before the folders, since "1d/7/binary" would otherwise be served as text.
    if (name == QLatin1String("binary"))
        return kBytesType;
    for (const KindType& kind : kKinds) {
        // For "im" the type is null and the content decides: leading bytes FF D8 FF give
        // image/jpeg. A file below "ol" is called image/png whatever it holds.
        if (segments.first() == QLatin1String(kind.folder))
            return kind.type ? QByteArray(kind.type) : pictureType(leading);
    }
    return kBytesType;
}

void libraryFileHeaders(QHttpEngine::Socket* socket, const QString& path, const QByteArray& leading)
{
    const bool text = isShortText(path.section(QLatin1Char('/'), -1));
    uploadHeaders(socket, libraryFileType(path, leading), !text);
}

void presetFileHeaders(QHttpEngine::Socket* socket, const QString& path)
{
    // Only the last path segment counts, at whatever depth, and the content is not consulted: a
    // picture in a preset folder is a download of plain bytes.
    const bool text = isShortText(path.section(QLatin1Char('/'), -1));
    uploadHeaders(socket, text ? kTextType : kBytesType, !text);
}

} // namespace servedfiles
