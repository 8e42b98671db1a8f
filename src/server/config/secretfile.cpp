/*
 * Replaces secret files by way of a temporary file and keeps random keys in them as hexadecimal
 * text. loadOrCreateSecretKey tries the stored text first and falls back to randomBytes and
 * writeSecretFile. Because the data is flushed before the rename, a reader finds either the old
 * file or the complete new one.
 */
#include "secretfile.h"

#include "fullwrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QVector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool writeSecretFile(const QString& path, const QByteArray& data)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".tmp";
    ::unlink(temporary.constData());
    // O_EXCL: never write into a file (or through a link) someone else prepared.
    const int fd = ::open(temporary.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // The umask can take bits away from the mode given to open, so the mode is set again on the
    // descriptor.
    bool ok = ::fchmod(fd, 0600) == 0;
    ok = ok && orvu::writeFully(fd, data.constData(), size_t(data.size())) && ::fsync(fd) == 0;
    // close comes first in the expression so that it runs after an earlier failure too; its own
    // error also prevents the rename.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(temporary.constData());
        return false;
    }
    // Flushing the folder makes the rename itself durable. Its result is not part of the answer,
    // since the new file is already in place.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

QByteArray randomBytes(int count)
{
    // Rounds up to whole 32-bit words: 5 bytes take 2 words, and the first 5 of their 8 bytes are
    // copied out.
    QVector<quint32> words((count + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.constData()), count);
}

QByteArray loadOrCreateSecretKey(const QString& path, int bytes, bool& saved)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // A key takes 2 * bytes digits; reading up to twice that leaves room for surrounding white
        // space, such as a final newline.
        const QByteArray text = file.read(4 * bytes).trimmed();
        const QByteArray key = QByteArray::fromHex(text);
        // fromHex skips characters that are not hexadecimal digits, so encoding the key again is
        // what rejects stray characters and upper-case digits.
        if (key.size() == bytes && key.toHex() == text) {
            saved = true;
            return key;
        }
    }
    const QByteArray key = randomBytes(bytes);
    saved = writeSecretFile(path, key.toHex());
    return key;
}
