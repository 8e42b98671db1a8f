// Replacing a file's content so that a crash or power cut leaves either the old or the new
// content, never a mixture or a truncated file.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvu {

// Writes data to a temporary file in the same folder, flushes it to disk and renames it over
// path. On failure the file at path is unchanged and false is returned.
bool writeFileAtomically(const QString& path, const QByteArray& data);

} // namespace orvu
