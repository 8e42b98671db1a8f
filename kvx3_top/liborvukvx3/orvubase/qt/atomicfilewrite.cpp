/*
 * Writes the new content beside the target, flushes it and renames it into place, then flushes the
 * folder so that the rename itself reaches the disk.
 */
#include "qt/atomicfilewrite.h"

#include "fullwrite.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvu {

namespace {

void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& data)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".tmp";
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());

    // O_TRUNC clears a leftover temporary file, and O_NOFOLLOW makes the open fail if that name is
    // a symbolic link.
    const int fd = ::open(temporary.constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return false;
    // Keep the permissions of the file being replaced.
    struct stat existing;
    if (::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);

    // The flush must come before the rename, or the new name could point to content not yet on
    // disk.
    bool ok = writeFully(fd, data.constData(), size_t(data.size())) && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed write.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(temporary.constData());
        return false;
    }
    syncFolder(folder);
    return true;
}

} // namespace orvu
