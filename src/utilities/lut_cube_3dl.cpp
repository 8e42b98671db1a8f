// CLUTHandler: .cube reader and writer, .3dl reader.
#include "lut_handler.h"
#include "text_scanner.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using orvutext::Fields;
using orvutext::LineReader;
using orvutext::startsWith;

namespace {

enum class CubeKeyword { Record, DomainMin, DomainMax, Range1D, Range3D, Size1D, Size3D };

struct CubeKeywordRow
{
    std::string_view prefix;
    CubeKeyword action;
};

// Tested in this order; the first prefix that matches applies.
constexpr CubeKeywordRow kCubeKeywords[] = {
    {"TITLE", CubeKeyword::Record},
    {"LUT_3D_INPUT_RANGE", CubeKeyword::Range3D},
    {"LUT_1D_INPUT_RANGE", CubeKeyword::Range1D},
    {"#", CubeKeyword::Record},
    {"DOMAIN_MIN", CubeKeyword::DomainMin},
    {"DOMAIN_MAX", CubeKeyword::DomainMax},
    {"LUT_IN_VIDEO_RANGE", CubeKeyword::Record},
    {"LUT_OUT_VIDEO_RANGE", CubeKeyword::Record},
    {"LUT_1D_SIZE", CubeKeyword::Size1D},
    {"LUT_3D_SIZE", CubeKeyword::Size3D},
};

// Every keyword starts with one of these; data lines never do, which lets them
// skip the keyword table.
inline bool mayBeCubeKeyword(char c)
{
    return c == 'T' || c == 'L' || c == '#' || c == 'D';
}

const CubeKeywordRow* findCubeKeyword(std::string_view line)
{
    if (line.empty() || !mayBeCubeKeyword(line[0]))
        return nullptr;
    for (const CubeKeywordRow& row : kCubeKeywords) {
        if (startsWith(line, row.prefix))
            return &row;
    }
    return nullptr;
}

// Fixed-point with 8 decimals, C locale, independent of the process locale.
void appendFixed8(QByteArray& out, double value)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, 8);
    out.append(buf, static_cast<int>(res.ptr - buf));
}

void appendEntry(QByteArray& out, const RGBValues<double>& v)
{
    appendFixed8(out, v.r);
    out.append(' ');
    appendFixed8(out, v.g);
    out.append(' ');
    appendFixed8(out, v.b);
    out.append('\n');
}

// Reads the input range a keyword line gives into the domains it sets: DOMAIN_MIN and
// DOMAIN_MAX give one end per component for the file's tables, LUT_1D_INPUT_RANGE and
// LUT_3D_INPUT_RANGE both ends of one table for every component. False, with the reason,
// when the values are not there.
bool readCubeDomain(const Fields& parts, CubeKeyword keyword, LutDomain& domain1D, LutDomain& domain3D,
                    QString& why)
{
    const bool ends = keyword == CubeKeyword::Range1D || keyword == CubeKeyword::Range3D;
    const int values = ends ? 2 : 3;
    if (parts.count() != values + 1) {
        why = QStringLiteral("%1 takes %2 numbers, found %3")
                  .arg(orvutext::toQString(parts[0])).arg(values).arg(parts.count() - 1);
        return false;
    }
    double v[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < values; ++i) {
        if (!orvutext::readFiniteReal(parts[i + 1], v[i], why))
            return false;
    }
    if (ends) {
        LutDomain& domain = keyword == CubeKeyword::Range1D ? domain1D : domain3D;
        domain = {{v[0], v[0], v[0]}, {v[1], v[1], v[1]}};
        return true;
    }
    const RGBValues<double> end{v[0], v[1], v[2]};
    for (LutDomain* domain : {&domain1D, &domain3D})
        (keyword == CubeKeyword::DomainMin ? domain->min : domain->max) = end;
    return true;
}

// Largest .cube 1D table; a .3dl shaper line is held to the same length.
constexpr int kMax1DEntries = 65536;

// Data lines that .cube sizes declare, each size taken up to the format's largest.
long long cubeDeclaredLines(int size1D, int size3D)
{
    const long long entries1D = std::clamp(size1D, 0, kMax1DEntries);
    const long long edge = std::clamp(size3D, 0, 256);
    return entries1D + edge * edge * edge;
}

// Whether a shaper line is the identity as OpenColorIO takes it: every code within two codes
// (strictly) of the uniform ramp 0..full over the line, so that the ramps baking tools write
// (0 64 128 ... 960 1023) leave the table reading its inputs directly.
bool isNearUniformRamp(const std::vector<int>& codes, long long full)
{
    const long long steps = static_cast<long long>(codes.size()) - 1;
    if (steps < 1)
        return false;
    // |code - i x full / steps| < 2, in whole numbers: |code x steps - i x full| < 2 x steps.
    for (size_t i = 0; i < codes.size(); ++i) {
        const long long apart = codes[i] * steps - static_cast<long long>(i) * full;
        if (apart >= 2 * steps || apart <= -2 * steps)
            return false;
    }
    return true;
}

// The edges a .3dl table may have; its triplet count says which.
constexpr int kThreeDlEdges[] = {16, 17, 32, 33, 64, 65};

constexpr long long pointsOfEdge(long long edge) { return edge * edge * edge; }

// Why `count` triplets make no table, at the line where it shows against the nearest size: the
// last triplet when some are missing, the first one too many when there are more.
QString tripletCountProblem(long long count, int lastTripletLine, int lastLine, const int* firstPastLine)
{
    if (count == 0) {
        return lastLine == 0 ? QStringLiteral("the file is empty")
                             : orvutext::atLine(lastLine, QStringLiteral("the file ends without a triplet (three "
                                                                         "integer codes)"));
    }
    size_t nearest = 0;
    for (size_t e = 1; e < std::size(kThreeDlEdges); ++e) {
        if (std::llabs(count - pointsOfEdge(kThreeDlEdges[e])) < std::llabs(count - pointsOfEdge(kThreeDlEdges[nearest])))
            nearest = e;
    }
    const int edge = kThreeDlEdges[nearest];
    const long long wanted = pointsOfEdge(edge);
    if (count < wanted) {
        return orvutext::atLine(lastTripletLine, QStringLiteral("the triplets end at %1; a table of %2 points a side "
                                                                "takes %3 (%4 missing)")
                                                     .arg(count).arg(edge).arg(wanted).arg(wanted - count));
    }
    return orvutext::atLine(firstPastLine[nearest], QStringLiteral("triplet %1 is one more than a table of %2 points "
                                                                   "a side takes (%3); the file has %4")
                                                        .arg(wanted + 1).arg(edge).arg(wanted).arg(count));
}

// Integer codes of 8 bits or more reach 128: codes whose largest is below that are no such codes
// (real numbers 0..1 written as 0 and 1, a line of zeros, a file of another kind).
constexpr int kLeast3dlFullScale = 128;

// Why a line of numbers is no triplet: how many values it has, or that they are not codes.
QString notATriplet(std::string_view line, int values)
{
    if (values != 3)
        return QStringLiteral("'%1' has %2 value%3; a triplet has 3 (red, green and blue codes)")
            .arg(orvutext::shown(line)).arg(values).arg(values == 1 ? "" : "s");
    return QStringLiteral("'%1' is not a triplet of codes (whole numbers 0 or more, in digits alone)")
        .arg(orvutext::shown(line));
}

QString codesTooSmall(const char* what, int largest)
{
    return QStringLiteral("%1 largest value is %2; .3dl codes of 8 to 16 bits reach %3 or more")
        .arg(QLatin1String(what)).arg(largest).arg(kLeast3dlFullScale);
}

} // namespace

bool CLUTHandler::readFileFormatCube(QString name)
{

    QFile file;
    if (!startRead(name, file, LutFileTypeResolveCube))
        return false;

    bool domainSeen = false;
    // The line of the first DOMAIN_MIN/MAX and of the first input range: the two forms of
    // giving a table's input range cannot be mixed.
    int domainLine = 0;
    int rangeLine = 0;
    // The last line that set an end of each table's input range.
    int range1DSetOn = 0;
    int range3DSetOn = 0;
    // The last size line, as written, and its line: a data line that finds nothing declared names it.
    QString sizeLineText;
    int sizeLine = 0;
    // The first line that is neither a keyword, blank, nor a data line, and its field count.
    int notDataLine = 0;
    int notDataFields = 0;
    // Read in the 3D table's own container, so a large table is moved into place, not copied.
    QVector<RGBValues<double>> data;
    data.reserve(kMaxLut3DEdge * kMaxLut3DEdge * kMaxLut3DEdge);

    LineReader in(file);
    std::string_view line;
    while (errorCode == ErrorNone && in.next(line)) {
        const int lineNo = in.lineNumber();
        if (const CubeKeywordRow* keyword = findCubeKeyword(line)) {
            record(orvutext::toQString(line));
            const Fields parts(line);
            QString why;
            if (keyword->action == CubeKeyword::Size1D || keyword->action == CubeKeyword::Size3D) {
                int& size = keyword->action == CubeKeyword::Size1D ? lut1DSize : lut3DSize;
                sizeLine = lineNo;
                sizeLineText = orvutext::shown(parts[0]) + QLatin1Char(' ') + orvutext::shown(parts[1]);
                if (parts.count() != 2)
                    why = QStringLiteral("%1 takes one number, found %2")
                              .arg(orvutext::toQString(parts[0])).arg(parts.count() - 1);
                else if (orvutext::readInt(parts[1], size, why) && size < 0)
                    why = QStringLiteral("the size %1 is negative").arg(size);
            } else if (keyword->action != CubeKeyword::Record) {
                const bool domain = keyword->action == CubeKeyword::DomainMin
                    || keyword->action == CubeKeyword::DomainMax;
                domainSeen = domainSeen || domain;
                int& first = domain ? domainLine : rangeLine;
                if (first == 0)
                    first = lineNo;
                if (keyword->action != CubeKeyword::Range3D)
                    range1DSetOn = lineNo;
                if (keyword->action != CubeKeyword::Range1D)
                    range3DSetOn = lineNo;
                if (readCubeDomain(parts, keyword->action, lut1DDomain, lut3DDomain, why) && domainLine
                    && rangeLine)
                    why = QStringLiteral("DOMAIN_MIN/DOMAIN_MAX (line %1) and an input range (line %2) "
                                         "cannot both be given")
                              .arg(domainLine).arg(rangeLine);
            }
            if (!why.isEmpty())
                fail(ErrorParser, orvutext::atLine(lineNo, why));
            continue;
        }
        const Fields parts(line);
        if (parts.count() != 3) {
            // Named when the data lines fall short of the sizes: after a size line, it may be a
            // data line gone wrong.
            if (parts.count() > 0 && notDataLine == 0 && cubeDeclaredLines(lut1DSize, lut3DSize) > 0) {
                notDataLine = lineNo;
                notDataFields = parts.count();
            }
            continue;
        }
        // The sizes come first: a data line beyond what they declare (within the format's
        // largest sizes) ends the read, so junk costs no more memory than the declared table.
        const long long declared = cubeDeclaredLines(lut1DSize, lut3DSize);
        if (data.size() >= declared) {
            if (declared > 0)
                fail(ErrorParser, orvutext::atLine(lineNo, QStringLiteral("more data lines than the sizes declare (%1)")
                                                               .arg(declared)));
            else if (sizeLine == 0)
                fail(ErrorParser, orvutext::atLine(lineNo, QStringLiteral("a data line before LUT_1D_SIZE or "
                                                                          "LUT_3D_SIZE")));
            else
                fail(ErrorParser, orvutext::atLine(sizeLine, QStringLiteral("%1 declares no table, yet line %2 is a "
                                                                            "data line (a table has 2 points or "
                                                                            "more)")
                                                                 .arg(sizeLineText).arg(lineNo)));
            break;
        }
        // Room for the declared table at its first line, so a large table never grows by copying.
        if (data.isEmpty() && declared > data.capacity())
            data.reserve(static_cast<int>(declared));
        double v[3];
        QString why;
        for (int i = 0; i < 3 && why.isEmpty(); ++i)
            orvutext::readFiniteReal(parts[i], v[i], why);
        if (!why.isEmpty())
            fail(ErrorParser, orvutext::atLine(lineNo, why));
        data.push_back({v[0], v[1], v[2]});
    }
    if (errorCode == ErrorNone && in.failed())
        fail(ErrorParser, QStringLiteral("the file could not be read to its end"));
    file.close();

    // The data line count must match the sizes exactly; an edge above 2^20 cannot. A cube of
    // edge 1 has no interpolation range and would be stored as a flat (black) table.
    if (errorCode == ErrorNone && lut3DSize == 1)
        fail(ErrorParser, QStringLiteral("LUT_3D_SIZE 1 has no interpolation range (2 points or more)"));
    // Likewise a 1D table of one entry, which would turn every input into one value.
    if (errorCode == ErrorNone && lut1DSize == 1)
        fail(ErrorParser, QStringLiteral("LUT_1D_SIZE 1 has no interpolation range (2 points or more)"));
    if (errorCode == ErrorNone) {
        const long long edge = lut3DSize;
        const long long declared = lut3DSize <= (1 << 20) ? lut1DSize + edge * edge * edge : -1;
        if (static_cast<long long>(data.size()) != declared) {
            QStringList sizes;
            if (lut1DSize > 0)
                sizes << QStringLiteral("LUT_1D_SIZE %1").arg(lut1DSize);
            if (lut3DSize > 0)
                sizes << QStringLiteral("LUT_3D_SIZE %1").arg(lut3DSize);
            const QString count = declared < 0 ? QStringLiteral("too many") : QString::number(declared);
            QString why = QStringLiteral("%1 %2 %3 data lines, the file has %4")
                              .arg(sizes.join(QStringLiteral(" and ")),
                                   sizes.size() > 1 ? QStringLiteral("declare") : QStringLiteral("declares"), count)
                              .arg(data.size());
            if (notDataLine > 0 && static_cast<long long>(data.size()) < declared)
                why += QStringLiteral("; line %1 has %2 field%3, a data line has 3")
                           .arg(notDataLine).arg(notDataFields).arg(notDataFields == 1 ? "" : "s");
            fail(ErrorParser, why);
        }
    }
    if (errorCode == ErrorNone && !(lut1DDomain.isValid() && lut3DDomain.isValid()))
        fail(ErrorParser, orvutext::atLine(lut1DDomain.isValid() ? range3DSetOn : range1DSetOn,
                                           QStringLiteral("the input range's ends must be finite and differ in every "
                                                          "component")));
    if (errorCode == ErrorNone) {
        // The 1D table (at most 65,536 entries) is copied out; the 3D table stays where it was read.
        lut1D = data.mid(0, lut1DSize);
        data.remove(0, lut1DSize);
        lut3D = std::move(data);
        // With both tables the 1D one comes first: the 3D table reads what it gives.
        if (lut1DSize > 0 && lut3DSize > 0)
            lut3DShaper = {lut1D, lut1DDomain};
    }

    if (errorCode != ErrorNone) {
        fileType = LutFileTypeNone;
        return false;
    }
    fileType = domainSeen ? LutFileTypeIridasCube : LutFileTypeResolveCube;
    return true;
}

bool CLUTHandler::writeFileFormatCube(QString name)
{
    if (name.isEmpty())
        return false;
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        errorCode = ErrorFileNotOpened;
        return false;
    }
    const int entries1D = lut1DSize > 0 ? std::min(lut1DSize, lut1D.size()) : 0;
    const int entries3D = lut3DSize > 0 ? lut3D.size() : 0;

    QByteArray out;
    out.reserve(64 + (entries1D + entries3D) * 34);
    out.append("TITLE \"Generated by Orvu Video\"\n");
    if (lut1DSize > 0)
        out.append("LUT_1D_SIZE ").append(QByteArray::number(lut1DSize)).append('\n');
    if (lut3DSize > 0)
        out.append("LUT_3D_SIZE ").append(QByteArray::number(lut3DSize)).append('\n');
    for (int i = 0; i < entries1D; ++i)
        appendEntry(out, lut1D.at(i));
    if (lut1DSize > 0)
        out.append('\n');
    for (int i = 0; i < entries3D; ++i)
        appendEntry(out, lut3D.at(i));

    const bool written = file.write(out) == out.size();
    file.close();
    if (!written) {
        errorCode = ErrorFileNotOpened;
        return false;
    }
    return true;
}

bool CLUTHandler::readFileFormat3dl(QString name)
{

    QFile file;
    if (!startRead(name, file, LutFileTypeNone))
        return false;

    std::vector<std::array<int, 3>> triplets;
    triplets.reserve(kMaxLut3DEdge * kMaxLut3DEdge * kMaxLut3DEdge);
    int largest = 0;
    // The shaper line, read as OpenColorIO reads it: a curve applied ahead of the table,
    // its codes scaled by their own likely bit depth.
    std::vector<int> shaper;
    int shaperLine = 0;
    bool shaperTooLong = false;

    // For a count that makes no table: the line of the last triplet, and the line of the first
    // triplet past each table size (where a longer table begins to overflow a shorter one).
    int lastTripletLine = 0;
    int lastLine = 0;
    std::array<int, std::size(kThreeDlEdges)> firstPastLine{};

    LineReader in(file);
    std::string_view line;
    while (in.next(line)) {
        lastLine = in.lineNumber();
        const Fields parts(line);
        if (parts.count() == 0)
            continue;
        if (startsWith(line, "#")) {
            record(orvutext::toQString(line));
            continue;
        }
        const bool numeric = orvutext::beginsWithDigit(parts[0]);
        if (numeric && parts.count() > 3 && (shaperLine > 0 || !triplets.empty())) {
            // The shaper line comes once, ahead of the triplets (OpenColorIO refuses a second
            // one): among the triplets such a line is a triplet gone wrong.
            record(orvutext::toQString(line));
            fail(ErrorParser, orvutext::atLine(in.lineNumber(),
                                               triplets.empty()
                                                   ? QStringLiteral("a second shaper line (the first is line %1); a "
                                                                    ".3dl file has one")
                                                         .arg(shaperLine)
                                                   : notATriplet(line, parts.count())));
            break;
        }
        if (numeric && parts.count() > 3) {
            record(QStringLiteral("Shaper LUT%1 Elements").arg(parts.count()));
            if (parts.count() > kMax1DEntries) {
                shaperTooLong = true;
                break;
            }
            // The shaper line must be whole numbers.
            std::vector<int> codes;
            QString why;
            orvutext::forEachField(line, [&](std::string_view v) {
                int code = 0;
                if (why.isEmpty() && orvutext::readInt(v, code, why))
                    codes.push_back(code);
            });
            if (!why.isEmpty()) {
                fail(ErrorParser, orvutext::atLine(in.lineNumber(), why + QStringLiteral(" (.3dl values are "
                                                                                      "integer codes)")));
                break;
            }
            shaper = std::move(codes);
            shaperLine = in.lineNumber();
        } else if (numeric && parts.count() == 3) {
            std::array<int, 3> t{0, 0, 0};
            QString why;
            for (int i = 0; i < 3 && why.isEmpty(); ++i)
                orvutext::readInt(parts[i], t[i], why);
            if (!why.isEmpty()) {
                fail(ErrorParser, orvutext::atLine(in.lineNumber(), why + QStringLiteral(" (.3dl values are integer codes)")));
                break;
            }
            for (int v : t)
                largest = std::max(largest, v);
            // No size line: the largest table the format has bounds what is kept.
            if (triplets.size() >= size_t(kMaxLut3DEdge) * kMaxLut3DEdge * kMaxLut3DEdge) {
                triplets.clear();
                fail(ErrorSize, orvutext::atLine(in.lineNumber(), QStringLiteral("more triplets than a table of 65 "
                                                                                 "points a side holds")));
                break;
            }
            triplets.push_back(t);
            lastTripletLine = in.lineNumber();
            for (size_t e = 0; e < std::size(kThreeDlEdges); ++e) {
                if (static_cast<long long>(triplets.size()) == pointsOfEdge(kThreeDlEdges[e]) + 1)
                    firstPastLine[e] = lastTripletLine;
            }
        } else if (double v = 0.0; orvutext::parseReal(parts[0], v)) {
            // A line of numbers that is neither a triplet nor a shaper line (fewer than three
            // values, a sign or a point first) is a data line gone wrong: counted out of the
            // triplets it would only show as a count that makes no table.
            record(orvutext::toQString(line));
            fail(ErrorParser, orvutext::atLine(in.lineNumber(), notATriplet(line, parts.count() < 3 ? parts.count() : 3)));
            break;
        } else {
            record(orvutext::toQString(line));
        }
    }
    const bool readFailed = in.failed();
    file.close();

    const int bits = GetLikelyLutBitDepth(largest);
    record(QStringLiteral("3DLUT Bit Depth %1").arg(bits));
    const int edge = triplets.size() > 0xFFFFFFFFull
                         ? 0
                         : get3DLutSizeFromLineCount(static_cast<unsigned int>(triplets.size()));
    lut3DSize = edge;
    record(QStringLiteral("3DLUT Size %1").arg(edge));
    if (readFailed || shaperTooLong) {
        fail(ErrorParser, readFailed ? QStringLiteral("the file could not be read to its end")
                                     : QStringLiteral("the shaper line has more than %1 values").arg(kMax1DEntries));
        return false;
    }
    if (errorCode != ErrorNone)
        return false;
    if (edge == 0) {
        fail(ErrorSize, tripletCountProblem(static_cast<long long>(triplets.size()), lastTripletLine, lastLine,
                                            firstPastLine.data()));
        return false;
    }
    if (largest < kLeast3dlFullScale) {
        fail(ErrorParser, codesTooSmall("the", largest));
        return false;
    }
    // The shaper's codes are scaled by their own largest, as OpenColorIO reads them: a line of
    // zeros would take every input to the table's first point, a black picture.
    const int shaperLargest = shaper.empty() ? 0 : *std::max_element(shaper.begin(), shaper.end());
    if (!shaper.empty() && shaperLargest < kLeast3dlFullScale) {
        fail(ErrorParser, orvutext::atLine(shaperLine, codesTooSmall("the shaper line's", shaperLargest)));
        return false;
    }

    lut3D.resize(edge * edge * edge);
    const double divisor = static_cast<double>((1 << bits) - 1);
    RGBValues<double>* table = lut3D.data();
    // The file lists blue fastest; the table holds red fastest.
    size_t t = 0;
    for (int i = 0; i < edge; ++i) {
        for (int j = 0; j < edge; ++j) {
            for (int k = 0; k < edge; ++k, ++t) {
                const std::array<int, 3>& v = triplets[t];
                table[i + j * edge + k * edge * edge] = {v[0] / divisor, v[1] / divisor, v[2] / divisor};
            }
        }
    }
    if (!shaper.empty()) {
        const int shaperBits = GetLikelyLutBitDepth(shaperLargest);
        const int shaperFull = (1 << shaperBits) - 1;
        if (!isNearUniformRamp(shaper, shaperFull)) {
            lut3DShaper.table.resize(static_cast<int>(shaper.size()));
            for (size_t i = 0; i < shaper.size(); ++i) {
                const double v = shaper[i] / static_cast<double>(shaperFull);
                lut3DShaper.table[static_cast<int>(i)] = {v, v, v};
            }
        }
    }
    fileType = LutFileType3dl;
    return true;
}
