/*
 * Tells versions of a table file apart and loads such files without touching a card. A raw table
 * is taken only when its size is exact, while the decoder goes through the cube reader, is
 * resampled to 4096 entries and rendered. An identity kept from a read can be compared with a
 * later look at the path to see whether the file was replaced.
 */
#include "lutfiles.h"

#include "lut_handler.h"

#include <QFile>

#include <sys/stat.h>

#include <cstring>

namespace lutfiles {

namespace {

FileIdentity identityOf(const struct stat& st)
{
    FileIdentity id;
    id.valid = true;
    id.size = static_cast<std::int64_t>(st.st_size);
    id.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    return id;
}

} // namespace

FileIdentity fileIdentity(const QString& path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return identityOf(st);
}

TableRead readExactTable(const QString& path, void* dest, qint64 bytes, FileIdentity* identity)
{
    if (identity)
        *identity = {};
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return TableRead::NotOpened;
    struct stat st;
    // Taken from the open handle, not the path, so that a file renamed over this one meanwhile
    // cannot lend its identity to the old contents.
    if (identity && ::fstat(file.handle(), &st) == 0)
        *identity = identityOf(st);
    if (file.size() != bytes)
        return TableRead::WrongSize;
    QByteArray content = file.read(bytes);
    // A short read counts as NotOpened and leaves dest untouched.
    if (content.size() != bytes)
        return TableRead::NotOpened;
    memcpy(dest, content.constData(), static_cast<size_t>(bytes));
    return TableRead::Read;
}

QString cameraLogDecoderPath(const QString& extraDir)
{
    return extraDir + QStringLiteral("/extra/5000/WVO-to-LogC4_v1_1D_1024.cube");
}

DecoderRead renderDecoder(const QString& path, Tavo1DLUTContainer& table)
{
    CLUTHandler reader;
    if (!reader.readLUTFile(path))
        return DecoderRead::Unreadable;
    if (reader.lut1DSize <= 0)
        return DecoderRead::No1DTable;
    if (!reader.resize1DLut(kLut1DHardwareEntries) || !reader.render1DLut(table.lut, kLut1DHardwareEntries))
        return DecoderRead::Unreadable;
    return DecoderRead::Rendered;
}

} // namespace lutfiles
