// The Linux FPGA manager's files ("flags", "firmware", "state" of
// "/sys/class/fpga_manager/fpga0" under the platform root), written and read directly: every
// open, write and close is checked, so a refused write is a failure, never a silent success.
#pragma once

#include <QString>

namespace lumodmonitors {

class FpgaManagerFiles
{
public:
    // The manager of the platform root in force (ORVU_PLATFORM_ROOT, else "/").
    FpgaManagerFiles();

    QString path(const char* file) const;
    // Writes `text` followed by a new line, as one write; false with `error` set on failure.
    bool write(const char* file, const QString& text, QString& error) const;
    // The file's text up to the first zero byte, trimmed of white space.
    bool read(const char* file, QString& text, QString& error) const;

private:
    QString _folder;
};

} // namespace lumodmonitors
