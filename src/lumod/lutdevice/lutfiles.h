// Table files the LUT family reads: a hardware-ready table of an exact size, and the fixed
// camera-log decoder rendered as a 12-bit 1D table. No card and no device state.
#pragma once

#include "lut_containers.h"

#include <QString>

namespace lutfiles {

// Reads a file of exactly `bytes` bytes into dest. dest is written only on Read.
enum class TableRead { Read, NotOpened, WrongSize };
TableRead readExactTable(const QString& path, void* dest, qint64 bytes);

// extraDir + "/extra/5000/WVO-to-LogC4_v1_1D_1024.cube".
QString cameraLogDecoderPath(const QString& extraDir);

// Reads a 1D LUT file and renders it, resampled to 4096 entries, as a 12-bit table; `table`
// is written only when Rendered.
enum class DecoderRead { Unreadable, No1DTable, Rendered };
DecoderRead renderDecoder(const QString& path, Tavo1DLUTContainer& table);

} // namespace lutfiles
