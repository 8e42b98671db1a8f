// The parts of the live preview that need no card: the raster bounds the worker accepts, the
// hold-back ticks of a delay, the decimated 8-bit picture of a 48-bit frame and the message
// pictures shown instead of video.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace lumodpreview {

// The largest raster the worker's host blocks hold, and the smallest it shows.
constexpr uint32_t kMaxRasterWidth = 4096;
constexpr uint32_t kMaxRasterHeight = 2160;
constexpr uint32_t kMinRasterWidth = 720;
constexpr uint32_t kMinRasterHeight = 480;
// The host blocks of that raster: 48-bit RGB, 32-bit ARGB and 8-bit RGB.
constexpr size_t kFrameBlockBytes = size_t(kMaxRasterWidth) * kMaxRasterHeight * 6;
constexpr size_t kOverlayBlockBytes = size_t(kMaxRasterWidth) * kMaxRasterHeight * 4;
constexpr size_t kRgbBlockBytes = size_t(kMaxRasterWidth) * kMaxRasterHeight * 3;

bool rasterInBounds(uint32_t width, uint32_t height);

// Ticks of 100 ms that a delay of `delayMs` asks for (a part tick counts whole; none for 0 or
// less).
int delayTicksFor(int delayMs);

// The preview picture of a width x height raster: a quarter from 2160 lines on, a half from
// 1080, else the raster itself.
QSize previewSize(uint32_t width, uint32_t height);

// Decimates a 48-bit RGB frame (R, G, B little-endian 16-bit, rows packed) into 8-bit RGB rows
// of 3 x width bytes in `rgb`: nearest pixel, the high byte of each component. Returns the
// picture size.
QSize decimate(const uint8_t* frame, uint32_t width, uint32_t height, uint8_t* rgb);

// The high bytes of a whole 48-bit frame as 8-bit RGB (captures into PNG and JPEG).
void highBytes(const uint8_t* frame, uint32_t width, uint32_t height, uint8_t* rgb);

// A black width x height 8-bit RGB picture over `rgb` (no copy) with `text` in grey, centred,
// in the system's fixed-pitch font at 30 pixels.
QImage messagePicture(uint8_t* rgb, uint32_t width, uint32_t height, const QString& text);

// JPEG bytes of a picture at a quality.
QByteArray encodeJpeg(const QImage& picture, int quality);

// encodeJpeg that keeps its last picture and result: a steady picture, sent on every tick, is
// compared rather than encoded again (the writer gives the same bytes for the same picture).
class JpegMemo
{
public:
    QByteArray encode(const QImage& picture, int quality);

private:
    QImage last; // a copy: the picture given usually lives in a reused work area
    int lastQuality = -1;
    QByteArray lastBytes;
};

} // namespace lumodpreview
