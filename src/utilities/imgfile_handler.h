// Still-image reader: TIFF (through libtiff) and DPX files into one buffer of
// 16-bit RGB pixels, row by row from the top.
#ifndef ORVU_UTILITIES_IMGFILE_HANDLER_H
#define ORVU_UTILITIES_IMGFILE_HANDLER_H

#include "lut_containers.h"

#include <QString>
#include <QVector>

#include <cstdint>

class CIMGFileHandler
{
public:
    enum ImageFileType : int { ImageFileTypeTiff = 0, ImageFileTypeDpx = 3, ImageFileTypeNone = 4 };
    enum ErrorCode : int {
        ErrorNone = 0,
        ErrorFileNotOpened = 1,
        ErrorNotDpx = 3,
        ErrorSize = 4,
        ErrorLayoutNotSupported = 6,
    };

    CIMGFileHandler();
    ~CIMGFileHandler();

    // Picks the reader by ".tif" or ".dpx" anywhere in the name, letter case ignored.
    bool readImageFile(QString fileName);
    bool readTiffFile(QString fileName);
    bool readDpxFile(QString fileName);

    QString fileName;
    QString infoText;
    int32_t fileType = ImageFileTypeNone;
    QVector<RGBValues<unsigned short>> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 0;
    uint16_t samplesPerPixel = 0;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
    int32_t errorCode = ErrorNone;

private:
    void writeInfo(const char* typeWord);
};

#endif
