// The frame-store picture without a card: which source a library entry selects, where a still
// image lands in the output raster (fit rectangle and border), the bilinear resampling and
// the placing of the resampled image in a bordered frame.
#pragma once

#include "lut_containers.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace playout {

// One frame-store pixel: red, green, blue as unsigned 16-bit words (48-bit RGB).
using RGB16BitUIntBufferValues = RGBValues<unsigned short>;
using Frame48 = std::vector<RGB16BitUIntBufferValues>;

constexpr uint32_t kBytesPerPixel = 6;

// What a frame-store library entry plays.
struct EntrySource {
    enum Kind { None, LibraryImage, Pattern, BuiltInImage };
    Kind kind = None;
    int pattern = 0;  // VideoPattern::ePattern value, for Pattern
    int builtIn = 0;  // 0-4, for BuiltInImage
};
// The library comes first: 1..libraryCount is a library image even inside 1000..1008.
EntrySource sourceOfEntry(int entry, int libraryCount);

// The built-in test image's file name (no folder): the UHD file from 3840 pixels on.
QString builtInImageName(int builtIn, uint32_t rasterWidth);

// The library image's path: libDir + "/library/im/NN/" + the entry's file name. Empty when
// the file name is empty or could leave the entry's folder (a separator or "..").
QString libraryImagePath(const QString& libDir, int entry, const QString& fileName);

// Where an image of iw x ih lands in a raster of ow x oh.
struct FitRect {
    int32_t left = 0;
    int32_t top = 0;
    uint32_t width = 0;   // size of the resampled image
    uint32_t height = 0;
};
// Scaled to fit when the image reaches the raster in either direction or `scale` is asked;
// else kept at its own size and centred.
FitRect fitImage(uint32_t iw, uint32_t ih, uint32_t ow, uint32_t oh, bool scale);

// Bilinear resampling in single-precision float of an iw x ih image to nw x nh; neighbours
// past the last column or row repeat it. Empty for an empty image or size.
Frame48 resampleBilinear(const RGB16BitUIntBufferValues* image, uint32_t iw, uint32_t ih,
                         uint32_t nw, uint32_t nh);

// The border level of the frame-store RGB range: 4096 for "SMPTE Full", else 0.
uint16_t borderValue(bool smpteFull);

// A frame of ow x oh with `image` (rect.width x rect.height) at the rectangle and the
// border everywhere else. The rectangle is clipped to the raster.
Frame48 placeInRaster(const Frame48& image, const FitRect& rect, uint32_t ow, uint32_t oh,
                      uint16_t border);

// The whole road of a still image into the raster: unchanged when it already has the
// raster's size, else fitted, resampled and placed.
Frame48 fitToRaster(const RGB16BitUIntBufferValues* image, uint32_t iw, uint32_t ih,
                    uint32_t ow, uint32_t oh, bool scale, uint16_t border);

} // namespace playout
