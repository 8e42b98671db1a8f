// Serves the files below a document root (a folder or a Qt resource path such as ":/www").
// It never lists folders, refuses ".." and other escapes from the root in any form, and
// answers only GET. The headers of an answer besides its length come from a rule that may be
// set; by default a file's type is that of its name's extension.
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

    // Sets the headers of an answer: `path` as asked for (below the root), `file` the file
    // found, `content` its bytes.
    using HeaderRule = std::function<void(Socket* socket, const QString& path, const QString& file,
                                          const QByteArray& content)>;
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
