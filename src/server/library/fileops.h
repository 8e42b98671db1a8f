// File work of the library, preset and upload code, done in-process (no command interpreter).
// Failures write one line naming the operation, the path and the cause to standard error.
#pragma once

#include <QByteArray>
#include <QString>

namespace fileops {

// Removes a file or a folder with everything in it; a missing path is no error.
bool removeTree(const QString& path);
// Copies one file; a folder destination keeps the file's name. Overwrites.
bool copyFile(const QString& source, const QString& destination);
// Copies the entries of a folder whose names do not begin with "." into destination (created
// when missing); sub-folders only when recursive. Symbolic links are never followed.
bool copyContents(const QString& sourceDir, const QString& destinationDir, bool recursive);
// Rename, falling back to copy and delete across file systems. A folder destination keeps the
// source's name.
bool move(const QString& source, const QString& destination);

// Puts the complete folder `staged` in place of `target` (a slot folder): the new folder is
// brought beside the target first, then exchanged with it in one rename, so readers see
// either the old or the new slot. The old content is removed afterwards.
bool installFolder(const QString& staged, const QString& target);

// Writes bytes to path through a temporary file in the same folder and a rename.
bool writeFileAtomic(const QString& path, const QByteArray& bytes);
// Copies a file onto destination through a temporary file beside it and a rename (a link
// at destination is replaced, not followed).
bool copyFileAtomic(const QString& source, const QString& destination);
// Writes bytes to path (created or emptied): true once they are all in the file and it is
// closed. On failure error, when given, is the system's reason ("No such file or directory").
bool writeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// Whole file as UTF-8 text; false when it cannot be opened.
bool readText(const QString& path, QString& text);

// SHA-256 of the file's bytes as 64 lower-case hex digits; empty when it cannot be read.
QString sha256Hex(const QString& path);

} // namespace fileops
