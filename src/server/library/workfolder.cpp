#include "workfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A descriptor of the folder itself, on which its lock is taken; -1 when it cannot be opened.
int openFolder(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool processGone(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

WorkFolder::WorkFolder(const QString& parent, const QString& purpose)
    : m_dir(QDir(parent).filePath(
          QStringLiteral("portad-%1-%2-XXXXXX").arg(QCoreApplication::applicationPid()).arg(purpose)))
{
    if (!m_dir.isValid())
        return;
    // Until the lock is taken, a sweep judges the folder by the process id in its name.
    const int fd = openFolder(m_dir.path());
    if (fd >= 0 && ::flock(fd, LOCK_EX) == 0)
        m_lock = fd;
    else if (fd >= 0)
        ::close(fd);
}

WorkFolder::~WorkFolder()
{
    m_dir.remove();
    if (m_lock >= 0)
        ::close(m_lock);
}

void WorkFolder::removeLeftOvers(const QString& parent)
{
    const QDir root(parent);
    const QStringList names =
        root.entryList({QStringLiteral("portad-*-*-*")}, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : names) {
        bool ok = false;
        const qint64 pid = name.section(QLatin1Char('-'), 1, 1).toLongLong(&ok);
        if (!ok || pid <= 0 || pid == QCoreApplication::applicationPid())
            continue;
        const QString path = root.filePath(name);
        const int fd = openFolder(path);
        if (fd < 0) {
            // A spool file (or what went meanwhile).
            if (processGone(pid))
                QFile::remove(path);
            continue;
        }
        // Held while the folder is removed, so that no one takes it meanwhile.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && processGone(pid))
            QDir(path).removeRecursively();
        ::close(fd);
    }
}
