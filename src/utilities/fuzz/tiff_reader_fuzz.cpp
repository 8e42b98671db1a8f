// Fuzzes the TIFF reader. Seeds are small images written with libtiff in the
// layouts the reader takes (8 and 16 bits, RGB and RGBA, several strips).
#include "fuzz_file.h"
#include "imgfile_handler.h"
#include "orvu_fuzz_seeds.h"

#include <QTemporaryDir>

#include <tiffio.h>

#include <vector>

namespace {

struct Layout
{
    const char* name;
    uint16_t bits;
    uint16_t samples;
    uint32_t rowsPerStrip;
    uint16_t compression;
};

std::string tiffBytes(const Layout& l)
{
    constexpr uint32_t kWidth = 7, kHeight = 3;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("seed.tif"));
    TIFF* t = TIFFOpen(path.toUtf8().constData(), "w");
    if (!t)
        std::abort();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
    TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression);
    if (l.samples == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    std::vector<uint8_t> row(kWidth * l.samples * l.bits / 8);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = uint8_t(i * 31 + y * 7);
        if (TIFFWriteScanline(t, row.data(), y, 0) < 0)
            std::abort();
    }
    TIFFClose(t);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    return f.readAll().toStdString();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!std::getenv("ORVU_FUZZ_SEEDS"))
        return 0;
    const Layout layouts[] = {
        {"rgb16.tif", 16, 3, 1, COMPRESSION_NONE},
        {"rgb8.tif", 8, 3, 2, COMPRESSION_NONE},
        {"rgba8.tif", 8, 4, 3, COMPRESSION_NONE},
        {"rgb16_lzw.tif", 16, 3, 3, COMPRESSION_LZW},
    };
    orvufuzz::Seeds seeds;
    for (const Layout& l : layouts)
        seeds.emplace_back(l.name, tiffBytes(l));
    orvufuzz::writeSeedsAndExitIfAsked(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // libtiff reports every flaw of a hostile file; the reader's result is what counts.
    static const bool quiet = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)quiet;
    const QString path = fuzzfile::write(QStringLiteral("in.tif"), data, size);
    // Images beyond the 4096 x 2160 frame the handler reserves are legal and read, but a
    // compressed file of a few hundred bytes can declare hundreds of megabytes of pixels,
    // which under the sanitizers takes seconds per input; the run stays below that size.
    if (TIFF* t = TIFFOpen(path.toUtf8().constData(), "r")) {
        uint32_t w = 0, h = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        TIFFClose(t);
        if (uint64_t(w) * h > 4096u * 2160u)
            return 0;
    }
    // One handler for the run: its constructor reserves a whole 4K frame.
    static CIMGFileHandler h;
    if (h.readImageFile(path) && uint64_t(h.pixels.size()) != uint64_t(h.width) * h.height)
        std::abort();
    return 0;
}
