// Files that hold a secret: readable and writable by the owner only, replaced atomically.
#pragma once

#include <QByteArray>
#include <QString>

// Writes data to a new owner-only temporary file beside path, flushes it to disk and renames it
// over path. On failure the file at path is unchanged and false is returned.
bool writeSecretFile(const QString& path, const QByteArray& data);

// `count` bytes from the system's cryptographically secure source.
QByteArray randomBytes(int count);

// The key of `bytes` bytes that the file at path holds as lower-case hexadecimal text; when it
// is missing or holds no such key, a new random key, written to it as such a secret file.
// `saved` is false when that write failed: the key then holds for this run only.
QByteArray loadOrCreateSecretKey(const QString& path, int bytes, bool& saved);
