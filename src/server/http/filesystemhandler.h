// Serves the files below a document root (a folder or a Qt resource path such as ":/www").
// It never lists folders, refuses ".." and other escapes from the root in any form, and
// answers only GET.
#pragma once

#include "handler.h"

#include <QString>

namespace QHttpEngine {

class FilesystemHandler : public Handler
{
    Q_OBJECT

public:
    explicit FilesystemHandler(QObject* parent = nullptr);
    FilesystemHandler(const QString& documentRoot, QObject* parent = nullptr);

    void setDocumentRoot(const QString& documentRoot);
    QString documentRoot() const { return m_root; }

    // The absolute file the path names inside the root, or an empty text when the path is
    // unsafe or names no regular file there.
    QString resolve(const QString& path) const;

protected:
    void process(Socket* socket, const QString& path) override;

private:
    QString m_root;
};

} // namespace QHttpEngine
