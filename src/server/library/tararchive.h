// Uncompressed POSIX tape archives (ustar) of a folder's contents: the preset file format.
// Members are named "./" and "./relative/path"; only folders and regular files are written.
// A name that does not fit the ustar fields is written in a pax extended header ahead of its
// member; the reader takes those and GNU long-name records.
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
// component, or a member beyond limits is refused as a whole, as is one that cannot be read,
// one that ends before its two end blocks, one with anything but zeros after them, and one
// with a member that would overwrite the archive itself; nothing is ever written outside
// folder. The reason names the member, never a path below folder.
bool unpack(const QString& archive, const QString& folder, QString* error = nullptr,
            const Limits& limits = Limits());

} // namespace tararchive
