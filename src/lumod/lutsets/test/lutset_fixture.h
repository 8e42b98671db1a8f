// Test-time LUT-set files, written by make_lutset_fixture.py in the delivered formats.
#pragma once

#include <QString>
#include <QStringList>

namespace lutsettest {

// A ".bin16b3d" table of the script's pattern at path; bytes < 0 keeps the table's own size.
bool writeTable(const QString& path, const QString& pattern, int bytes = -1);
// "iosetup.json" with "key=value" members, or the script's --raw / --nul-tail arguments.
bool writeIoSetup(const QString& path, const QStringList& arguments);
// The 1024-entry 1D ".cube" of the camera-log decoder.
bool writeDecoder(const QString& path);
// A folder (and its parents).
bool makeFolder(const QString& path);

} // namespace lutsettest
