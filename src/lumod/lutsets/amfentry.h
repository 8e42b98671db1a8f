// The files of an AMF library entry as the ACES personality reads them: the name of its ".amf"
// file and the line of its "info" text that asks for the camera-log decoder; and the decoder's
// 1D table itself. No card and no device state.
#pragma once

#include "lutfiles.h"

#include <QString>

namespace lutsets {

// The name of a file in the folder whose name contains ".amf" (the last one listed when
// there are several); empty when there is none.
QString amfFileName(const QString& folder);

// True when the text file holds a line containing "Input ColorSpace ARRI LogC4"; false when
// it has none or does not open. Every line read is logged at debug level.
bool infoAsksForLogC4Decoder(const QString& infoPath);

// The camera-log decoder's path and its rendering, shared with the LUT personality.
using lutfiles::cameraLogDecoderPath;
using lutfiles::DecoderRead;
using lutfiles::renderDecoder;

} // namespace lutsets
