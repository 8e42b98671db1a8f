// A QImage whose pixels live in an owned byte buffer, so a frame copied in from raw memory
// can be passed around as an image without a second copy.
#pragma once

#include <QImage>
#include <QObject>

#include "qt/buffer.h"

namespace orvu {

class MemBackedQImage : public QObject
{
    Q_OBJECT

public:
    explicit MemBackedQImage(QImage::Format format);
    MemBackedQImage(const MemBackedQImage& other);
    MemBackedQImage& operator=(const MemBackedQImage& other);

    // Copies height x bytesPerLine bytes and builds the image over them. Geometry that does not
    // describe a valid image of the format leaves the object cleared. The last two arguments
    // are accepted and not stored.
    void fillWithData(const unsigned char* data, int width, int height, int bytesPerLine, long, long);
    // Replaces the image by a scaled copy that owns its pixels; the buffer keeps the original.
    void scale(int width, int height, Qt::AspectRatioMode mode);
    void clear();
    bool isValid() const { return !mImage.isNull(); }

    QImage& image() { return mImage; }
    const QImage& image() const { return mImage; }
    qint64 timecode() const { return mTimecode; }
    qint64 timestamp() const { return mTimestamp; }

private:
    void copyFrom(const MemBackedQImage& other);

    Buffer mBuffer;
    QImage::Format mFormat;
    QImage mImage;
    qint64 mTimecode;
    qint64 mTimestamp;
};

}  // namespace orvu
