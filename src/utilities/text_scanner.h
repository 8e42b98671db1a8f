// Line reader and field scanner shared by the LUT and matrix file readers.
//
// Files are read in large blocks and split into lines by hand: a 65-point cube has
// 274,625 data lines, and uploads are checked on portad's event thread.
#ifndef ORVU_UTILITIES_TEXT_SCANNER_H
#define ORVU_UTILITIES_TEXT_SCANNER_H

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string_view>

class QFile;

namespace orvutext {

// Reads a text file line by line. A line is what lies between line feeds, with a
// carriage return before the line feed dropped (or, when asked, between carriage returns
// too); a last line without a line feed still counts. A leading UTF-8 byte-order mark is
// skipped.
class LineReader
{
public:
    // With carriageReturnEnds a carriage return alone ends a line too.
    explicit LineReader(QFile& file, bool carriageReturnEnds = false);

    // Next line; false at the end of the file (or on a read error, see failed()).
    bool next(std::string_view& line);
    bool atEnd();
    // True when the device reported an error while reading.
    bool failed() const { return readError; }
    // Starts again from the beginning of the file.
    bool rewind();
    // Number of the line next() gave last, from 1; 0 before the first.
    int lineNumber() const { return lines; }

private:
    bool fill();

    QFile& file;
    QByteArray buffer;
    int begin = 0;
    int end = 0;
    bool eof = false;
    bool readError = false;
    bool first = true;
    int lines = 0;
    bool crEnds = false;
};

// The pieces of a line split at runs of white space, empty pieces dropped.
// Up to kMaxKept pieces are kept; count() is the total.
class Fields
{
public:
    static constexpr int kMaxKept = 8;

    explicit Fields(std::string_view line);

    int count() const { return total; }
    std::string_view operator[](int i) const { return i < kept ? parts[i] : std::string_view(); }

private:
    std::string_view parts[kMaxKept];
    int kept = 0;
    int total = 0;
};

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Calls fn(piece) for every piece of the line, in order.
template <typename Fn>
void forEachField(std::string_view line, Fn&& fn)
{
    const char* p = line.data();
    const char* const stop = p + line.size();
    while (p < stop) {
        while (p < stop && isBlank(*p))
            ++p;
        if (p == stop)
            break;
        const char* start = p;
        while (p < stop && !isBlank(*p))
            ++p;
        fn(std::string_view(start, static_cast<size_t>(p - start)));
    }
}

inline bool startsWith(std::string_view line, std::string_view prefix)
{
    return line.substr(0, prefix.size()) == prefix;
}

// C-locale decimal real (exponent allowed, leading sign accepted). False when the
// whole text is not a number. The value may be infinite or NaN: callers refuse those.
bool parseReal(std::string_view text, double& value);
// Decimal integer with optional sign; false when not a number or out of range.
bool parseInt(std::string_view text, int& value);
bool parseInt64(std::string_view text, int64_t& value);

// What a reader says of a value it cannot take, for its error text: "'abc' is not a number",
// or "'0.5' is not a whole number" where an integer is due. The value is quoted as shown().
QString notANumber(std::string_view text);
QString notAWholeNumber(std::string_view text);
// Reads a whole number, or says why not (as above).
bool readInt(std::string_view text, int& value, QString& why);
// Reads a finite real number, or says why not: "'abc' is not a number", "'-inf' is not a finite
// number".
bool readFiniteReal(std::string_view text, double& value, QString& why);
// A piece of a file fit for a message: at most 32 characters, bytes outside printable ASCII
// (a NUL of a truncated download, binary junk) written as \xNN.
QString shown(std::string_view text);
// "line N: what".
QString atLine(int line, const QString& what);

// What kind of text a file holds, from its start (the read position stays): lines ended by
// line feeds (or CR LF), lines ended by carriage returns alone (old Mac files), or UTF-16.
enum class TextForm { Lines, CarriageReturns, Utf16 };
TextForm textForm(QFile& file);
// Why a file of that form cannot be read as lines, or an empty text when it can (Lines).
QString textFormProblem(TextForm form);

// True when the text's first character is a decimal digit (any script).
bool beginsWithDigit(std::string_view text);

QString toQString(std::string_view text);

} // namespace orvutext

#endif
