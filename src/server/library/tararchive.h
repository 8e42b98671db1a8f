// Uncompressed POSIX tape archives (ustar) of a folder's contents: the preset file format.
// Members are named "./" and "./relative/path"; only folders and regular files are written.
#pragma once

#include <QString>

namespace tararchive {

// Writes the archive of everything below folder (the folder itself as "./").
bool pack(const QString& archive, const QString& folder, QString* error = nullptr);

// Bounds on the members an archive may hold; 0: none.
struct Limits
{
    int maxDepth = 0;     // path components of a member's name ("a/b/c" has 3)
    int maxNameBytes = 0; // bytes of a member's name
    int maxMembers = 0;   // folders and files
};

// Unpacks into folder (which must exist). Only folders and regular files are created. An
// archive holding a link, a special file, a member with an absolute name or a ".."
// component, or a member beyond limits is refused as a whole, as is one that cannot be read;
// nothing is ever written outside folder.
bool unpack(const QString& archive, const QString& folder, QString* error = nullptr,
            const Limits& limits = Limits());

} // namespace tararchive
