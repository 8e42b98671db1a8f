#include "fpgaloadmark.h"

#include "kvx3syscallport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lumodmonitors {

namespace {

// The descriptor of a mark found abandoned, held locked until it is cleared.
int gAbandonedFd = -1;

// Lets go of a mark found abandoned and not cleared (its resume failed): this process's own
// lock on it would otherwise keep it from being found or made again.
void dropAbandoned()
{
    if (gAbandonedFd >= 0)
        ::close(gAbandonedFd);
    gAbandonedFd = -1;
}

QString readAll(int fd)
{
    QByteArray text;
    char buffer[256];
    ::lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<int>(n));
    return QString::fromUtf8(text).trimmed();
}

} // namespace

QString FpgaLoadMark::cardKey(uint32_t index)
{
    const QString node = QString::fromStdString(KVX3DeviceNodePath(index));
    // Every simulation has the same device nodes: there the card is the board of that index
    // in the simulation folder the device library opens (ORVU_KVX3_SIM).
    const QString simulation = QString::fromLocal8Bit(qgetenv("ORVU_KVX3_SIM"));
    if (simulation.isEmpty())
        return node;
    const QFileInfo folder(simulation);
    const QString canonical = folder.canonicalFilePath();
    return (canonical.isEmpty() ? folder.absoluteFilePath() : canonical) + "/"
           + QFileInfo(node).fileName();
}

QString FpgaLoadMark::path(uint32_t index)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return QString();
    // Named after the card, so that processes on other cards (other boards of other runs
    // beside this one) never take this card's mark for theirs.
    const QString key = cardKey(index);
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(folder).filePath(QString("lumod-fpga-load-%1-%2")
                                     .arg(QFileInfo(key).fileName(), QString::fromLatin1(hash.left(16))));
}

FpgaLoadMark::FpgaLoadMark(uint32_t index, const QString& image) : _path(path(index))
{
    dropAbandoned();
    if (!_path.isEmpty())
        _fd = ::open(_path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (_fd < 0 || ::flock(_fd, LOCK_EX) != 0) {
        qWarning().noquote() << "design load not marked:" << _path << std::strerror(errno);
        if (_fd >= 0)
            ::close(_fd);
        _fd = -1;
        return;
    }
    const QByteArray text = QString("%1 %2\n").arg(QCoreApplication::applicationPid()).arg(image).toUtf8();
    if (::ftruncate(_fd, 0) != 0 || ::write(_fd, text.constData(), text.size()) != text.size())
        qWarning().noquote() << "design load mark not written:" << _path << std::strerror(errno);
}

FpgaLoadMark::~FpgaLoadMark()
{
    // A kept mark's descriptor stays open: its lock goes with the process.
    if (_fd < 0 || _kept)
        return;
    // Emptied first: a process that opened the mark before it went reads no load in it.
    if (::ftruncate(_fd, 0) != 0)
        qWarning().noquote() << "design load mark not emptied:" << _path << std::strerror(errno);
    ::unlink(_path.toLocal8Bit().constData());
    ::close(_fd);
}

FpgaLoadMark::Found FpgaLoadMark::find(uint32_t index)
{
    Found found;
    dropAbandoned();
    const QString file = path(index);
    if (file.isEmpty())
        return found;
    const int fd = ::open(file.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return found;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const QStringList words = readAll(fd).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    found.pid = words.value(0).toLongLong();
    found.image = words.value(1);
    // An empty mark is one whose load ended while this process opened it.
    if (locked && words.isEmpty()) {
        ::close(fd);
        return found;
    }
    if (!locked) {
        found.left = Left::InProgress;
        ::close(fd);
        return found;
    }
    found.left = Left::Abandoned;
    gAbandonedFd = fd;
    return found;
}

void FpgaLoadMark::clearAbandoned(uint32_t index)
{
    if (gAbandonedFd < 0)
        return;
    ::unlink(path(index).toLocal8Bit().constData());
    dropAbandoned();
}

} // namespace lumodmonitors
