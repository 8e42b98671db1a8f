// The files of an AMF library entry as the ACES personality reads them: the entry's folder, its
// "binary" table, the name of its ".amf" file and the line of its "info" text that asks for
// the camera-log decoder. No card and no device state.
#pragma once

#include <QString>

namespace lutsets {

// libDir + "/library/amf/%1/", the entry padded with zeros to at least two digits.
QString amfEntryFolder(const QString& libDir, int entry);

// The name of a file in the folder whose name contains ".amf" (the last one listed when
// there are several); empty when there is none.
QString amfFileName(const QString& folder);

// True when the text file holds a line containing "Input ColorSpace ARRI LogC4"; false when
// it has none or does not open. Every line read is logged at debug level.
bool infoAsksForLogC4Decoder(const QString& infoPath);

} // namespace lutsets
