// CIMGFileHandler: reader choice and the description text.
#include "imgfile_handler.h"

namespace {
constexpr int kReservedPixels = 4096 * 2160;
}

CIMGFileHandler::CIMGFileHandler() : fileName(QLatin1String("")), infoText(QLatin1String(""))
{
    // Images up to 8,847,360 pixels fit without a new allocation; larger ones make the buffer
    // grow.
    pixels.reserve(kReservedPixels);
}

CIMGFileHandler::~CIMGFileHandler() = default;

// ".tif" is tested first, so "a.tif.dpx" goes to the TIFF reader. A name with neither returns
// false and leaves errorCode and the earlier image's fields unchanged.
bool CIMGFileHandler::readImageFile(QString name)
{
    if (name.contains(QLatin1String(".tif"), Qt::CaseInsensitive))
        return readTiffFile(name);
    if (name.contains(QLatin1String(".dpx"), Qt::CaseInsensitive))
        return readDpxFile(name);
    return false;
}

void CIMGFileHandler::writeInfo(const char* typeWord)
{
    infoText = QStringLiteral("FileType %1\nWidth %2\nHeight %3\nBit Depth %4\nSamples Per Pixel %5\n")
                   .arg(QLatin1String(typeWord))
                   .arg(width)
                   .arg(height)
                   .arg(bitsPerSample)
                   .arg(samplesPerPixel);
}
