// The AMF library's upload check: reads an uploaded ACES Metadata File, writes the slot's
// hardware-ready "binary" table and its "info" text, and removes from the slot every file the
// AMF does not need.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace amf {

// Size of the AMF table: 33 x 33 x 33 points of three unsigned 16-bit values.
constexpr int kLatticeEdge = 33;
constexpr int kLatticePoints = kLatticeEdge * kLatticeEdge * kLatticeEdge;

// Checks the AMF at path (stored in its slot folder) and completes the slot; false with a
// reason for the user when the file cannot be used.
bool checkUpload(const QString& path, QString& reason);

// The AMF path itself, then one absolute path per file that it names ("aces:file"), found by
// file name in the AMF's folder tree; an empty text for a name that is not found.
QStringList parseAMFFile(const QString& path);

// One output component of the display-view transform as stored in the table.
std::uint16_t tableValue(double component);

} // namespace amf
