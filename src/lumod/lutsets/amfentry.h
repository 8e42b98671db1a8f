// The files of an AMF library entry as the ACES personality reads them: the name of its ".amf"
// file and the line of its "info" text that asks for the camera-log decoder; and the decoder's
// 1D table itself. No card and no device state.
#pragma once

#include "lut_containers.h"

#include <QString>

namespace lutsets {

// The name of a file in the folder whose name contains ".amf" (the last one listed when
// there are several); empty when there is none.
QString amfFileName(const QString& folder);

// True when the text file holds a line containing "Input ColorSpace ARRI LogC4"; false when
// it has none or does not open. Every line read is logged at debug level.
bool infoAsksForLogC4Decoder(const QString& infoPath);

// extraDir + "/extra/5000/WVO-to-LogC4_v1_1D_1024.cube".
QString cameraLogDecoderPath(const QString& extraDir);

// Reads a 1D LUT file and renders it, resampled to 4096 entries, as a 12-bit table; `table`
// is written only when Rendered.
enum class DecoderRead { Unreadable, No1DTable, Rendered };
DecoderRead renderDecoder(const QString& path, Tavo1DLUTContainer& table);

} // namespace lutsets
