// CLUTHandler: reader choice, type and error texts, small helpers.
#include "lut_handler.h"
#include "text_scanner.h"

#include <QDebug>
#include <QFile>

#include <cmath>

namespace {

// Ties a name fragment to the member function that reads that format; readLUTFile calls it through
// the pointer on its own object.
struct ReaderRow
{
    const char* text;
    bool (CLUTHandler::*read)(QString);
};

// Searched in this order anywhere in the name: the order decides, not the position.
constexpr ReaderRow kReaders[] = {
    {".cube", &CLUTHandler::readFileFormatCube},
    {".3dl", &CLUTHandler::readFileFormat3dl},
    {".lut", &CLUTHandler::readFileFormatLut},
    {".txt", &CLUTHandler::readFileFormatTxt},
    {".spi1d", &CLUTHandler::readFileFormatSpi1d},
    {".spi3d", &CLUTHandler::readFileFormatSpi3d},
};

struct TypeRow
{
    CLUTHandler::LutFileType type;
    const char* extension; // without the dot; null when no extension maps to it
    const char* text;      // null: reported as not supported
};

// Since the .cube and .txt rows differ here, an extension of "cube" resolves to
// LutFileTypeResolveCube, and setFileTypeFromExtension can give neither the Iridas nor the Txt
// type.
constexpr TypeRow kTypes[] = {
    {CLUTHandler::LutFileTypeResolveCube, "cube", StrLUTFileTypeResolveCube},
    {CLUTHandler::LutFileTypeIridasCube, nullptr, StrLUTFileTypeIridasCube},
    {CLUTHandler::LutFileType3dl, "3dl", StrFileType3dl},
    {CLUTHandler::LutFileTypeLut, "lut", StrFileTypeLut},
    {CLUTHandler::LutFileTypeTxt, nullptr, StrFileTypeTxt},
    {CLUTHandler::LutFileTypeSpi3d, "spi3d", nullptr},
    {CLUTHandler::LutFileTypeSpi1d, "spi1d", StrFileTypeSpi1d},
    {CLUTHandler::LutFileTypeCTF, "ctf", StrFileTypeCTF},
    {CLUTHandler::LutFileTypeCLF, "clf", StrFileTypeCLF},
};

// Indexed directly by errorCode, so the order must follow the ErrorCode values 0 to 7; a new code
// needs its text at the same position.
constexpr const char* kErrorTexts[] = {
    StrFileOK,          StrFileNotOpened, StrFileErrorUnknownFileType, StrFileParserError,
    StrFileSizeError,   StrWrongVersion,  StrNotImplemented,           StrDivideByZerorError,
};

const QStringList lut3DFilterlist = {".cube", ".3dl", ".txt", ".lut", ".spi3d"};
const QStringList lut1DFilterlist = {".cube", ".txt", ".lut", ".spi1d"};

} // namespace

CLUTHandler::CLUTHandler() : fileName(QLatin1String(""))
{
    // Reserves 65 * 65 * 65 = 274,625 entries without changing the size, so the tables still count
    // as empty and the upload methods refuse every index until a table is resized.
    lut3D.reserve(kMaxLut3DEdge * kMaxLut3DEdge * kMaxLut3DEdge);
    lut1D.reserve(kLut1DHardwareEntries);
}

namespace {

// The header text kept from a file (comments and keyword lines, for its "info"): a file of
// nothing but comments costs no more than this.
constexpr int kMaxInfoChars = 64 * 1024;

} // namespace

void CLUTHandler::record(const QString& line)
{
    // A line that does not fit is dropped whole, and >= leaves room for the newline: with 65,530
    // characters kept, a line of 5 still fits and one of 6 does not. A shorter line may still be
    // added afterwards.
    if (infoText.size() + line.size() >= kMaxInfoChars)
        return;
    infoText += line;
    infoText += QLatin1Char('\n');
}

void CLUTHandler::resetInputMappings()
{
    lut1DDomain = LutDomain();
    lut3DDomain = LutDomain();
    lut3DShaper = LutShaper();
}

void CLUTHandler::fail(ErrorCode code, const QString& detail)
{
    // Relies on startRead having cleared errorCode; otherwise the outcome of an earlier read would
    // block the new one.
    if (errorCode != ErrorNone)
        return;
    errorCode = code;
    errorDetail = detail;
}

bool CLUTHandler::startRead(const QString& name, QFile& file, LutFileType typeWhileReading)
{
    // State is reset before the file is opened, so a failed open leaves both sizes at 0 and no old
    // mapping. The error must be cleared before checkText, which reports through fail(). The
    // entries of lut3D and lut1D are not cleared here.
    fileType = typeWhileReading;
    errorCode = ErrorNone;
    errorDetail.clear();
    fileName = name;
    lut3DSize = 0;
    lut1DSize = 0;
    resetInputMappings();
    infoText.clear();
    file.setFileName(name);
    if (!file.open(QIODevice::ReadOnly)) {
        errorCode = ErrorFileNotOpened;
        fileType = LutFileTypeNone;
        return false;
    }
    if (checkText(file))
        return true;
    fileType = LutFileTypeNone;
    return false;
}

bool CLUTHandler::checkText(QFile& file, bool carriageReturnsTaken)
{
    const orvutext::TextForm form = orvutext::textForm(file);
    if (form == orvutext::TextForm::Lines || (carriageReturnsTaken && form == orvutext::TextForm::CarriageReturns))
        return true;
    file.close();
    fail(ErrorParser, orvutext::textFormProblem(form));
    return false;
}

bool CLUTHandler::readLUTFile(QString name)
{
    qInfo() << " Not Using OpenColorIO";
    // The first row found wins, so both "scan.lut.3dl" and "scan.3dl.lut" go to the .3dl reader.
    for (const ReaderRow& row : kReaders) {
        if (name.contains(QLatin1String(row.text), Qt::CaseInsensitive))
            return (this->*row.read)(name);
    }
    // Set directly rather than through fail(), because startRead has not run and errorCode may
    // still hold an earlier failure that fail() would keep.
    errorCode = ErrorUnknownFileType;
    errorDetail = QStringLiteral("the name has none of the extensions");
    for (const ReaderRow& row : kReaders)
        errorDetail += QLatin1Char(' ') + QLatin1String(row.text);
    return false;
}

bool CLUTHandler::writeLUTFile(QString name, CLUTHandler::LutFileType)
{
    return writeFileFormatCube(name);
}

bool CLUTHandler::writeFileFormat3dl(QString) { errorCode = ErrorNotImplemented; return false; }
bool CLUTHandler::writeFileFormatLut(QString) { errorCode = ErrorNotImplemented; return false; }
bool CLUTHandler::writeFileFormatTxt(QString) { errorCode = ErrorNotImplemented; return false; }
bool CLUTHandler::writeFileFormatSpi1d(QString) { errorCode = ErrorNotImplemented; return false; }
bool CLUTHandler::writeFileFormatSpi3d(QString) { errorCode = ErrorNotImplemented; return false; }

QString CLUTHandler::getFileTypeString()
{
    for (const TypeRow& row : kTypes) {
        if (row.type == fileType && row.text)
            return QLatin1String(row.text);
    }
    return QLatin1String(StrLutFileTypeNone);
}

QString CLUTHandler::getFileErrorString()
{
    constexpr unsigned int count = sizeof(kErrorTexts) / sizeof(kErrorTexts[0]);
    return QLatin1String(errorCode < count ? kErrorTexts[errorCode] : "Unknown Error");
}

QString CLUTHandler::getFileErrorReport()
{
    const QString text = getFileErrorString();
    return errorCode == ErrorNone || errorDetail.isEmpty() ? text : text + QStringLiteral(": ") + errorDetail;
}

// Needs the whole extension without its dot, in either case: "CUBE" matches, while ".cube" and
// "txt" leave LutFileTypeNone.
void CLUTHandler::setFileTypeFromExtension(QString extension)
{
    const QString lowered = extension.toLower();
    fileType = LutFileTypeNone;
    for (const TypeRow& row : kTypes) {
        if (row.extension && lowered == QLatin1String(row.extension)) {
            fileType = row.type;
            return;
        }
    }
}

QStringList CLUTHandler::get3DFilterList() { return lut3DFilterlist; }
QStringList CLUTHandler::get1DFilterList() { return lut1DFilterlist; }

// Compares r with g and g with b in each entry of the container, not up to lut1DSize. An empty
// table gives true, and a NaN gives false.
bool CLUTHandler::singleChannel1DLUT()
{
    for (const RGBValues<double>& e : qAsConst(lut1D)) {
        if (!areSame(e.r, e.g) || !areSame(e.g, e.b))
            return false;
    }
    return true;
}

bool CLUTHandler::upload3DLutbyIndex(RGBValues<double> value, int index)
{
    // Widened before multiplying, as an edge of 1291 would already overflow a 32-bit int. The
    // index must lie within both the declared cube and the container: an edge of 33 allows 0 to
    // 35,936.
    const long long entries = static_cast<long long>(lut3DSize) * lut3DSize * lut3DSize;
    if (index < 0 || index >= entries || index >= lut3D.size())
        return false;
    lut3D[index] = value;
    return true;
}

bool CLUTHandler::upload1DLutbyIndex(RGBValues<double> value, int index)
{
    if (index < 0 || index >= lut1DSize || index >= lut1D.size())
        return false;
    lut1D[index] = value;
    return true;
}

bool CLUTHandler::upload3DLut(RGBValues<unsigned short>*, int) { return false; }
bool CLUTHandler::upload1DLut(RGBValues<short>*, int) { return false; }

// Picks the first depth whose doubled range exceeds the value, which tolerates overshoot: 511
// gives 8, 512 gives 10 and 4095 gives 12. 14 bits is reported as 16, so 16383 gives 16. A
// negative maximum gives -1.
int GetLikelyLutBitDepth(int maxValue)
{
    if (maxValue < 0)
        return -1;
    for (int bits : {8, 10, 12, 14, 16}) {
        if (static_cast<long long>(maxValue) < 2LL * (1LL << bits))
            return bits == 14 ? 16 : bits;
    }
    return 16;
}

// Only exact cubes of the listed edges match: 35,937 lines give 33, and any other count gives 0.
int get3DLutSizeFromLineCount(unsigned int count)
{
    for (int edge : {16, 17, 32, 33, 64, 65}) {
        if (count == static_cast<unsigned int>(edge * edge * edge))
            return edge;
    }
    return 0;
}

// The tolerance is absolute and equals the spacing of doubles from 1 to 2, so with the strict
// comparison values of 1 or more must be equal. NaN never matches, not even itself.
bool areSame(double a, double b)
{
    return std::fabs(a - b) < 2.220446049250313e-16;
}

// t is not clamped, so values outside 0..1 extrapolate; 0.2 and 0.6 at t = 0.25 give 0.3.
double getInterpolatedValue(double a, double b, double t)
{
    return a + (b - a) * t;
}
