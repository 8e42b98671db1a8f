/*
 * Reads and writes the FPGA manager's sysfs attributes as short texts. Each call opens the
 * attribute, transfers once and closes it, keeping no descriptor between calls; a failure returns
 * false with the failed step and the system's reason in `error`.
 */
#include "fpgamanagerfiles.h"

#include "system/orvuplatformroot.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lumodmonitors {

namespace {

// Reads errno, so it must run before another call can change it.
QString systemError(const char* what)
{
    return QString("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

FpgaManagerFiles::FpgaManagerFiles()
    : _folder(QString::fromStdString(orvu::platformPath("/sys/class/fpga_manager/fpga0")))
{
}

QString FpgaManagerFiles::path(const char* file) const
{
    return _folder + "/" + file;
}

bool FpgaManagerFiles::write(const char* file, const QString& text, QString& error) const
{
    const QByteArray data = (text + "\n").toUtf8();
    // Without O_CREAT a missing attribute is an error and no file is made in its place.
    const int fd = ::open(path(file).toLocal8Bit().constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        error = systemError("open");
        return false;
    }
    // A sysfs attribute takes its value in one write; a short write is a refusal.
    ssize_t written;
    do {
        // Repeated only when a signal interrupted it before anything was written.
        written = ::write(fd, data.constData(), static_cast<size_t>(data.size()));
    } while (written < 0 && errno == EINTR);
    if (written != data.size()) {
        error = written < 0 ? systemError("write") : QString("write: short write");
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        error = systemError("close");
        return false;
    }
    return true;
}

bool FpgaManagerFiles::read(const char* file, QString& text, QString& error) const
{
    const int fd = ::open(path(file).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = systemError("open");
        return false;
    }
    char buffer[4096];
    ssize_t got;
    do {
        got = ::read(fd, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    // Saved because close() may overwrite errno before the message is built.
    const int readErrno = errno;
    ::close(fd);
    if (got < 0) {
        errno = readErrno;
        error = systemError("read");
        return false;
    }
    const QByteArray data(buffer, static_cast<int>(got));
    // Text ends at the first zero byte, if there is one; trimming then drops the trailing newline.
    const int zero = data.indexOf('\0');
    text = QString::fromUtf8(zero < 0 ? data : data.left(zero)).trimmed();
    return true;
}

} // namespace lumodmonitors
