// LUT file reader and writer: reads one LUT file into double-precision 1D and 3D
// tables, resamples them and renders them into hardware-ready integer tables.
#ifndef ORVU_UTILITIES_LUT_HANDLER_H
#define ORVU_UTILITIES_LUT_HANDLER_H

#include "lut_containers.h"

#include <QString>
#include <QStringList>
#include <QVector>

class QFile;

// The input range a table covers, per component: the input values its first and its last
// entry stand for. Inputs outside it take the end entries, as OpenColorIO applies a domain.
struct LutDomain
{
    RGBValues<double> min{0.0, 0.0, 0.0};
    RGBValues<double> max{1.0, 1.0, 1.0};

    bool isUnit() const
    {
        return min.r == 0.0 && min.g == 0.0 && min.b == 0.0 && max.r == 1.0 && max.g == 1.0 && max.b == 1.0;
    }
    // Finite ends that differ in every component: a range a table can be read over.
    bool isValid() const
    {
        return isFinite(min) && isFinite(max) && min.r != max.r && min.g != max.g && min.b != max.b;
    }
};

// A curve that maps each input component before the 3D table reads it (a .3dl shaper line, or
// the 1D table of a .cube that also holds a 3D table, which OpenColorIO applies first): its
// entries are read linearly over its own domain. Empty when the table reads its inputs directly.
struct LutShaper
{
    QVector<RGBValues<double>> table;
    LutDomain domain;

    bool isEmpty() const { return table.isEmpty(); }
};

// Texts of the file types and of the error codes.
inline constexpr char StrLUTFileTypeResolveCube[] = "Cube File Type";
inline constexpr char StrLUTFileTypeIridasCube[] = "Cube File Type";
inline constexpr char StrFileType3dl[] = "3dl File Type";
inline constexpr char StrFileTypeLut[] = "Lut File Type";
inline constexpr char StrFileTypeTxt[] = "Txt File Type";
inline constexpr char StrFileTypeSpi1d[] = "Spi1D File Type";
inline constexpr char StrFileTypeCTF[] = "Color Transform Format File Type";
inline constexpr char StrFileTypeCLF[] = "Academy/ASC Common LUT Format File Type";
inline constexpr char StrLutFileTypeNone[] = "Not supported  File type";

inline constexpr char StrFileOK[] = "OK";
inline constexpr char StrFileNotOpened[] = "File not opened";
inline constexpr char StrFileErrorUnknownFileType[] = "Unknown or invalid file type";
inline constexpr char StrFileParserError[] = "File parser error";
inline constexpr char StrFileSizeError[] = "File size error";
inline constexpr char StrWrongVersion[] = "Wrong version";
inline constexpr char StrNotImplemented[] = "Not implemented";
inline constexpr char StrDivideByZerorError[] = "Divide by zero";

class CLUTHandler
{
public:
    enum LutFileType : int {
        LutFileTypeResolveCube = 0,
        LutFileTypeIridasCube = 1,
        LutFileType3dl = 2,
        LutFileTypeLut = 3,
        LutFileTypeTxt = 5,
        LutFileTypeSpi3d = 6,
        LutFileTypeSpi1d = 7,
        LutFileTypeCTF = 9,
        LutFileTypeCLF = 10,
        LutFileTypeNone = 11,
    };

    // Outcome codes kept in errorCode.
    enum ErrorCode : unsigned int {
        ErrorNone = 0,
        ErrorFileNotOpened = 1,
        ErrorUnknownFileType = 2,
        ErrorParser = 3,
        ErrorSize = 4,
        ErrorWrongVersion = 5,
        ErrorNotImplemented = 6,
        ErrorDivideByZero = 7,
    };

    // Largest 3D edge the handler works with (65 points).
    static constexpr int kMaxLut3DEdge = 65;

    CLUTHandler();

    // Reading, by the extension found anywhere in the name.
    bool readLUTFile(QString fileName);
    bool readLUTFileWithOCIO(QString fileName);
    bool readFileFormatCube(QString fileName);
    bool readFileFormat3dl(QString fileName);
    bool readFileFormatLut(QString fileName);
    bool readFileFormatTxt(QString fileName);
    bool readFileFormatSpi1d(QString fileName);
    bool readFileFormatSpi3d(QString fileName);

    // Writing: only .cube is implemented; writeLUTFile always writes .cube.
    bool writeLUTFile(QString fileName, CLUTHandler::LutFileType type);
    bool writeFileFormatCube(QString fileName);
    bool writeFileFormat3dl(QString fileName);
    bool writeFileFormatLut(QString fileName);
    bool writeFileFormatTxt(QString fileName);
    bool writeFileFormatSpi1d(QString fileName);
    bool writeFileFormatSpi3d(QString fileName);

    QString getFileTypeString();
    QString getFileErrorString();
    // The error text followed by what is wrong and where, when the reader said so
    // ("File parser error: line 1204: 'abc' is not a number").
    QString getFileErrorReport();
    void setFileTypeFromExtension(QString extension);
    QStringList get3DFilterList();
    QStringList get1DFilterList();
    bool singleChannel1DLUT();

    bool upload3DLutbyIndex(RGBValues<double> value, int index);
    bool upload1DLutbyIndex(RGBValues<double> value, int index);
    bool upload3DLut(RGBValues<unsigned short>* table, int size);
    bool upload1DLut(RGBValues<short>* table, int size);

    // Interpolation, resampling and rendering. Resampling reads the table through its input
    // mapping (the 3D table's shaper, then its domain), so a table with a shaper or a domain
    // other than 0..1 is resampled even at its own size; the result reads 0..1 directly.
    RGBValues<double> colorAtPoint(double r, double g, double b);
    bool resize3DLut(int n);
    bool render3DLut(RGBValues<unsigned short>* table, int n);
    bool resize1DLut(int n);
    bool render1DLut(RGBValues<short>* table, int n);

    QString fileName;
    QString infoText;
    QString typeText;
    QString errorText;
    LutFileType fileType = LutFileTypeNone;
    int lut3DSize = 0;
    int lut1DSize = 0;
    int components = 0;
    int version = 0;
    LutDomain lut1DDomain;
    LutDomain lut3DDomain;
    LutShaper lut3DShaper;
    QVector<RGBValues<double>> lut3D;
    QVector<RGBValues<double>> lut1D;
    unsigned int errorCode = 0;
    // What made the last read fail, and where; empty when the code says all there is.
    QString errorDetail;

private:
    void record(const QString& line);
    // Sets the outcome of a failed read; the first failure of a read is the one kept.
    void fail(ErrorCode code, const QString& detail);
    // No domain and no shaper: the tables read 0..1 directly.
    void resetInputMappings();
    bool lut3DReadsDirectly() const { return lut3DDomain.isUnit() && lut3DShaper.isEmpty(); }
    // Common start of a reader: stores the name, resets the sizes, the input mappings and the
    // header text, sets fileType and opens the file (errorCode 1 and type None when it
    // cannot be opened).
    bool startRead(const QString& name, QFile& file, LutFileType typeWhileReading);
    // Refuses a file that is not lines of text the readers take (see orvutext::textForm),
    // closing it; true when it is. Lines ended by carriage returns alone pass when taken.
    bool checkText(QFile& file, bool carriageReturnsTaken = false);
};

static_assert(sizeof(CLUTHandler::LutFileType) == 4, "file type is stored as 32 bits");

int GetLikelyLutBitDepth(int maxValue);
int get3DLutSizeFromLineCount(unsigned int count);
bool areSame(double a, double b);
double getInterpolatedValue(double a, double b, double t);

#endif
