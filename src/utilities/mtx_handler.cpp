#include "mtx_handler.h"
#include "lut_containers.h"
#include "text_scanner.h"

#include <QFile>
#include <QLocale>

#include <cmath>
#include <vector>

using orvutext::Fields;
using orvutext::LineReader;
using orvutext::startsWith;

namespace {

enum MtxError { ErrorNone = 0, ErrorFileNotOpened = 1, ErrorParser = 3, ErrorSize = 4 };

struct MtxReaderRow
{
    const char* text;
    bool (CMtxHandler::*read)(QString);
};

constexpr MtxReaderRow kMtxReaders[] = {
    {".orvumtx", &CMtxHandler::readFileFormatOrvuMtx},
    {".spimtx", &CMtxHandler::readFileFormatSPIMtx},
};

// The first count values of a line that must hold at least (or, exactly, just) that many
// numbers; false, with the reason, when it does not.
bool readValues(std::string_view line, double* out, int count, bool exactly, QString& why)
{
    const Fields parts(line);
    if (parts.count() < count || (exactly && parts.count() != count)) {
        why = QStringLiteral("%1 numbers expected, found %2 fields").arg(count).arg(parts.count());
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (!orvutext::readFiniteReal(parts[i], out[i], why))
            return false;
    }
    return true;
}

// A file's value in the fewest digits that read back as it: its digits as written, in the form
// of the C library (1e300 shows as 1e+300).
QString asWritten(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// An offset in 12-bit codes the converter cannot hold, in as few significant digits (6 at least)
// as tell it from the codes it holds and from the bounds the refusal names: a refusal never shows
// a number within its bounds, nor a bound it is not.
QString refusedCodes(double codes)
{
    QString text;
    for (int digits = 6; digits <= 17; ++digits) {
        text = QString::number(codes, 'g', digits);
        const double shown = text.toDouble();
        if (!offsetFitsConverter(shown) && (shown == codes || std::fabs(shown) != 4096.0))
            break;
    }
    return text;
}

// Why a value cannot go to the matrix stage's converter as it is, or an empty text: a file is
// refused for what the live matrix path refuses. Offsets are told in the file's own unit and in
// 12-bit codes.
QString beyondConverter(double v, bool offset, double codeScale)
{
    if (!offset)
        return coefficientFitsConverter(v) ? QString()
                                           : QStringLiteral("the coefficient %1 is beyond what the converter holds "
                                                            "(-128 up to, not including, 128)")
                                                 .arg(asWritten(v));
    if (offsetFitsConverter(v * codeScale))
        return QString();
    return QStringLiteral("the offset %1 (%2 12-bit codes) is beyond what the converter holds (-4096 up to, not "
                          "including, 4096 codes)")
        .arg(asWritten(v), codeScale == 1.0 ? asWritten(v) : refusedCodes(v * codeScale));
}

// The first of count values beyond the converter, at its line.
QString firstBeyondConverter(const double* values, int count, bool offsets, double codeScale, int line)
{
    for (int i = 0; i < count; ++i) {
        const QString why = beyondConverter(values[i], offsets, codeScale);
        if (!why.isEmpty())
            return orvutext::atLine(line, why);
    }
    return QString();
}

} // namespace

bool CMtxHandler::startRead(const QString& fileName, QFile& file, bool carriageReturnsTaken)
{
    fileType = MtxFileTypeNone;
    errorCode = ErrorNone;
    errorDetail.clear();
    file.setFileName(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        errorCode = ErrorFileNotOpened;
        return false;
    }
    const orvutext::TextForm form = orvutext::textForm(file);
    if (form == orvutext::TextForm::Lines || (carriageReturnsTaken && form == orvutext::TextForm::CarriageReturns))
        return true;
    errorDetail = orvutext::textFormProblem(form);
    errorCode = ErrorParser;
    file.close();
    return false;
}

CMtxHandler::CMtxHandler()
{
    identity();
}

void CMtxHandler::identity()
{
    for (int i = 0; i < 3; ++i) {
        preOffset[i] = 0.0;
        postOffset[i] = 0.0;
    }
    for (int i = 0; i < 9; ++i)
        coefficients[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

bool CMtxHandler::readMTXFile(QString fileName)
{
    identity();
    for (const MtxReaderRow& row : kMtxReaders) {
        if (fileName.contains(QLatin1String(row.text), Qt::CaseInsensitive))
            return (this->*row.read)(fileName);
    }
    errorDetail = QStringLiteral("the name has neither of the extensions .orvumtx .spimtx");
    return false;
}

bool CMtxHandler::readFileFormatOrvuMtx(QString fileName)
{
    QFile file;
    if (!startRead(fileName, file))
        return false;
    LineReader in(file);
    // A missing value line counts as an empty line.
    auto nextLine = [&in]() {
        std::string_view next;
        return in.next(next) ? next : std::string_view();
    };
    // A file without a single offset or matrix block is no matrix file (random bytes, another
    // format under this name): it is refused rather than taken as the identity.
    int blocks = 0;
    std::string_view line;
    QString why;
    while (why.isEmpty() && in.next(line)) {
        if (startsWith(line, "#"))
            continue;
        if (startsWith(line, "PRE_OFFSET") || startsWith(line, "POST_OFFSET")) {
            ++blocks;
            double* offsets = startsWith(line, "PRE_OFFSET") ? preOffset : postOffset;
            const double scale = offsetCodeScale(MtxFileTypeOrvuMtx);
            if (!readValues(nextLine(), offsets, 3, true, why))
                why = orvutext::atLine(in.lineNumber(), QStringLiteral("the offsets: ") + why);
            else
                why = firstBeyondConverter(offsets, 3, true, scale, in.lineNumber());
        } else if (startsWith(line, "3X3_SIZE ")) {
            ++blocks;
            const Fields size(line);
            int n = 0;
            if (size.count() != 2 || !orvutext::parseInt(size[1], n) || n != 3) {
                why = orvutext::atLine(in.lineNumber(), QStringLiteral("3X3_SIZE takes the size 3"));
                continue;
            }
            for (int row = 0; row < 3 && why.isEmpty(); ++row) {
                if (!readValues(nextLine(), coefficients + row * 3, 3, false, why))
                    why = orvutext::atLine(in.lineNumber(), QStringLiteral("matrix row %1: ").arg(row + 1) + why);
                else
                    why = firstBeyondConverter(coefficients + row * 3, 3, false, 1.0, in.lineNumber());
            }
        }
    }
    if (why.isEmpty() && in.failed())
        why = QStringLiteral("the file could not be read to its end");
    if (why.isEmpty() && blocks == 0)
        why = QStringLiteral("no PRE_OFFSET, POST_OFFSET or 3X3_SIZE block");
    if (!why.isEmpty()) {
        errorCode = ErrorParser;
        errorDetail = why;
    }
    file.close();
    if (errorCode != ErrorNone)
        return false;
    fileType = MtxFileTypeOrvuMtx;
    return true;
}

bool CMtxHandler::readFileFormatSPIMtx(QString fileName)
{
    // Carriage returns alone make one line here, whose twelve numbers they separate as blanks
    // do (OpenColorIO reads such a file as well).
    QFile file;
    if (!startRead(fileName, file, true))
        return false;
    LineReader in(file);
    std::vector<double> values;
    std::vector<int> valueLines; // the line of each value
    bool allNumbers = true;
    QString notNumber; // the first piece that is not a number, and its line
    int lines = 0;
    std::string_view line;
    while (errorCode == ErrorNone && in.next(line)) {
        ++lines;
        orvutext::forEachField(line, [&](std::string_view piece) {
            double v = 0.0;
            QString why;
            const bool number = orvutext::readFiniteReal(piece, v, why);
            if (!number && allNumbers)
                notNumber = orvutext::atLine(lines, why);
            allNumbers = number && allNumbers;
            if (values.size() < 4096) {
                values.push_back(v);
                valueLines.push_back(lines);
            }
        });
        if (values.size() >= 4096 || lines >= 4) {
            errorCode = ErrorSize;
            errorDetail = orvutext::atLine(lines, QStringLiteral("a .spimtx file has three lines of four numbers"));
        }
    }
    if (in.failed() && errorCode == ErrorNone) {
        errorCode = ErrorParser;
        errorDetail = QStringLiteral("the file could not be read to its end");
    }
    file.close();

    if (values.size() == 12) {
        for (int i = 0; i < 3; ++i) {
            preOffset[i] = 0.0;
            postOffset[i] = values[i * 4 + 3] / 65535.0;
            for (int col = 0; col < 3; ++col)
                coefficients[i * 3 + col] = values[i * 4 + col];
        }
    } else if (errorCode == ErrorNone) {
        errorCode = ErrorSize;
        errorDetail = QStringLiteral("%1 numbers, a .spimtx file has 12 (three lines of four)").arg(values.size());
    }
    if (errorCode == ErrorNone && !allNumbers) {
        errorCode = ErrorParser;
        errorDetail = notNumber;
    }
    // Each line: three coefficients, then the offset.
    for (size_t i = 0; errorCode == ErrorNone && i < values.size(); ++i) {
        const QString why = beyondConverter(values[i], i % 4 == 3, offsetCodeScale(MtxFileTypeSpiMtx) / 65535.0);
        if (!why.isEmpty()) {
            errorCode = ErrorParser;
            errorDetail = orvutext::atLine(valueLines[i], why);
        }
    }
    if (errorCode != ErrorNone)
        return false;
    fileType = MtxFileTypeSpiMtx;
    return true;
}

bool CMtxHandler::writeMTXFile(QString, CMtxHandler::MtxFileType) { return true; }
bool CMtxHandler::writeFileFormatOrvuMtx(QString) { return false; }
bool CMtxHandler::writeFileFormatSPIMtx(QString) { return false; }
