// CLUTHandler: .lut (3D mesh), .txt, .spi1d and .spi3d readers.
//
// Sizes declared by these files are bounded and checked against what the file
// holds before a table is allocated, and non-finite values are refused.
#include "lut_handler.h"
#include "text_scanner.h"

#include <QFile>

#include <array>
#include <cmath>
#include <vector>

using orvutext::Fields;
using orvutext::LineReader;
using orvutext::startsWith;

namespace {

using Triplet = std::array<int, 3>;

constexpr long long cube(long long edge) { return edge * edge * edge; }

// A text 1D table holds 1024 or 4096 entries; one past the larger is already wrong.
constexpr int kMaxTxt1DEntries = 4096;

bool edgeInRange(long long edge)
{
    return edge >= 0 && edge <= CLUTHandler::kMaxLut3DEdge;
}

// Stores triplets listed blue fastest as a red-fastest table, each divided.
void storeBlueFastest(QVector<RGBValues<double>>& table, int edge, const std::vector<Triplet>& triplets,
                      double divisor)
{
    table.resize(static_cast<int>(cube(edge)));
    RGBValues<double>* out = table.data();
    size_t t = 0;
    for (int i = 0; i < edge; ++i)
        for (int j = 0; j < edge; ++j)
            for (int k = 0; k < edge; ++k, ++t) {
                const Triplet& v = triplets[t];
                out[i + j * edge + k * edge * edge] = {v[0] / divisor, v[1] / divisor, v[2] / divisor};
            }
}

Triplet readTriplet(const Fields& parts)
{
    return {orvutext::intOrZero(parts[0]), orvutext::intOrZero(parts[1]), orvutext::intOrZero(parts[2])};
}

} // namespace

bool CLUTHandler::readFileFormatLut(QString name)
{
    double divisor = 1.0;

    QFile file;
    if (!startRead(name, file, LutFileTypeNone))
        return false;

    std::vector<Triplet> triplets;
    LineReader in(file);
    std::string_view line;
    while (errorCode == ErrorNone && in.next(line)) {
        const Fields parts(line);
        if (parts.count() == 0)
            continue;
        if (startsWith(line, "#")) {
            record(orvutext::toQString(line));
        } else if (startsWith(line, "3DMESH")) {
            continue;
        } else if (startsWith(line, "Mesh")) {
            if (parts.count() != 3) {
                errorCode = ErrorParser;
                continue;
            }
            // Edge 2^power + 1; powers above 6 exceed the largest supported table.
            const int power = orvutext::intOrZero(parts[1]);
            if (power > 6) {
                errorCode = ErrorSize;
                continue;
            }
            lut3DSize = static_cast<int>(std::pow(2.0, power) + 1.0);
            switch (orvutext::intOrZero(parts[2])) {
            case 10: divisor = 1023.0; break;
            case 12: divisor = 4095.0; break;
            case 16: divisor = 65535.0; break;
            default: divisor = 0.0; break;
            }
        } else if (parts.count() == 3) {
            // Beyond the largest table, the count is wrong whatever follows.
            if (static_cast<long long>(triplets.size()) >= cube(CLUTHandler::kMaxLut3DEdge)) {
                errorCode = ErrorSize;
                break;
            }
            triplets.push_back(readTriplet(parts));
        }
    }
    if (in.failed() && errorCode == ErrorNone)
        errorCode = ErrorParser;
    file.close();

    if (errorCode == ErrorNone) {
        if (divisor <= 0.0)
            errorCode = ErrorDivideByZero;
        else if (static_cast<long long>(triplets.size()) != cube(lut3DSize))
            errorCode = ErrorSize;
        else
            storeBlueFastest(lut3D, lut3DSize, triplets, divisor);
    }
    if (errorCode != ErrorNone)
        return false;
    fileType = LutFileTypeLut;
    return true;
}

bool CLUTHandler::readFileFormatTxt(QString name)
{
    errorCode = ErrorNone;
    fileName = name;
    resetInputMappings();

    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        errorCode = ErrorFileNotOpened;
        return false;
    }

    // The line count decides between a 3D and a 1D table.
    LineReader in(file);
    std::string_view line;
    long long lines = 0;
    while (in.next(line))
        ++lines;
    if (in.failed() || !in.rewind()) {
        errorCode = ErrorParser;
        return false;
    }
    // Carriage returns count as blanks: the field scanner treats them so, and no
    // keyword begins with one.
    if (lines > 4096) {
        double divisor = 1.0;
        int edge = lut3DSize;
        std::vector<Triplet> triplets;
        while (in.next(line)) {
            const Fields parts(line);
            if (startsWith(line, "max")) {
                if (parts.count() == 3) {
                    const double value = orvutext::realOrZero(parts[2]);
                    if (!std::isfinite(value)) {
                        errorCode = ErrorParser;
                    } else if (value == 0.0) {
                        errorCode = ErrorDivideByZero;
                        divisor = 1.0;
                    } else {
                        divisor = value;
                    }
                }
            } else if (startsWith(line, "vertices")) {
                if (parts.count() != 2) {
                    errorCode = ErrorParser;
                } else {
                    const int vertices = orvutext::intOrZero(parts[1]);
                    if (edgeInRange(vertices))
                        edge = vertices;
                    else
                        errorCode = ErrorSize;
                }
            } else if (parts.count() == 3) {
                double first = 0.0;
                if (!orvutext::parseReal(parts[0], first))
                    continue;
                if (static_cast<long long>(triplets.size()) >= cube(CLUTHandler::kMaxLut3DEdge)) {
                    errorCode = ErrorSize;
                    break;
                }
                triplets.push_back(readTriplet(parts));
            }
        }
        if (in.failed())
            errorCode = ErrorParser;
        lut3DSize = edge;
        if (errorCode == ErrorNone) {
            if (edgeInRange(edge) && static_cast<long long>(triplets.size()) == cube(edge))
                storeBlueFastest(lut3D, edge, triplets, divisor);
            else
                errorCode = ErrorSize;
        }
    } else {
        lut1D.clear();
        bool allFinite = true;
        while (in.next(line)) {
            const Fields parts(line);
            if (parts.count() == 0 || parts.count() % 3 != 0)
                continue;
            double group[3];
            int n = 0;
            orvutext::forEachField(line, [&](std::string_view piece) {
                group[n++] = orvutext::realOrZero(piece);
                if (n == 3) {
                    const RGBValues<double> entry{group[0], group[1], group[2]};
                    allFinite = allFinite && isFinite(entry);
                    if (lut1D.size() <= kMaxTxt1DEntries)
                        lut1D.append(entry);
                    n = 0;
                }
            });
        }
        lut1DSize = lut1D.size();
        if (in.failed() || !allFinite) {
            lut1DSize = 0;
            errorCode = ErrorParser;
        } else if (lut1DSize != 1024 && lut1DSize != 4096) {
            lut1DSize = 0;
            errorCode = ErrorParser;
        } else {
            // Code values of the table's own bit depth.
            const double divisor = lut1DSize - 1;
            for (RGBValues<double>& e : lut1D) {
                e.r /= divisor;
                e.g /= divisor;
                e.b /= divisor;
            }
        }
    }
    file.close();
    if (errorCode != ErrorNone)
        return false;
    fileType = LutFileTypeTxt;
    return true;
}

bool CLUTHandler::readFileFormatSpi1d(QString name)
{
    components = 0;
    QFile file;
    if (!startRead(name, file, LutFileTypeNone))
        return false;

    LineReader in(file);
    std::string_view line;
    bool headerDone = false;
    while (!headerDone && errorCode == ErrorNone && in.next(line)) {
        const Fields parts(line);
        if (startsWith(line, "Version")) {
            if (parts.count() == 2) {
                record(orvutext::toQString(line));
                version = orvutext::intOrZero(parts[1]);
                if (version != 1)
                    errorCode = ErrorWrongVersion;
            } else {
                errorCode = ErrorWrongVersion;
            }
        } else if (startsWith(line, "From")) {
            record(orvutext::toQString(line));
            if (parts.count() == 3) {
                // One input range for every component.
                const double from = orvutext::realOrZero(parts[1]);
                const double to = orvutext::realOrZero(parts[2]);
                lut1DDomain = {{from, from, from}, {to, to, to}};
                if (!lut1DDomain.isValid())
                    errorCode = ErrorParser;
            } else {
                errorCode = ErrorParser;
            }
        } else if (startsWith(line, "Components")) {
            record(orvutext::toQString(line));
            if (parts.count() == 2)
                components = orvutext::intOrZero(parts[1]);
            else
                errorCode = ErrorParser;
        } else if (startsWith(line, "Length")) {
            record(orvutext::toQString(line));
            if (parts.count() == 2)
                lut1DSize = orvutext::intOrZero(parts[1]);
            else
                errorCode = ErrorParser;
        } else if (startsWith(line, "{")) {
            headerDone = true;
        }
    }

    if (errorCode == ErrorNone) {
        if (lut1DSize == 1024 || lut1DSize == 4096) {
            lut1D.resize(lut1DSize);
        } else {
            lut1DSize = 0;
            errorCode = ErrorSize;
        }
    }

    int stored = 0;
    while (errorCode == ErrorNone && in.next(line)) {
        if (line.empty() || startsWith(line, "}"))
            continue;
        if (startsWith(line, "#")) {
            record(orvutext::toQString(line));
            continue;
        }
        const Fields parts(line);
        RGBValues<double> entry{};
        if (parts.count() == 1) {
            const double v = orvutext::realOrZero(parts[0]);
            entry = {v, v, v};
        } else if (parts.count() == 3) {
            entry = {orvutext::realOrZero(parts[0]), orvutext::realOrZero(parts[1]),
                     orvutext::realOrZero(parts[2])};
        } else {
            errorCode = ErrorParser;
            continue;
        }
        if (!isFinite(entry)) {
            errorCode = ErrorParser;
            continue;
        }
        if (stored < lut1DSize)
            lut1D[stored++] = entry;
    }
    if (errorCode == ErrorNone && (stored != lut1DSize || in.failed()))
        errorCode = ErrorParser;
    file.close();
    if (errorCode != ErrorNone)
        return false;
    fileType = LutFileTypeSpi1d;
    return true;
}

bool CLUTHandler::readFileFormatSpi3d(QString name)
{

    QFile file;
    if (!startRead(name, file, LutFileTypeNone))
        return false;

    LineReader in(file);
    std::string_view line;
    std::string_view sizeLine;
    QByteArray sizeLineCopy;
    for (int n = 1; n <= 3; ++n) {
        if (!in.next(line))
            line = std::string_view();
        record(orvutext::toQString(line));
        if (n == 3)
            sizeLineCopy = QByteArray(line.data(), static_cast<int>(line.size()));
    }
    sizeLine = std::string_view(sizeLineCopy.constData(), static_cast<size_t>(sizeLineCopy.size()));

    const Fields sizes(sizeLine);
    int edges[3] = {0, 0, 0};
    bool sizesValid = sizes.count() == 3;
    for (int i = 0; sizesValid && i < 3; ++i)
        edges[i] = orvutext::intOrZero(sizes[i]);
    sizesValid = sizesValid && edges[0] == edges[1] && edges[1] == edges[2] && edges[0] >= 0;
    if (!sizesValid) {
        errorCode = ErrorParser;
    } else if (!edgeInRange(edges[0])) {
        errorCode = ErrorSize;
    } else {
        const int edge = edges[0];
        const long long count = cube(edge);
        // Collect the entries first: the table is sized only once the file has
        // shown that it holds enough of them.
        struct GridEntry
        {
            long long index;
            RGBValues<double> value;
        };
        std::vector<GridEntry> entries;
        entries.reserve(static_cast<size_t>(count));
        bool allFinite = true;
        while (static_cast<long long>(entries.size()) < count && in.next(line)) {
            const Fields parts(line);
            if (parts.count() != 6)
                continue;
            long long idx[3];
            for (int i = 0; i < 3; ++i)
                idx[i] = orvutext::intOrZero(parts[i]);
            GridEntry e{idx[0] + edge * idx[1] + static_cast<long long>(edge) * edge * idx[2],
                        {orvutext::realOrZero(parts[3]), orvutext::realOrZero(parts[4]),
                         orvutext::realOrZero(parts[5])}};
            allFinite = allFinite && isFinite(e.value);
            entries.push_back(e);
        }
        if (static_cast<long long>(entries.size()) != count || !allFinite || in.failed()) {
            errorCode = ErrorParser;
        } else {
            lut3DSize = edge;
            lut3D.resize(static_cast<int>(count));
            for (const GridEntry& e : entries) {
                if (e.index >= 0 && e.index < count)
                    lut3D[static_cast<int>(e.index)] = e.value;
            }
        }
    }
    file.close();
    if (errorCode != ErrorNone)
        return false;
    fileType = LutFileTypeSpi3d;
    return true;
}
