// CIMGFileHandler: TIFF images through libtiff.
//
// Strip offsets and sizes are checked against the file size before the image
// buffer is allocated, and a scanline that libtiff cannot read fails the read.
#include "imgfile_handler.h"

#include <QDebug>
#include <QFileInfo>

#include <tiffio.h>

#include <cstring>
#include <limits>
#include <memory>

namespace {

// Largest pixel count the pixel buffer can hold.
// Far above what deflate, LZW or PackBits reach on real pictures (deflate tops
// out near 1032:1).
constexpr uint64_t kMaxCompressionRatio = 4096;
constexpr uint64_t kMaxPixels = (std::numeric_limits<int>::max() - 64) / sizeof(RGBValues<unsigned short>);

struct TiffCloser
{
    void operator()(TIFF* t) const { TIFFClose(t); }
};

// True when every strip lies inside a file of fileSize bytes; sets stored to the
// sum of the strip byte counts.
bool stripsInsideFile(TIFF* tif, uint64_t fileSize, uint64_t& stored)
{
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) || !offsets || !counts)
        return false;
    stored = 0;
    const uint32_t strips = TIFFNumberOfStrips(tif);
    for (uint32_t i = 0; i < strips; ++i) {
        if (offsets[i] > fileSize || counts[i] > fileSize - offsets[i])
            return false;
        stored += counts[i];
    }
    return true;
}

} // namespace

bool CIMGFileHandler::readTiffFile(QString name)
{
    errorCode = ErrorNone;
    infoText.clear();
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(name.toUtf8().constData(), "r"));
    if (!tif) {
        errorCode = ErrorFileNotOpened;
        fileType = ImageFileTypeNone;
        return false;
    }
    fileName = name;

    uint32_t w = 0, h = 0;
    uint16_t bps = 0, spp = 0, compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    width = w;
    height = h;
    bitsPerSample = bps;
    samplesPerPixel = spp;

    auto fail = [this](ErrorCode code) {
        errorCode = code;
        fileType = ImageFileTypeNone;
        return false;
    };

    // Only interleaved RGB(A) scanlines of 8 or 16 bits convert to pixels.
    if (spp < 3 || (bps != 8 && bps != 16) || planar != PLANARCONFIG_CONTIG || TIFFIsTiled(tif.get()))
        return fail(ErrorLayoutNotSupported);

    const uint64_t pixelCount = static_cast<uint64_t>(w) * h;
    const uint64_t scanline = static_cast<uint64_t>(TIFFScanlineSize64(tif.get()));
    const uint64_t lineBytes = static_cast<uint64_t>(w) * spp * (bps / 8);
    const uint64_t fileSize = static_cast<uint64_t>(QFileInfo(name).size());
    uint64_t stored = 0;
    if (pixelCount == 0 || pixelCount > kMaxPixels || scanline < lineBytes ||
        scanline > std::numeric_limits<uint64_t>::max() / h)
        return fail(ErrorSize);
    const uint64_t total = scanline * h;
    // A compressed strip cannot expand without bound: a tiny file declaring a huge
    // picture is refused before gigabytes are allocated for it.
    if (total > static_cast<uint64_t>(std::numeric_limits<tmsize_t>::max()) ||
        !stripsInsideFile(tif.get(), fileSize, stored) ||
        (compression == COMPRESSION_NONE && stored < total) ||
        (compression != COMPRESSION_NONE && total / kMaxCompressionRatio > stored))
        return fail(ErrorSize);

    qDebug() << "Size" << pixelCount;
    pixels.resize(static_cast<int>(pixelCount));
    qDebug() << "Size" << pixelCount << "Scan" << scanline;

    auto* buffer = static_cast<unsigned char*>(_TIFFmalloc(static_cast<tmsize_t>(total)));
    if (!buffer)
        return fail(ErrorSize);
    bool readOk = true;
    for (uint32_t y = 0; y < h && readOk; ++y)
        readOk = TIFFReadScanline(tif.get(), buffer + y * scanline, y, 0) >= 0;

    qDebug() << "BPC" << bps;
    if (readOk && bps == 16)
        qDebug() << "Getting TIFF";
    if (readOk) {
        RGBValues<unsigned short>* out = pixels.data();
        for (uint32_t y = 0; y < h; ++y) {
            const unsigned char* line = buffer + y * scanline;
            if (bps == 16) {
                for (uint32_t x = 0; x < w; ++x) {
                    uint16_t s[3];
                    std::memcpy(s, line + static_cast<size_t>(x) * spp * 2, sizeof(s));
                    *out++ = {s[0], s[1], s[2]};
                }
            } else {
                for (uint32_t x = 0; x < w; ++x) {
                    const unsigned char* s = line + static_cast<size_t>(x) * spp;
                    *out++ = {static_cast<unsigned short>(s[0] << 8), static_cast<unsigned short>(s[1] << 8),
                              static_cast<unsigned short>(s[2] << 8)};
                }
            }
        }
    }
    _TIFFfree(buffer);
    tif.reset();
    if (!readOk)
        return fail(ErrorSize);

    writeInfo("TIFF");
    fileType = ImageFileTypeTiff;
    return true;
}
