/*
 * Removes, copies, moves, installs, writes and reads files and folders for the rest of the server.
 * The functions share no state; they build on each other, with installFolder resting on move, and
 * move on a plain rename that falls back to copyContents or copyFile and then removeTree. The
 * internal rename helpers report nothing themselves but leave the cause in errno, so a caller has
 * to read it before making another system call. The atomic writers prepare a temporary file and
 * put it in place by commit, while copyFile and writeFile empty the destination first and can
 * leave it incomplete on failure.
 */
#include "fileops.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fileops {

namespace {

void report(const char* operation, const QString& path, const QString& cause)
{
    std::fprintf(stderr, "%s '%s': %s\n", operation, path.toUtf8().constData(),
                 cause.toUtf8().constData());
}

// Gives the full path to write to: "/a/x.cube" sent to the folder "/b" becomes "/b/x.cube". isDir
// follows links, so the second test is what keeps a link to a folder from counting as a folder.
QString destinationFor(const QString& source, const QString& destination)
{
    const QFileInfo target(destination);
    if (target.isDir() && !target.isSymLink())
        return QDir(destination).filePath(QFileInfo(source).fileName());
    return destination;
}

// renameat2 with RENAME_EXCHANGE: swaps two existing paths atomically.
bool exchange(const QString& a, const QString& b)
{
#ifdef SYS_renameat2
    const QByteArray pa = QFile::encodeName(a);
    const QByteArray pb = QFile::encodeName(b);
    // Defined here so that the build does not depend on the C library's headers having the flag.
    constexpr unsigned kRenameExchange = 2;
    return ::syscall(SYS_renameat2, AT_FDCWD, pa.constData(), AT_FDCWD, pb.constData(),
                     kRenameExchange)
        == 0;
#else
    Q_UNUSED(a)
    Q_UNUSED(b)
    errno = ENOSYS;
    // Looks to installFolder like a kernel that refuses the exchange, so it goes on with two
    // renames.
    return false;
#endif
}

// Replaces an existing file at the new name, but a folder only when that is empty. Failure leaves
// errno set, which move needs to recognise a change of file system.
bool renamePath(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

bool removeTree(const QString& path)
{
    const QFileInfo info(path);
    // exists follows links and is false for a dangling one; the link test makes sure that such a
    // link is still removed.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A link to a folder skips this branch and is deleted as a file below, so the folder it points
    // to keeps its contents.
    if (info.isDir() && !info.isSymLink()) {
        if (!QDir(path).removeRecursively()) {
            report("remove", path, QStringLiteral("folder not removed"));
            return false;
        }
        return true;
    }
    if (!QFile::remove(path)) {
        report("remove", path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

bool copyFile(const QString& source, const QString& destination)
{
    const QString target = destinationFor(source, destination);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        report("copy", source, in.errorString());
        return false;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        report("copy", target, out.errorString());
        return false;
    }
    // Copying in pieces of 1 MiB bounds the memory used: a file of 2.5 MiB takes three reads.
    constexpr qint64 kChunk = 1 << 20;
    QByteArray buffer;
    while (!in.atEnd()) {
        buffer = in.read(kChunk);
        // An empty read alone is not a failure; only together with a device error does it end the
        // copy.
        if (buffer.isEmpty() && in.error() != QFileDevice::NoError) {
            report("copy", source, in.errorString());
            return false;
        }
        if (out.write(buffer) != buffer.size()) {
            report("copy", target, out.errorString());
            return false;
        }
    }
    return true;
}

bool copyContents(const QString& sourceDir, const QString& destinationDir, bool recursive)
{
    const QDir source(sourceDir);
    if (!source.exists()) {
        report("copy", sourceDir, QStringLiteral("no such folder"));
        return false;
    }
    if (!QDir().mkpath(destinationDir)) {
        report("copy", destinationDir, QStringLiteral("folder not created"));
        return false;
    }
    bool ok = true;
    // System also lists sockets, pipes and the like; they are neither folder nor regular file, so
    // the loop passes over them.
    const QFileInfoList entries =
        source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(QLatin1Char('.')) || entry.isSymLink())
            continue;
        const QString target = QDir(destinationDir).filePath(entry.fileName());
        if (entry.isDir()) {
            // The call stands before "&& ok" on purpose: the other way round, one failed entry
            // would stop the later ones from being copied. As it is, the rest is still copied and
            // the result is false.
            if (recursive)
                ok = copyContents(entry.filePath(), target, true) && ok;
        } else if (entry.isFile()) {
            ok = copyFile(entry.filePath(), target) && ok;
        }
    }
    return ok;
}

bool move(const QString& source, const QString& destination)
{
    const QString target = destinationFor(source, destination);
    if (renamePath(source, target))
        return true;
    // EXDEV means the two paths lie on different file systems, the one case where copying can
    // help. Other causes end the move with the source untouched.
    if (errno != EXDEV) {
        report("move", source, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const QFileInfo info(source);
    bool ok;
    if (info.isDir()) {
        // copyContents merges into a folder that exists, so files of the old target would stay
        // among the new ones.
        removeTree(target);
        ok = copyContents(source, target, true);
    } else {
        ok = copyFile(source, target);
    }
    if (!ok) {
        // Takes away the half-made copy; the source has not been touched at this point.
        removeTree(target);
        return false;
    }
    // The source goes last, after the copy reported success. False here means that the source
    // could not be removed although the target is in place.
    return removeTree(source);
}

bool installFolder(const QString& staged, const QString& target)
{
    const QFileInfo targetInfo(target);
    const QString parent = targetInfo.absolutePath();
    if (!QDir().mkpath(parent)) {
        report("install", parent, QStringLiteral("folder not created"));
        return false;
    }
    // Hidden names are passed over by the library scans and never served.
    const QString incoming = QDir(parent).filePath(
        QStringLiteral(".incoming-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
    // Any slow copy between file systems happens here, under the hidden name, while the target
    // stays as it is. From then on both folders share a parent, so the steps left are renames. The
    // unique name also keeps move from putting the folder inside an existing one.
    if (!move(staged, incoming))
        return false;
    if (!QFileInfo::exists(target)) {
        if (renamePath(incoming, target))
            return true;
        report("install", target, QString::fromLocal8Bit(std::strerror(errno)));
        removeTree(incoming);
        return false;
    }
    // After the exchange the incoming name holds the old slot, so this removal deletes the old
    // content, not the new.
    if (exchange(incoming, target))
        return removeTree(incoming);
    // Kernels without the exchange flag: two renames, the slot missing only in between.
    const QString old = incoming + QStringLiteral("-old");
    // Moved aside rather than deleted, so that it can be put back if the next rename fails. Its
    // name still begins with a dot, which keeps it hidden.
    if (!renamePath(target, old)) {
        report("install", target, QString::fromLocal8Bit(std::strerror(errno)));
        removeTree(incoming);
        return false;
    }
    if (!renamePath(incoming, target)) {
        report("install", target, QString::fromLocal8Bit(std::strerror(errno)));
        renamePath(old, target);
        removeTree(incoming);
        return false;
    }
    // The new slot is already in place; false only tells that the old folder could not be removed.
    return removeTree(old);
}

bool writeFileAtomic(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        report("write", path, file.errorString());
        return false;
    }
    // The target changes only at commit. On an earlier return the QSaveFile is destroyed
    // uncommitted and discards its temporary file, so the previous content stays.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        report("write", path, file.errorString());
        return false;
    }
    return true;
}

bool copyFileAtomic(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        report("copy", source, in.errorString());
        return false;
    }
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly)) {
        report("copy", destination, out.errorString());
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            report("copy", destination, out.errorString());
            out.cancelWriting();
            return false;
        }
    }
    // Until this succeeds, readers of the destination see the old file.
    if (!out.commit()) {
        report("copy", destination, out.errorString());
        return false;
    }
    return true;
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    // Unbuffered, and closed here: a write cut short by a full disk goes on until the system
    // says why, and a failed close is seen.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = fd >= 0;
    // write may take fewer bytes than offered: if 6 of 10 are taken, the next round offers the
    // remaining 4. A call interrupted by a signal (EINTR) is repeated. Empty input skips the loop
    // and leaves an empty file.
    for (qint64 done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            ok = false;
    }
    // Saved at once, because close may overwrite errno.
    int cause = errno;
    // A close error counts only when all writes succeeded; otherwise the first cause is the one
    // reported.
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    if (!ok) {
        const QString text = QString::fromLocal8Bit(std::strerror(cause));
        report("write", path, text);
        if (error)
            *error = text;
    }
    return ok;
}

// Leaves text unchanged and reports nothing when opening fails, so the caller decides whether a
// missing file matters.
bool readText(const QString& path, QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromUtf8(file.readAll());
    return true;
}

QString sha256Hex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the device to its end piece by piece, so a large file is not held in memory. An empty
    // file still gives 64 digits; only a failure gives an empty string.
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace fileops
