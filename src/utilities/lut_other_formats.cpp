// CLUTHandler: .lut (3D mesh), .txt, .spi1d and .spi3d readers.
//
// Sizes declared by these files are bounded and checked against what the file
// holds before a table is allocated, and non-finite values are refused.
#include "lut_handler.h"
#include "text_scanner.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using orvutext::Fields;
using orvutext::LineReader;
using orvutext::readFiniteReal;
using orvutext::startsWith;

namespace {

using Triplet = std::array<int, 3>;

// Works in long long so that edges kept as int multiply without overflow; the result is narrowed
// to int only once the edge has been bounded. At 65 points a side it is 274625.
constexpr long long cube(long long edge) { return edge * edge * edge; }

// A text 1D table holds 1024 or 4096 entries; one past the larger is already wrong.
constexpr int kMaxTxt1DEntries = 4096;

// Zero is in range: together with an empty list of triplets it gives an empty table.
bool edgeInRange(long long edge)
{
    return edge >= 0 && edge <= CLUTHandler::kMaxLut3DEdge;
}

// Stores triplets listed blue fastest as a red-fastest table, each divided.
void storeBlueFastest(QVector<RGBValues<double>>& table, int edge, const std::vector<Triplet>& triplets,
                      double divisor)
{
    // The caller must have matched triplets.size() to cube(edge), as the loop below reads that
    // many without a test.
    table.resize(static_cast<int>(cube(edge)));
    RGBValues<double>* out = table.data();
    size_t t = 0;
    for (int i = 0; i < edge; ++i)
        for (int j = 0; j < edge; ++j)
            for (int k = 0; k < edge; ++k, ++t) {
                // t follows the file's order while the index puts the first axis fastest. With
                // edge 3, the second triplet (i 0, j 0, k 1) lands at 9 and the fourth (i 0, j 1,
                // k 0) at 3.
                const Triplet& v = triplets[t];
                out[i + j * edge + k * edge * edge] = {v[0] / divisor, v[1] / divisor, v[2] / divisor};
            }
}

// The three whole numbers of a triplet line; false, with the reason, when one is not.
bool readTriplet(const Fields& parts, Triplet& t, QString& why)
{
    // Callers test for three fields first. Reading stops at the first bad one, which can leave t
    // partly filled.
    for (int i = 0; i < 3; ++i) {
        if (!orvutext::readInt(parts[i], t[i], why))
            return false;
    }
    return true;
}

// Why the triplets make no table: their count, and the size the keyword line gave.
QString tripletCount(size_t count, int edge, const char* sizeKeyword)
{
    if (edge <= 0)
        return QStringLiteral("%1 triplets but no '%2' line").arg(count).arg(QLatin1String(sizeKeyword));
    return QStringLiteral("%1 triplets, a table of %2 points a side has %3").arg(count).arg(edge).arg(cube(edge));
}

// Shared by the four readers. LineReader::next() returns false both at the end of the file and on
// a read error, so failed() is asked after the loops to tell the two apart.
constexpr char kReadFailed[] = "the file could not be read to its end";

} // namespace

// Collects the triplets in file order and builds the table only after the last line, when the size
// from the 'Mesh' line, the divisor and the number of triplets can be checked against one another.
// fileType is set at the very end, so a refused file does not get this reader's type.
bool CLUTHandler::readFileFormatLut(QString name)
{
    // Stays 1 without a 'Mesh' line; 0 marks a bit depth that is not supported and is turned into
    // an error after the loop.
    double divisor = 1.0;

    QFile file;
    if (!startRead(name, file, LutFileTypeNone))
        return false;

    std::vector<Triplet> triplets;
    QString depthText; // the "Mesh" line's output bit depth, when it is none of 10, 12 and 16
    LineReader in(file);
    std::string_view line;
    // The loop ends through errorCode, so fail() has to leave it at something other than
    // ErrorNone.
    while (errorCode == ErrorNone && in.next(line)) {
        const Fields parts(line);
        if (parts.count() == 0)
            continue;
        QString why;
        if (startsWith(line, "#")) {
            record(orvutext::toQString(line));
        } else if (startsWith(line, "3DMESH")) {
            continue;
        } else if (startsWith(line, "Mesh")) {
            int power = 0;
            int depth = 0;
            if (parts.count() != 3) {
                fail(ErrorParser, orvutext::atLine(in.lineNumber(), QStringLiteral("'Mesh' takes two numbers, found %1")
                                                                        .arg(parts.count() - 1)));
            } else if (!orvutext::readInt(parts[1], power, why) || !orvutext::readInt(parts[2], depth, why)) {
                fail(ErrorParser, orvutext::atLine(in.lineNumber(), why));
            } else if (power > 6) {
                // Edge 2^power + 1; powers above 6 exceed the largest supported table.
                fail(ErrorSize, orvutext::atLine(in.lineNumber(), QStringLiteral("'Mesh %1' is larger than a table of "
                                                                                 "65 points a side").arg(power)));
            } else {
                // A power of 5 gives 33 points a side, 6 gives 65.
                lut3DSize = static_cast<int>(std::pow(2.0, power) + 1.0);
                // Entries are whole numbers at the output depth, so the divisor is the largest
                // code value, 2^depth - 1, which then becomes 1.0.
                switch (depth) {
                case 10: divisor = 1023.0; break;
                case 12: divisor = 4095.0; break;
                case 16: divisor = 65535.0; break;
                default:
                    // The error is raised only after the loop, so depthText takes the line number
                    // now, while it is known.
                    divisor = 0.0;
                    depthText = orvutext::atLine(in.lineNumber(), QStringLiteral("the output bit depth %1 is not 10, 12 "
                                                                                 "or 16").arg(depth));
                    break;
                }
            }
        } else if (parts.count() == 3) {
            // Beyond the largest table, the count is wrong whatever follows.
            Triplet t{};
            // Tested before the line is parsed or stored, so a very long file cannot grow the list
            // past 274625 triplets.
            if (static_cast<long long>(triplets.size()) >= cube(CLUTHandler::kMaxLut3DEdge))
                fail(ErrorSize, orvutext::atLine(in.lineNumber(), QStringLiteral("more triplets than a table of 65 "
                                                                                 "points a side holds")));
            else if (!readTriplet(parts, t, why))
                fail(ErrorParser, orvutext::atLine(in.lineNumber(), why));
            else
                triplets.push_back(t);
        }
    }
    if (in.failed())
        fail(ErrorParser, QLatin1String(kReadFailed));
    file.close();

    if (errorCode == ErrorNone) {
        // The divisor is judged first because storeBlueFastest divides by it. The count must then
        // match exactly: too many triplets are refused like too few.
        if (divisor <= 0.0)
            fail(ErrorDivideByZero, depthText);
        else if (static_cast<long long>(triplets.size()) != cube(lut3DSize))
            fail(ErrorSize, tripletCount(triplets.size(), lut3DSize, "Mesh"));
        else
            storeBlueFastest(lut3D, lut3DSize, triplets, divisor);
    }
    if (errorCode != ErrorNone)
        return false;
    fileType = LutFileTypeLut;
    return true;
}

// Reads the file twice. The first pass counts lines, blank ones and headings included; more than
// 4096 selects the 3D branch, otherwise the 1D branch, and the second pass parses. Unlike the
// other readers here, it sets up its own state and opens the file without startRead().
bool CLUTHandler::readFileFormatTxt(QString name)
{
    errorCode = ErrorNone;
    errorDetail.clear();
    fileName = name;
    resetInputMappings();

    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        errorCode = ErrorFileNotOpened;
        return false;
    }
    // Carriage returns alone end lines here: the reader has always taken them as blanks.
    const bool carriageReturns = orvutext::textForm(file) == orvutext::TextForm::CarriageReturns;
    if (!checkText(file, true))
        return false;

    // The line count decides between a 3D and a 1D table.
    LineReader in(file, carriageReturns);
    std::string_view line;
    // A 17-point mesh has 4913 triplets and so passes the limit of 4096 lines, while a plain list
    // of 4096 entries does not.
    long long lines = 0;
    while (in.next(line))
        ++lines;
    // Both branches parse from the first line, so the rewind must succeed; a count cut short by a
    // read error could choose the wrong branch.
    if (in.failed() || !in.rewind()) {
        fail(ErrorParser, QLatin1String(kReadFailed));
        return false;
    }
    // Carriage returns count as blanks: the field scanner treats them so, and no
    // keyword begins with one.
    if (lines > 4096) {
        double divisor = 1.0;
        int edge = lut3DSize;
        std::vector<Triplet> triplets;
        while (errorCode == ErrorNone && in.next(line)) {
            const Fields parts(line);
            QString why;
            if (startsWith(line, "max")) {
                // The value is the third field. A number that cannot be read leaves its reason in
                // why, reported after the chain; a zero is refused at once because it would become
                // the divisor.
                double value = 0.0;
                if (parts.count() != 3)
                    why = QStringLiteral("'max' takes 3 fields, found %1").arg(parts.count());
                else if (readFiniteReal(parts[2], value, why) && value == 0.0)
                    fail(ErrorDivideByZero, orvutext::atLine(in.lineNumber(), QStringLiteral("the 'max' value is 0")));
                else if (why.isEmpty())
                    divisor = value;
            } else if (startsWith(line, "vertices")) {
                // A readable number out of range is a size error, an unreadable one a parser
                // error: the last branch acts only while why is still empty.
                int vertices = 0;
                if (parts.count() != 2)
                    why = QStringLiteral("'vertices' takes one number, found %1").arg(parts.count() - 1);
                else if (orvutext::readInt(parts[1], vertices, why) && edgeInRange(vertices))
                    edge = vertices;
                else if (why.isEmpty())
                    fail(ErrorSize, orvutext::atLine(in.lineNumber(), QStringLiteral("'vertices %1' is not a table of "
                                                                                     "0 to 65 points a side")
                                                                          .arg(vertices)));
            } else if (parts.count() == 3) {
                // Headings can have three words too, so a line whose first field is not a number
                // is passed over. Once it is a number, all three fields must be whole numbers.
                double first = 0.0;
                Triplet t{};
                if (!orvutext::parseReal(parts[0], first))
                    continue;
                if (static_cast<long long>(triplets.size()) >= cube(CLUTHandler::kMaxLut3DEdge)) {
                    fail(ErrorSize, orvutext::atLine(in.lineNumber(), QStringLiteral("more triplets than a table of 65 "
                                                                                     "points a side holds")));
                    break;
                }
                if (readTriplet(parts, t, why))
                    triplets.push_back(t);
            }
            if (!why.isEmpty())
                fail(ErrorParser, orvutext::atLine(in.lineNumber(), why));
        }
        if (in.failed())
            fail(ErrorParser, QLatin1String(kReadFailed));
        lut3DSize = edge;
        if (errorCode == ErrorNone) {
            // Without a 'vertices' line, edge is what lut3DSize held on entry, so its range is
            // tested here before it sizes the table.
            if (edgeInRange(edge) && static_cast<long long>(triplets.size()) == cube(edge))
                storeBlueFastest(lut3D, edge, triplets, divisor);
            else
                fail(ErrorSize, tripletCount(triplets.size(), edge, "vertices"));
        }
    } else {
        lut1D.clear();
        while (errorCode == ErrorNone && in.next(line)) {
            const Fields parts(line);
            // A line may carry several entries: six fields are two. Lines with other counts, such
            // as blank ones, are passed over.
            if (parts.count() == 0 || parts.count() % 3 != 0)
                continue;
            double group[3];
            int n = 0;
            QString why;
            orvutext::forEachField(line, [&](std::string_view piece) {
                // After a bad field the rest of the line is ignored. This also keeps the index in
                // bounds: a failure on the third field leaves n at 3, and one more field would
                // write past group.
                if (!why.isEmpty() || !readFiniteReal(piece, group[n++], why))
                    return;
                if (n == 3) {
                    // The list stops growing at 4097 entries, one more than the largest table,
                    // which is enough to tell that there are too many.
                    if (lut1D.size() <= kMaxTxt1DEntries)
                        lut1D.append({group[0], group[1], group[2]});
                    n = 0;
                }
            });
            if (!why.isEmpty())
                fail(ErrorParser, orvutext::atLine(in.lineNumber(), why));
        }
        lut1DSize = lut1D.size();
        if (in.failed())
            fail(ErrorParser, QLatin1String(kReadFailed));
        if (errorCode == ErrorNone && lut1DSize != 1024 && lut1DSize != 4096)
            fail(ErrorParser, QStringLiteral("%1%2 entries, a 1D table has 1024 or 4096")
                                  .arg(lut1DSize > kMaxTxt1DEntries ? QStringLiteral("more than ") : QString())
                                  .arg(std::min(lut1DSize, kMaxTxt1DEntries)));
        if (errorCode != ErrorNone) {
            // The entries stay in lut1D, so the size alone shows that there is no usable table.
            lut1DSize = 0;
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

// Reads in two stages from one LineReader: header lines up to '{', then the entries, picked up
// where the header loop stopped. Length is settled between the two, as the table must have its
// size before entries are stored by position. Header lines can come in any order, and those with
// an unknown keyword are passed over.
bool CLUTHandler::readFileFormatSpi1d(QString name)
{
    components = 0;
    QFile file;
    if (!startRead(name, file, LutFileTypeNone))
        return false;

    LineReader in(file);
    std::string_view line;
    bool headerDone = false;
    // Doubles as the sign that a Length line was seen, so that 'Length 0' and no Length at all get
    // different messages.
    int lengthLine = 0; // the line of the Length, 0 while none
    // A header line with the wrong number of fields, or a word where its number belongs.
    auto badHeader = [&](ErrorCode code, const Fields& parts, int numbers, const QString& why) {
        // An empty why means a wrong field count, since the number readers were then not reached;
        // the keyword is left out of the count reported.
        fail(code, orvutext::atLine(in.lineNumber(), why.isEmpty() ? QStringLiteral("'%1' takes %2, found %3")
                                                                         .arg(orvutext::toQString(parts[0]),
                                                                              numbers == 1 ? QStringLiteral("one number")
                                                                                           : QStringLiteral("%1 numbers").arg(numbers))
                                                                         .arg(parts.count() - 1)
                                                                   : why));
    };
    while (!headerDone && errorCode == ErrorNone && in.next(line)) {
        const Fields parts(line);
        QString why;
        if (startsWith(line, "Version")) {
            if (parts.count() != 2) {
                badHeader(ErrorWrongVersion, parts, 1, why);
            } else {
                record(orvutext::toQString(line));
                if (!orvutext::readInt(parts[1], version, why))
                    badHeader(ErrorWrongVersion, parts, 1, why);
                else if (version != 1)
                    fail(ErrorWrongVersion, orvutext::atLine(in.lineNumber(), QStringLiteral("version %1, only 1 is "
                                                                                             "read").arg(version)));
            }
        } else if (startsWith(line, "From")) {
            record(orvutext::toQString(line));
            // One input range for every component.
            double from = 0.0, to = 0.0;
            if (parts.count() != 3 || !readFiniteReal(parts[1], from, why) || !readFiniteReal(parts[2], to, why)) {
                badHeader(ErrorParser, parts, 2, why);
            } else {
                lut1DDomain = {{from, from, from}, {to, to, to}};
                if (!lut1DDomain.isValid())
                    fail(ErrorParser, orvutext::atLine(in.lineNumber(), QStringLiteral("the range's ends must differ")));
            }
        } else if (startsWith(line, "Components")) {
            record(orvutext::toQString(line));
            // Components is kept as a value of its own; below, the number of fields on each entry
            // line decides how that line is read.
            if (parts.count() != 2 || !orvutext::readInt(parts[1], components, why))
                badHeader(ErrorParser, parts, 1, why);
        } else if (startsWith(line, "Length")) {
            record(orvutext::toQString(line));
            lengthLine = in.lineNumber();
            if (parts.count() != 2 || !orvutext::readInt(parts[1], lut1DSize, why))
                badHeader(ErrorParser, parts, 1, why);
        } else if (startsWith(line, "{")) {
            headerDone = true;
        }
    }

    if (errorCode == ErrorNone) {
        if (lengthLine == 0) {
            // Where the header ended: at its '{', or at the end of the file.
            fail(ErrorSize, orvutext::atLine(in.lineNumber(), headerDone ? QStringLiteral("'{' opens the entries "
                                                                                          "before a Length line "
                                                                                          "(1024 or 4096) has "
                                                                                          "given their number")
                                                                         : QStringLiteral("the file ends without a "
                                                                                          "Length line (1024 or "
                                                                                          "4096)")));
        } else if (lut1DSize == 1024 || lut1DSize == 4096) {
            // Resized for these two lengths alone, so a huge or negative Length never reaches the
            // allocation.
            lut1D.resize(lut1DSize);
        } else {
            fail(ErrorSize, orvutext::atLine(lengthLine, QStringLiteral("Length %1: a 1D table has 1024 or 4096 "
                                                                        "entries").arg(lut1DSize)));
        }
        // A refused Length must not stay behind as the size of a table that was not made.
        if (errorCode != ErrorNone)
            lut1DSize = 0;
    }

    int stored = 0;
    while (errorCode == ErrorNone && in.next(line)) {
        // A '}' is skipped and does not end the reading; lines after it are still taken as entries
        // or comments.
        if (line.empty() || startsWith(line, "}"))
            continue;
        if (startsWith(line, "#")) {
            record(orvutext::toQString(line));
            continue;
        }
        const Fields parts(line);
        double v[3] = {0.0, 0.0, 0.0};
        QString why;
        // Setting why here also keeps the loop below from running, so a line of four or more
        // fields cannot write past v.
        if (parts.count() != 1 && parts.count() != 3)
            why = QStringLiteral("an entry takes 1 or 3 numbers, found %1 fields").arg(parts.count());
        for (int i = 0; i < parts.count() && why.isEmpty(); ++i)
            readFiniteReal(parts[i], v[i], why);
        if (!why.isEmpty()) {
            fail(ErrorParser, orvutext::atLine(in.lineNumber(), why));
            continue;
        }
        // A single number serves all three channels. Entries beyond Length are parsed but not
        // stored; too few are caught by the comparison after the loop.
        if (stored < lut1DSize)
            lut1D[stored++] = parts.count() == 1 ? RGBValues<double>{v[0], v[0], v[0]} : RGBValues<double>{v[0], v[1], v[2]};
    }
    if (in.failed())
        fail(ErrorParser, QLatin1String(kReadFailed));
    if (errorCode == ErrorNone && stored != lut1DSize)
        fail(ErrorParser, QStringLiteral("Length %1, the file has %2 entries").arg(lut1DSize).arg(stored));
    file.close();
    if (errorCode != ErrorNone)
        return false;
    fileType = LutFileTypeSpi1d;
    return true;
}

// Takes three header lines, the third giving the grid size, then entries of three indices and
// three values in any order. Since a point may be given only once, having as many entries as grid
// points proves that the grid is full. The values go into lut3D after that.
bool CLUTHandler::readFileFormatSpi3d(QString name)
{

    QFile file;
    if (!startRead(name, file, LutFileTypeNone))
        return false;

    LineReader in(file);
    std::string_view line;
    std::string_view sizeLine;
    // Holds the third line's bytes so that they do not depend on the reader's memory; sizeLine
    // points into this copy, which must then stay alive and unchanged.
    QByteArray sizeLineCopy;
    for (int n = 1; n <= 3; ++n) {
        // A file that ends early is treated as if it went on with empty lines, and so fails below
        // with 0 numbers found for the grid size.
        if (!in.next(line))
            line = std::string_view();
        record(orvutext::toQString(line));
        if (n == 3)
            sizeLineCopy = QByteArray(line.data(), static_cast<int>(line.size()));
    }
    sizeLine = std::string_view(sizeLineCopy.constData(), static_cast<size_t>(sizeLineCopy.size()));

    const Fields sizes(sizeLine);
    int edges[3] = {0, 0, 0};
    QString why;
    if (sizes.count() != 3)
        why = QStringLiteral("the grid size takes 3 numbers, found %1").arg(sizes.count());
    for (int i = 0; i < sizes.count() && i < 3 && why.isEmpty(); ++i)
        orvutext::readInt(sizes[i], edges[i], why);
    // Negatives are sorted out before the range test, leaving a grid that is too large as the one
    // case edgeInRange() can refuse below.
    if (why.isEmpty() && (edges[0] < 0 || edges[1] < 0 || edges[2] < 0))
        why = QStringLiteral("the grid size %1 %2 %3 is negative; it gives the points a side").arg(edges[0]).arg(edges[1]).arg(edges[2]);
    else if (why.isEmpty() && (edges[0] != edges[1] || edges[1] != edges[2]))
        why = QStringLiteral("the grid size %1 %2 %3 is not one edge for all three").arg(edges[0]).arg(edges[1]).arg(edges[2]);
    if (!why.isEmpty()) {
        fail(ErrorParser, orvutext::atLine(3, why));
    } else if (!edgeInRange(edges[0])) {
        fail(ErrorSize, orvutext::atLine(3, QStringLiteral("a grid of %1 points a side is larger than 65").arg(edges[0])));
    } else {
        const int edge = edges[0];
        // At most 274625, which bounds the two allocations below. A size of 0 0 0 gives 0: no
        // entry is read and the table is empty.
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
        // The line that gave each grid point, 0 while none has: every point is given once.
        std::vector<int> givenOn(static_cast<size_t>(count), 0);
        // The first line that is neither a grid entry, blank, nor a comment, and its field
        // count: named when entries are missing, as it may be one gone wrong.
        int notEntryLine = 0;
        int notEntryFields = 0;
        // Stops at the last entry needed; what follows it in the file is not read.
        while (errorCode == ErrorNone && static_cast<long long>(entries.size()) < count && in.next(line)) {
            const Fields parts(line);
            if (parts.count() != 6) {
                // Such a line does not stop the reading. An entry that lost a field, five instead
                // of six, would be remembered here if it is the first.
                if (parts.count() > 0 && notEntryLine == 0 && !startsWith(parts[0], "#")) {
                    notEntryLine = in.lineNumber();
                    notEntryFields = parts.count();
                }
                continue;
            }
            int idx[3] = {0, 0, 0};
            double v[3] = {0.0, 0.0, 0.0};
            for (int i = 0; i < 3 && why.isEmpty(); ++i)
                orvutext::readInt(parts[i], idx[i], why);
            for (int i = 0; i < 3 && why.isEmpty(); ++i)
                readFiniteReal(parts[i + 3], v[i], why);
            // Each index names a point of its own axis: one outside would land on a neighbour.
            if (why.isEmpty() && (std::min({idx[0], idx[1], idx[2]}) < 0 || std::max({idx[0], idx[1], idx[2]}) >= edge))
                why = QStringLiteral("the grid point %1 %2 %3 lies outside the %4-point grid")
                          .arg(idx[0]).arg(idx[1]).arg(idx[2]).arg(edge);
            if (!why.isEmpty()) {
                fail(ErrorParser, orvutext::atLine(in.lineNumber(), why));
                break;
            }
            // The first index runs fastest: with edge 32, the point 1 2 3 is 1 + 64 + 3072 = 3137.
            const long long index = idx[0] + edge * idx[1] + static_cast<long long>(edge) * edge * idx[2];
            int& first = givenOn[static_cast<size_t>(index)];
            if (first != 0) {
                fail(ErrorParser, orvutext::atLine(in.lineNumber(), QStringLiteral("the grid point %1 %2 %3 is given "
                                                                                   "twice (first on line %4)")
                                                                        .arg(idx[0]).arg(idx[1]).arg(idx[2]).arg(first)));
                break;
            }
            first = in.lineNumber();
            entries.push_back({index, {v[0], v[1], v[2]}});
        }
        if (in.failed())
            fail(ErrorParser, QLatin1String(kReadFailed));
        if (errorCode == ErrorNone && static_cast<long long>(entries.size()) != count) {
            // There are fewer entries than points, each on a different point, so a 0 is certain to
            // be found. The divisions below undo the index: with edge 32, 3137 gives 3137 % 32 =
            // 1, 98 % 32 = 2 and 98 / 32 = 3.
            const long long missing = std::find(givenOn.begin(), givenOn.end(), 0) - givenOn.begin();
            QString why = QStringLiteral("%1 grid entries, a grid of %2 points a side has %3 (the grid point "
                                         "%4 %5 %6 is not given)")
                              .arg(entries.size()).arg(edge).arg(count)
                              .arg(missing % edge).arg(missing / edge % edge).arg(missing / edge / edge);
            if (notEntryLine > 0)
                why += QStringLiteral("; line %1 has %2 field%3, a grid entry has 6")
                           .arg(notEntryLine).arg(notEntryFields).arg(notEntryFields == 1 ? "" : "s");
            fail(ErrorParser, why);
        }
        if (errorCode == ErrorNone) {
            lut3DSize = edge;
            lut3D.resize(static_cast<int>(count));
            // Entries are still in file order; the stored index puts each in its place, and no
            // slot is left out or written twice.
            for (const GridEntry& e : entries)
                lut3D[static_cast<int>(e.index)] = e.value;
        }
    }
    file.close();
    if (errorCode != ErrorNone)
        return false;
    fileType = LutFileTypeSpi3d;
    return true;
}
