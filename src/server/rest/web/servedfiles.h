// The headers portad serves its files with. The web UI's own pages carry a content policy that
// lets only the appliance's own script files run (no inline script). Files of the library and
// the preset folders came from uploads: they are served with a type given by what they are for,
// never one a browser would run (HTML, SVG, XML), not to be sniffed, in a sandbox, and as
// downloads, apart from the short texts the web UI reads ("info", "username").
#pragma once

#include <QByteArray>
#include <QString>

namespace QHttpEngine {
class Socket;
}

namespace servedfiles {

// The web UI's content policy.
extern const char kWebPolicy[];

void webPageHeaders(QHttpEngine::Socket* socket, const QString& file);
// `path`: below the library folder, "<kind folder>/<entry>/<file name>"; `leading`: the file's
// first bytes, enough for the picture formats' signatures.
void libraryFileHeaders(QHttpEngine::Socket* socket, const QString& path, const QByteArray& leading);
void presetFileHeaders(QHttpEngine::Socket* socket, const QString& path);

// The type a library file is served with.
QByteArray libraryFileType(const QString& path, const QByteArray& leading);

} // namespace servedfiles
