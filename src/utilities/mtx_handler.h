// Matrix file reader: a 3x3 colour matrix with input and output offsets, from the
// product's own format (.orvumtx) or the SPI 3x4 text format (.spimtx).
#ifndef ORVU_UTILITIES_MTX_HANDLER_H
#define ORVU_UTILITIES_MTX_HANDLER_H

#include <QString>

class QFile;

class CMtxHandler
{
public:
    enum MtxFileType : int {
        MtxFileTypeOrvuMtx = 0,
        MtxFileTypeSpiMtx = 1,
        MtxFileTypeNone = 2,
    };

    CMtxHandler();

    // Offsets 0, identity coefficients.
    void identity();

    bool readMTXFile(QString fileName);
    bool readFileFormatOrvuMtx(QString fileName);
    bool readFileFormatSPIMtx(QString fileName);

    // Writing matrix files is not implemented.
    bool writeMTXFile(QString fileName, CMtxHandler::MtxFileType type);
    bool writeFileFormatOrvuMtx(QString fileName);
    bool writeFileFormatSPIMtx(QString fileName);

    double preOffset[3];   // red, green, blue, subtracted before the matrix
    double postOffset[3];  // red, green, blue, added after the matrix
    QString name;
    QString description;
    MtxFileType fileType = MtxFileTypeNone;
    double coefficients[9]; // rows red, green, blue output; columns red, green, blue input
    int errorCode = 0;
    // What made the last read fail, and where ("line 2: 'abc' is not a number").
    QString errorDetail;

    // The 12-bit codes that one unit of a file's offsets stands for: a .orvumtx file gives
    // codes, a .spimtx file fractions of full scale (its values / 65535, as OpenColorIO reads
    // them).
    static double offsetCodeScale(MtxFileType type) { return type == MtxFileTypeSpiMtx ? 4095.0 : 1.0; }

private:
    // Common start of a reader: resets type and code and opens the file.
    bool startRead(const QString& fileName, QFile& file, bool carriageReturnsTaken = false);
};

#endif
