// Table files the LUT family reads: a hardware-ready table of an exact size, and the fixed
// camera-log decoder rendered as a 12-bit 1D table. No card and no device state.
#pragma once

#include "lut_containers.h"

#include <QString>

#include <cstdint>

namespace lutfiles {

// What tells one version of a file from the next: portad installs an entry's files anew
// (a new inode), and size and modification time catch a rewrite in place. Not `valid` when
// the file could not be looked at.
struct FileIdentity {
    bool valid = false;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity& o) const
    {
        return valid == o.valid && size == o.size && mtimeNs == o.mtimeNs && device == o.device
            && inode == o.inode;
    }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};
FileIdentity fileIdentity(const QString& path);

// Reads a file of exactly `bytes` bytes into dest. dest is written only on Read. `identity`,
// when given, gets the identity of the file opened (of what was read), invalid when none was.
enum class TableRead { Read, NotOpened, WrongSize };
TableRead readExactTable(const QString& path, void* dest, qint64 bytes, FileIdentity* identity = nullptr);

// extraDir + "/extra/5000/WVO-to-LogC4_v1_1D_1024.cube".
QString cameraLogDecoderPath(const QString& extraDir);

// Reads a 1D LUT file and renders it, resampled to 4096 entries, as a 12-bit table; `table`
// is written only when Rendered.
enum class DecoderRead { Unreadable, No1DTable, Rendered };
DecoderRead renderDecoder(const QString& path, Tavo1DLUTContainer& table);

} // namespace lutfiles
