// The eight libraries as one table (type code, REST library name, list key, slot count, size of
// the table a slot holds beside its file), slot folder names, and the check that a name taken
// from a request is one plain file name.
#pragma once

#include "lut_containers.h"

#include <QString>

namespace library {

struct LibraryType
{
    const char* code;     // folder name below the library (or preset) folder
    const char* restName; // OAILibrary text
    const char* listKey;  // key of the entry list in the configuration store
    int slotCount;
    // The table lumod applies, stored in the slot as "binary"; 0 for the kinds that hold none.
    qint64 tableBytes = 0;
};

inline constexpr LibraryType kLibraryTypes[] = {
    {"1d", "1D LUT", "1dLutLibrary", 16, sizeof(Tavo1DLUTContainer)},
    {"3d", "3D LUT", "3dLutLibrary", 16, sizeof(Tavo3DLUTContainer)},
    {"mx", "Matrix", "matrixLibrary", 16},
    {"im", "Image", "imageLibrary", 16},
    {"ol", "Overlay", "overlayLibrary", 16},
    {"amf", "AMF", "amfLibrary", 16, sizeof(Tavo3DLUTContainer)},
    {"sp", "systemPreset", "systemPresetLibrary", 10},
    {"op", "veliaPreset", "veliaPresetLibrary", 10},
};

// The row of a type code or of a REST library name; null when unknown.
const LibraryType* typeByCode(const QString& code);
const LibraryType* typeByRestName(const QString& restName);

// Entry number as a slot folder name: at least two digits ("05", "16", "123").
QString slotName(int entry);

// The text after the last "/" (and "\", which Windows clients send).
QString lastPathComponent(const QString& name);

// True for a name that can stand as one file in a slot folder: not empty, no separator, no
// NUL, not "." or "..", not hidden (leading "."), not one of the reserved names "binary",
// "info" and "username", at most 255 bytes in UTF-8.
bool isPlainEntryName(const QString& name);

} // namespace library
