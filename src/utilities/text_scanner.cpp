/*
 * Splits a file into lines, lines into fields and fields into numbers, and words the errors for
 * what does not parse. LineReader hands out views into its own buffer: fill() moves the unread
 * tail and may reallocate, so a line, and the Fields cut from it, must be used or copied before
 * the next call to next(), atEnd() or rewind(). The parse functions write their result only on
 * success; readInt() and readFiniteReal() add a reason on failure. textForm() only peeks, so it
 * can run before a LineReader on the same file.
 */
#include "text_scanner.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace orvutext {

namespace {
constexpr int kBlockSize = 1 << 20;
}

LineReader::LineReader(QFile& f, bool carriageReturnEnds) : file(f), crEnds(carriageReturnEnds) {}

bool LineReader::fill()
{
    // Once a read has failed or come back empty, the device is not asked again until rewind().
    if (eof)
        return false;
    // Keep the unread tail, then append one block.
    if (begin > 0) {
        // Only the unread bytes move; the rest of the block is overwritten below.
        std::memmove(buffer.data(), buffer.constData() + begin, static_cast<size_t>(end - begin));
        end -= begin;
        begin = 0;
    }
    // Grow only when less than half a block is free, so a small file costs one allocation.
    if (buffer.size() - end < kBlockSize / 2)
        buffer.resize(end + kBlockSize);
    // At least half a block is free here, so zero bytes read means the end of the file and not a
    // full buffer.
    const qint64 got = file.read(buffer.data() + end, buffer.size() - end);
    // An error ends the file just as a normal end does, and next() still gives out the bytes
    // already read; only failed() tells the two apart.
    if (got < 0)
        readError = true;
    if (got <= 0) {
        eof = true;
        return false;
    }
    end += static_cast<int>(got);
    if (first) {
        first = false;
        if (end >= 3 && std::memcmp(buffer.constData(), "\xEF\xBB\xBF", 3) == 0)
            begin = 3;
    }
    return true;
}

bool LineReader::atEnd()
{
    // A loop, because a first block holding just the byte-order mark leaves begin equal to end
    // (both 3) although fill() succeeded.
    while (begin == end) {
        if (!fill())
            return true;
    }
    return false;
}

bool LineReader::next(std::string_view& line)
{
    if (atEnd())
        return false;
    // Where the scan resumes after a fill(), so that a line longer than a block is not searched
    // from its start again.
    int searched = begin;
    for (;;) {
        const char* base = buffer.constData();
        const char* lf = static_cast<const char*>(std::memchr(base + searched, '\n', static_cast<size_t>(end - searched)));
        if (crEnds)
            lf = std::find_if(base + searched, lf ? lf : base + end, [](char c) { return c == '\r' || c == '\n'; });
        // memchr reports no match as null, find_if as base + end; both mean that more data is
        // needed.
        if (lf && lf != base + end) {
            const int stop = static_cast<int>(lf - base);
            int length = stop - begin;
            // For "ab\r\n" stop is 3 and length drops from 3 to 2; begin still moves past the line
            // feed.
            if (!crEnds && length > 0 && base[stop - 1] == '\r')
                --length;
            line = std::string_view(base + begin, static_cast<size_t>(length));
            begin = stop + 1;
            ++lines;
            return true;
        }
        searched = end - begin; // relative: fill() moves the tail to the front
        if (!fill()) {
            // Last line without a line feed.
            const char* tail = buffer.constData();
            // Even a fill() that returns false may have moved the tail or the buffer, so the view
            // is built from the fresh pointer and begin.
            line = std::string_view(tail + begin, static_cast<size_t>(end - begin));
            begin = end;
            ++lines;
            return true;
        }
        searched += begin;
    }
}

bool LineReader::rewind()
{
    buffer.clear();
    begin = end = 0;
    eof = readError = false;
    // The byte-order mark comes round again after the seek and has to be skipped again.
    first = true;
    lines = 0;
    return file.seek(0);
}

Fields::Fields(std::string_view line)
{
    // Pieces past kMaxKept are counted but not stored, so a caller can still see that a line has
    // too many.
    forEachField(line, [this](std::string_view piece) {
        if (kept < kMaxKept)
            parts[kept++] = piece;
        ++total;
    });
}

namespace {

// The digits of a number after an optional leading '+' (which from_chars does not
// take); false when nothing number-like is left.
bool numberBounds(std::string_view text, const char*& first, const char*& last)
{
    first = text.data();
    last = first + text.size();
    if (first != last && *first == '+') {
        ++first;
        // Without this check "+-5" would pass, since from_chars itself accepts the minus sign.
        if (first != last && *first == '-')
            return false;
    }
    return first != last;
}

} // namespace

bool parseReal(std::string_view text, double& value)
{
    const char* first;
    const char* last;
    if (!numberBounds(text, first, last))
        return false;
    double v = 0.0;
    const auto res = std::from_chars(first, last, v, std::chars_format::general);
    // The whole text must be used up: "1.5x" stops at the x and is refused.
    if (res.ptr != last)
        return false;
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow gives an infinity (refused by the callers), underflow zero.
        const std::string copy(first, last);
        // from_chars leaves v unchanged when out of range, so strtod decides, on a copy because it
        // needs a terminating NUL: "1e999" becomes infinity, "1e-999" zero.
        v = std::strtod(copy.c_str(), nullptr);
    } else if (res.ec != std::errc()) {
        return false;
    }
    value = v;
    return true;
}

template <typename T>
static bool parseInteger(std::string_view text, T& value)
{
    const char* first;
    const char* last;
    if (!numberBounds(text, first, last))
        return false;
    T v = 0;
    const auto res = std::from_chars(first, last, v, 10);
    // Out of range is refused here, unlike in parseReal(): "3000000000" fails as a 32-bit int but
    // passes as int64_t. "1.0" stops at the point and fails too.
    if (res.ec != std::errc() || res.ptr != last)
        return false;
    value = v;
    return true;
}

bool parseInt(std::string_view text, int& value) { return parseInteger(text, value); }
bool parseInt64(std::string_view text, int64_t& value) { return parseInteger(text, value); }

TextForm textForm(QFile& file)
{
    const QByteArray head = file.peek(64 * 1024);
    const auto byte = [&head](int i) { return static_cast<unsigned char>(head.at(i)); };
    // A byte-order mark, or ASCII text with a NUL beside every character.
    bool utf16 = head.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF));
    if (!utf16 && head.size() >= 4) {
        // With zero = 0 the NULs must sit at bytes 0 and 2 (big-endian, 00 41 00 42 for "AB"),
        // with zero = 1 at bytes 1 and 3 (little-endian).
        for (int zero : {0, 1}) {
            bool pattern = true;
            for (int i = 0; i < 4 && pattern; ++i)
                pattern = (byte(i) == 0) == (i % 2 == zero);
            utf16 = utf16 || pattern;
        }
    }
    if (utf16)
        return TextForm::Utf16;
    // Carriage returns that end lines where no line feed does.
    if (!head.contains('\n')) {
        const int cr = head.indexOf('\r');
        // A carriage return as the very last byte proves nothing: its line feed may lie just past
        // the peeked part.
        if (cr >= 0 && cr + 1 < head.size())
            return TextForm::CarriageReturns;
    }
    return TextForm::Lines;
}

QString textFormProblem(TextForm form)
{
    switch (form) {
    case TextForm::Utf16:
        return QStringLiteral("the file is UTF-16 text; it must be text in UTF-8 or ASCII");
    case TextForm::CarriageReturns:
        return QStringLiteral("the lines end in a carriage return alone; they must end in a line feed (LF or CR LF)");
    case TextForm::Lines:
        break;
    }
    return QString();
}

bool beginsWithDigit(std::string_view text)
{
    if (text.empty())
        return false;
    const unsigned char c = static_cast<unsigned char>(text[0]);
    if (c < 0x80)
        return c >= '0' && c <= '9';
    // Digits of other scripts: decode the first character only.
    const QString s = QString::fromUtf8(text.data(), static_cast<int>(std::min<size_t>(text.size(), 4)));
    // Only the first character counts, so a second one cut short by the four-byte limit does not
    // matter.
    return !s.isEmpty() && s.at(0).isDigit();
}

QString shown(std::string_view text)
{
    constexpr size_t kMaxShown = 32;
    QString out;
    // The limit counts input bytes; an escaped byte takes four characters, so the result can be
    // longer than 32.
    for (size_t i = 0; i < text.size() && i < kMaxShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F)
            out += QLatin1Char(static_cast<char>(c));
        else
            out += QStringLiteral("\\x") + QString::number(c, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    if (text.size() > kMaxShown)
        out += QStringLiteral("...");
    return out;
}

QString notANumber(std::string_view text)
{
    return QStringLiteral("'%1' is not a number").arg(shown(text));
}

QString notAWholeNumber(std::string_view text)
{
    double real = 0.0;
    // Parsing again as a real picks the message: "0.5" is a number but not whole, "abc" is
    // neither.
    return parseReal(text, real) ? QStringLiteral("'%1' is not a whole number").arg(shown(text)) : notANumber(text);
}

bool readInt(std::string_view text, int& value, QString& why)
{
    if (parseInt(text, value))
        return true;
    why = notAWholeNumber(text);
    return false;
}

bool readFiniteReal(std::string_view text, double& value, QString& why)
{
    if (!parseReal(text, value)) {
        why = notANumber(text);
        return false;
    }
    // value already holds the infinity or NaN at this point, so callers must go by the return
    // value.
    if (!std::isfinite(value)) {
        why = QStringLiteral("'%1' is not a finite number").arg(shown(text));
        return false;
    }
    return true;
}

QString atLine(int line, const QString& what)
{
    // The text goes in last, so a percent marker inside it is not taken for a placeholder.
    return QStringLiteral("line %1: %2").arg(line).arg(what);
}

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace orvutext
