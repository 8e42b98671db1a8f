// Uncompressed POSIX tape archives (ustar) of a folder's contents: the preset file format.
// Members are named "./" and "./relative/path"; only folders and regular files are written.
#pragma once

#include <QString>

namespace tararchive {

// Writes the archive of everything below folder (the folder itself as "./").
bool pack(const QString& archive, const QString& folder, QString* error = nullptr);

// Unpacks into folder (which must exist). Only folders and regular files are created. An
// archive holding a link, a special file, or a member with an absolute name or a ".."
// component is refused as a whole, as is one that cannot be read; nothing is ever written
// outside folder.
bool unpack(const QString& archive, const QString& folder, QString* error = nullptr);

} // namespace tararchive
