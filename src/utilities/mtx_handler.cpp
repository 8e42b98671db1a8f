#include "mtx_handler.h"
#include "text_scanner.h"

#include <QFile>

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

// A finite number; anything else (a word, stray bytes) makes the file no matrix file.
bool readValue(std::string_view piece, double& out)
{
    return orvutext::parseReal(piece, out) && std::isfinite(out);
}

// Three values from a line that must hold exactly three numbers.
bool readTriple(std::string_view line, double out[3])
{
    const Fields parts(line);
    if (parts.count() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (!readValue(parts[i], out[i]))
            return false;
    }
    return true;
}

} // namespace

bool CMtxHandler::startRead(const QString& fileName, QFile& file)
{
    fileType = MtxFileTypeNone;
    errorCode = ErrorNone;
    file.setFileName(fileName);
    if (file.open(QIODevice::ReadOnly))
        return true;
    errorCode = ErrorFileNotOpened;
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
    while (errorCode == ErrorNone && in.next(line)) {
        if (startsWith(line, "#"))
            continue;
        if (startsWith(line, "PRE_OFFSET")) {
            ++blocks;
            if (!readTriple(nextLine(), preOffset))
                errorCode = ErrorParser;
        } else if (startsWith(line, "POST_OFFSET")) {
            ++blocks;
            if (!readTriple(nextLine(), postOffset))
                errorCode = ErrorParser;
        } else if (startsWith(line, "3X3_SIZE ")) {
            ++blocks;
            const Fields size(line);
            if (size.count() != 2 || orvutext::intOrZero(size[1]) != 3) {
                errorCode = ErrorParser;
                continue;
            }
            for (int row = 0; row < 3 && errorCode == ErrorNone; ++row) {
                const Fields parts(nextLine());
                if (parts.count() < 3) {
                    errorCode = ErrorParser;
                    break;
                }
                for (int col = 0; col < 3; ++col) {
                    if (!readValue(parts[col], coefficients[row * 3 + col]))
                        errorCode = ErrorParser;
                }
            }
        }
    }
    if (errorCode == ErrorNone && (in.failed() || blocks == 0))
        errorCode = ErrorParser;
    file.close();
    if (errorCode != ErrorNone)
        return false;
    fileType = MtxFileTypeOrvuMtx;
    return true;
}

bool CMtxHandler::readFileFormatSPIMtx(QString fileName)
{
    QFile file;
    if (!startRead(fileName, file))
        return false;
    LineReader in(file);
    std::vector<double> values;
    bool allNumbers = true;
    int lines = 0;
    std::string_view line;
    while (errorCode == ErrorNone && in.next(line)) {
        ++lines;
        orvutext::forEachField(line, [&](std::string_view piece) {
            double v = 0.0;
            allNumbers = readValue(piece, v) && allNumbers;
            if (values.size() < 4096)
                values.push_back(v);
        });
        if (values.size() >= 4096 || lines >= 4)
            errorCode = ErrorSize;
    }
    if (in.failed() && errorCode == ErrorNone)
        errorCode = ErrorParser;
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
    }
    if (errorCode == ErrorNone && !allNumbers)
        errorCode = ErrorParser;
    if (errorCode != ErrorNone)
        return false;
    fileType = MtxFileTypeSpiMtx;
    return true;
}

bool CMtxHandler::writeMTXFile(QString, CMtxHandler::MtxFileType) { return true; }
bool CMtxHandler::writeFileFormatOrvuMtx(QString) { return false; }
bool CMtxHandler::writeFileFormatSPIMtx(QString) { return false; }
