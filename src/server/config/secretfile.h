// Files that hold a secret: readable and writable by the owner only, replaced atomically.
#pragma once

#include <QByteArray>
#include <QString>

// Writes data to a new owner-only temporary file beside path, flushes it to disk and renames it
// over path. On failure the file at path is unchanged and false is returned.
bool writeSecretFile(const QString& path, const QByteArray& data);
