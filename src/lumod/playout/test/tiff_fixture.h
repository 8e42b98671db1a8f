// Test pictures for the playout: 16-bit RGB TIFFs written with libtiff (little-endian,
// uncompressed, one row a strip), the way a user's library image may come.
#pragma once

#include <QString>

#include <tiffio.h>

#include <cstdint>
#include <vector>

// A w x h picture whose component c at (x, y) is `sample(x, y, c)`.
template <class Sample>
bool writeTiff(const QString& path, uint32_t w, uint32_t h, Sample sample)
{
    TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    std::vector<uint16_t> row(size_t(w) * 3);
    bool ok = true;
    for (uint32_t y = 0; y < h && ok; ++y) {
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                row[3 * x + c] = sample(x, y, c);
        ok = TIFFWriteScanline(t, row.data(), y, 0) == 1;
    }
    TIFFClose(t);
    return ok;
}
