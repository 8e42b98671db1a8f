/*
 * Turns 48-bit frames into the small 8-bit pictures of the preview, draws message pictures and
 * encodes both as JPEG. One decimation factor, chosen from the height alone, sets the picture size
 * and the pixel step. Callers own the pixel blocks and must make them large enough, as no function
 * here checks a size.
 */
#include "preview_picture.h"

#include "pattern.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPainter>

namespace lumodpreview {

bool rasterInBounds(uint32_t width, uint32_t height)
{
    return width >= kMinRasterWidth && width <= kMaxRasterWidth && height >= kMinRasterHeight &&
           height <= kMaxRasterHeight;
}

int delayTicksFor(int delayMs)
{
    if (delayMs <= 0)
        return 0;
    // Rounds up: 250 ms gives 349 / 100 = 3 ticks. The wider type keeps the addition from
    // overflowing near the largest int.
    return static_cast<int>((static_cast<long long>(delayMs) + 99) / 100);
}

namespace {

uint32_t decimationOf(uint32_t height)
{
    if (height >= 2160)
        return 4;
    if (height >= 1080)
        return 2;
    return 1;
}

} // namespace

QSize previewSize(uint32_t width, uint32_t height)
{
    // Uses the same factor as decimate, so both report one size: 3840 x 2160 gives 960 x 540.
    const uint32_t d = decimationOf(height);
    return QSize(static_cast<int>(width / d), static_cast<int>(height / d));
}

QSize decimate(const uint8_t* frame, uint32_t width, uint32_t height, uint8_t* rgb)
{
    const uint32_t d = decimationOf(height);
    const uint32_t w = width / d;
    const uint32_t h = height / d;
    for (uint32_t y = 0; y < h; ++y) {
        // Steps d source rows for each output row; columns or rows left over by the division are
        // dropped.
        const uint8_t* row = frame + size_t(y) * d * width * 6;
        uint8_t* out = rgb + size_t(y) * w * 3;
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + size_t(x) * d * 6;
            // The odd offsets are the high bytes of the little-endian R, G and B.
            out[0] = p[1];
            out[1] = p[3];
            out[2] = p[5];
            out += 3;
        }
    }
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

void highBytes(const uint8_t* frame, uint32_t width, uint32_t height, uint8_t* rgb)
{
    const size_t components = size_t(width) * height * 3;
    for (size_t i = 0; i < components; ++i)
        rgb[i] = frame[2 * i + 1];
}

QImage messagePicture(uint8_t* rgb, uint32_t width, uint32_t height, const QString& text)
{
    VideoPattern::generatePattern(VideoPattern::PatternBlack, VideoPattern::FormatRGB8,
                                  VideoPattern::ColorimetryBT2020, VideoPattern::RangeFull, rgb,
                                  width, height, width * 3);
    // The image only points at `rgb`, so that block must outlive it and stay unchanged while it is
    // in use.
    QImage image(rgb, static_cast<int>(width), static_cast<int>(height),
                 static_cast<int>(width * 3), QImage::Format_RGB888);
    if (!text.isEmpty()) {
        QPainter painter(&image);
        painter.setPen(QColor(128, 128, 128));
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(30);
        painter.setFont(font);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawText(image.rect(), Qt::AlignCenter, text);
    }
    return image;
}

QByteArray encodeJpeg(const QImage& picture, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", quality);
    return bytes;
}

QByteArray JpegMemo::encode(const QImage& picture, int quality)
{
    // The quality is compared first, which spares the pixel comparison when it differs. A null
    // picture never matches.
    if (quality == lastQuality && !picture.isNull() && picture == last)
        return lastBytes;
    lastBytes = encodeJpeg(picture, quality);
    last = picture.copy();
    lastQuality = quality;
    return lastBytes;
}

} // namespace lumodpreview
