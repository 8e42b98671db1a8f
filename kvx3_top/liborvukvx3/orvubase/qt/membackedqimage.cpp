/*
 * Wraps raw frame bytes in a QImage that points straight into the object's own buffer. Since such
 * an image does not own its pixels, it is dropped before the buffer is resized or replaced, and
 * rebuilt afterwards. Scaling breaks that link, and copying has to tell the two states apart.
 */
#include "qt/membackedqimage.h"

#include <climits>
#include <cstdint>

namespace orvu {

MemBackedQImage::MemBackedQImage(QImage::Format format)
    : QObject(nullptr), mFormat(format), mTimecode(0), mTimestamp(0)
{
}

MemBackedQImage::MemBackedQImage(const MemBackedQImage& other)
    : QObject(nullptr), mFormat(other.mFormat), mTimecode(0), mTimestamp(0)
{
    copyFrom(other);
}

MemBackedQImage& MemBackedQImage::operator=(const MemBackedQImage& other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

void MemBackedQImage::copyFrom(const MemBackedQImage& other)
{
    mImage = QImage();
    mFormat = other.mFormat;
    mBuffer = other.mBuffer;
    mTimecode = other.mTimecode;
    mTimestamp = other.mTimestamp;
    if (other.mImage.isNull())
        return;
    // Equal pointers mean the other image is a view of its buffer, so the copy needs a view of its
    // own buffer instead.
    if (other.mImage.constBits() == other.mBuffer.data()) {
        mImage = QImage(mBuffer.data(), other.mImage.width(), other.mImage.height(),
                        other.mImage.bytesPerLine(), mFormat);
    } else {
        // A scaled image owns its pixels and does not describe the buffer: share it as it is.
        mImage = other.mImage;
    }
}

void MemBackedQImage::fillWithData(const unsigned char* data, int width, int height, int bytesPerLine, long, long)
{
    mImage = QImage();
    const int depth = QImage::toPixelFormat(mFormat).bitsPerPixel();
    // Bits are rounded up to whole bytes: 10 pixels at 1 bit need 2 bytes. The 64-bit arithmetic
    // keeps large sizes from overflowing before the INT_MAX check.
    const int64_t minBytesPerLine = (int64_t(width) * depth + 7) / 8;
    const int64_t size = int64_t(height) * int64_t(bytesPerLine);
    const bool geometryOk = width > 0 && height > 0 && bytesPerLine > 0 && depth > 0 &&
                            bytesPerLine >= minBytesPerLine && size <= INT_MAX;
    if (!geometryOk) {
        mBuffer.setSize(0);
        return;
    }
    mBuffer.setSize(static_cast<unsigned long>(size));
    mBuffer.setData(data, static_cast<unsigned long>(size));
    mImage = QImage(mBuffer.data(), width, height, bytesPerLine, mFormat);
}

void MemBackedQImage::scale(int width, int height, Qt::AspectRatioMode mode)
{
    if (mImage.isNull())
        return;
    // A second call scales the already scaled image, not the original in the buffer.
    QImage scaled = mImage.scaled(QSize(width, height), mode, Qt::FastTransformation);
    if (scaled.constBits() == mBuffer.data())
        scaled = scaled.copy();  // same size: make sure the image owns its pixels
    mImage = scaled;
}

void MemBackedQImage::clear()
{
    mImage = QImage();
    mBuffer.setSize(0);
}

}  // namespace orvu
