// Serves the files below a document root (a folder or a Qt resource path such as ":/www").
// It never lists folders, refuses ".." and other escapes from the root in any form, and
// answers only GET. The headers of an answer besides its length come from a rule that may be
// set; by default a file's type is that of its name's extension. A file's bytes are sent in
// pieces as the client takes them (filesender.h).
#pragma once

#include "handler.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace QHttpEngine {

class FilesystemHandler : public Handler
{
    Q_OBJECT

public:
    explicit FilesystemHandler(QObject* parent = nullptr);
    FilesystemHandler(const QString& documentRoot, QObject* parent = nullptr);

    void setDocumentRoot(const QString& documentRoot);

    // The most of a file's first bytes a header rule is given.
    static constexpr qint64 kLeadingBytes = 64;
    // Sets the headers of an answer: `path` as asked for (below the root), `file` the file
    // found, `leading` its first bytes (kLeadingBytes, fewer for a shorter file).
    using HeaderRule = std::function<void(Socket* socket, const QString& path, const QString& file,
                                          const QByteArray& leading)>;
    void setHeaderRule(HeaderRule rule) { m_headerRule = std::move(rule); }
    // The type by the file name's extension.
    static QByteArray typeByExtension(const QString& file);
    QString documentRoot() const { return m_root; }

    // The absolute file the path names inside the root, or an empty text when the path is
    // unsafe or names no regular file there.
    QString resolve(const QString& path) const;

protected:
    void process(Socket* socket, const QString& path) override;

private:
    QString m_root;
    HeaderRule m_headerRule;
};

} // namespace QHttpEngine
