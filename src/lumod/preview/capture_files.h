// The files a capture leaves in an image-library entry: the picture (16-bit TIFF, or 8-bit PNG
// or JPEG), "info" and "username"; the entry's folder, the checks on the requested name, the
// unique user name among the entries and the replacement of the entry's old files.
#pragma once

#include <QString>

#include <cstdint>

namespace lumodpreview {

enum class CaptureKind { Unsupported, Tiff, Png, Jpeg };

// The picture kind of a file name's last suffix ("tiff", "png", "jpg"; case-sensitive).
CaptureKind captureKindOf(const QString& fileName);
int bitsPerComponent(CaptureKind kind);

// The folder of image-library entry `entry` below the library root, ending in "/": the entry
// number in at least two digits ("library/im/03/").
QString imageEntryFolder(const QString& libDir, int entry);

// A requested name can name a file in the entry's folder: not empty, no separator, no "..",
// no control characters, and a base name before the suffix.
bool captureNameAcceptable(const QString& name);

// `name`, or name (2), name (3) ... so that no other entry's "username" holds the same text.
// The entry being written (`ownFolder`, its folder name) does not count: its files go.
QString uniqueUserName(const QString& libDir, const QString& name, const QString& ownFolder);

// "Width w\nHeight h\nBitsPerComponent b\nSamplesPerPixel 3\n".
QString infoText(uint32_t width, uint32_t height, int bitsPerComponent);

// A 16-bit RGB TIFF of a 48-bit frame (R, G, B 16-bit little-endian, rows packed), one strip a
// row, uncompressed; false (and a debug line) when the file cannot be opened or a row fails.
bool writeTiff16(const QString& path, const uint8_t* frame, uint32_t width, uint32_t height);

// After the picture was written as `partName` in `folder`: removes the folder's other plain
// files, renames the picture to `fileName`, writes "info" and "username". False when the rename
// fails (the picture is then removed).
bool replaceEntryFiles(const QString& folder, const QString& partName, const QString& fileName,
                       const QString& info, const QString& userName);

} // namespace lumodpreview
