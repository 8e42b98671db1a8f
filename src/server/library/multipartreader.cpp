/*
 * Reads a multipart/form-data body piece by piece from a device, so that a large upload need not
 * sit in memory. boundaryOf() takes the boundary from the Content-Type value; then nextPart()
 * parses one part's headers and readBody() or readValue() consumes its body, until nextPart()
 * returns End. The reading methods share m_buffer, which fill() extends at the back and the
 * parsing steps cut at the front. m_inBody is set once a part's headers are read and cleared at
 * the delimiter, and readBody() refuses to run without it. A body left unread is passed over by
 * the following nextPart().
 */
#include "multipartreader.h"

MultipartReader::MultipartReader(QIODevice* body, qint64 length, const QByteArray& boundary,
                                 int chunkSize)
    : m_body(body)
    , m_remaining(length)
    , m_delimiter(QByteArrayLiteral("\r\n--") + boundary)
    // The first delimiter may open the body without a line end before it.
    , m_buffer(QByteArrayLiteral("\r\n"))
    , m_chunkSize(chunkSize)
{
}

bool MultipartReader::fill()
{
    if (m_remaining <= 0)
        return false;
    // Never asks for more than the declared length, so bytes after this body stay in the device.
    const qint64 want = qMin<qint64>(m_remaining, m_chunkSize);
    const int old = m_buffer.size();
    m_buffer.resize(old + static_cast<int>(want));
    const qint64 got = m_body->read(m_buffer.data() + old, want);
    if (got <= 0) {
        m_buffer.resize(old);
        // Nothing read ends the input for good: later calls return false at once without touching
        // the device.
        m_remaining = 0;
        return false;
    }
    m_buffer.resize(old + static_cast<int>(got));
    m_remaining -= got;
    return true;
}

bool MultipartReader::readLine(QByteArray& line, int maxLength)
{
    while (true) {
        const int end = m_buffer.indexOf("\r\n");
        if (end >= 0) {
            if (end > maxLength) {
                m_error = QStringLiteral("header line too long");
                return false;
            }
            line = m_buffer.left(end);
            m_buffer.remove(0, end + 2);
            return true;
        }
        // A line of maxLength bytes may still be waiting for its "\n": with a limit of 10, 11
        // bytes can be ten characters and "\r", but 12 without a line end are too many.
        if (m_buffer.size() > maxLength + 1) {
            m_error = QStringLiteral("header line too long");
            return false;
        }
        if (!fill()) {
            m_error = QStringLiteral("request not in proper format");
            return false;
        }
    }
}

// Passes the body to sink up to the next delimiter, which stays at the front of m_buffer for
// nextPart(). A null sink discards the bytes, and a negative maxBytes sets no limit.
bool MultipartReader::readBody(QIODevice* sink, qint64 maxBytes)
{
    if (!m_inBody) {
        m_error = QStringLiteral("request not in proper format");
        return false;
    }
    qint64 total = 0;
    auto pass = [&](int count) {
        total += count;
        // Checked before the write, so the sink never receives more than maxBytes.
        if (maxBytes >= 0 && total > maxBytes) {
            m_error = QStringLiteral("too large");
            return false;
        }
        if (sink && count > 0 && sink->write(m_buffer.constData(), count) != count) {
            m_writeFailed = true;
            m_error = QStringLiteral("error writing uploaded file");
            return false;
        }
        m_buffer.remove(0, count);
        return true;
    };
    while (true) {
        const int at = m_buffer.indexOf(m_delimiter);
        if (at >= 0) {
            if (!pass(at))
                return false;
            m_inBody = false;
            return true;
        }
        // Keep a tail that may be the start of a delimiter split between two reads.
        const int safe = m_buffer.size() - (m_delimiter.size() - 1);
        // With a 10-byte delimiter and 100 bytes buffered, 91 go out and 9 stay; all 10 would have
        // been found above.
        if (safe > 0 && !pass(safe))
            return false;
        if (!fill()) {
            m_error = QStringLiteral("problem reading uploaded file");
            return false;
        }
    }
}

bool MultipartReader::readValue(QByteArray& value, qint64 maxBytes)
{
    QByteArray collected;
    class Collector : public QIODevice
    {
    public:
        // Opened at once because write() fails on a device that is not open.
        explicit Collector(QByteArray& out) : m_out(out) { open(QIODevice::WriteOnly); }
    protected:
        qint64 readData(char*, qint64) override { return -1; }
        qint64 writeData(const char* data, qint64 len) override
        {
            m_out.append(data, static_cast<int>(len));
            return len;
        }
    private:
        QByteArray& m_out;
    } collector(collected);
    if (!readBody(&collector, maxBytes))
        return false;
    value = collected;
    return true;
}

bool MultipartReader::skipToDelimiter()
{
    if (!m_started) {
        m_started = true;
        m_inBody = true; // the preamble counts as a body that is passed over
    }
    if (m_inBody)
        return readBody(nullptr);
    return true;
}

MultipartReader::Next MultipartReader::nextPart(Part& part)
{
    part = Part();
    if (m_ended)
        return Next::End;
    if (!skipToDelimiter()) {
        // readBody() words this for an upload, but here a preamble or an unread body was being
        // skipped.
        if (m_error == QLatin1String("problem reading uploaded file"))
            m_error = QStringLiteral("request not in proper format");
        return Next::Error;
    }
    // The buffer starts with the delimiter.
    while (m_buffer.size() < m_delimiter.size() + 2) {
        // Two bytes beyond the delimiter are needed to tell a closing "--" from a part that
        // follows.
        if (!fill()) {
            m_error = QStringLiteral("request not in proper format");
            return Next::Error;
        }
    }
    m_buffer.remove(0, m_delimiter.size());
    if (m_buffer.startsWith("--")) {
        m_ended = true;
        return Next::End;
    }
    QByteArray line;
    // Transport padding may follow the delimiter before its line end.
    if (!readLine(line, kMaxHeaderLine))
        return Next::Error;
    if (!line.trimmed().isEmpty()) {
        m_error = QStringLiteral("request not in proper format");
        return Next::Error;
    }
    int blockSize = 0;
    while (true) {
        if (!readLine(line, kMaxHeaderLine))
            return Next::Error;
        if (line.isEmpty())
            break;
        blockSize += line.size();
        if (blockSize > kMaxHeaderBlock) {
            m_error = QStringLiteral("part headers too long");
            return Next::Error;
        }
        const int colon = line.indexOf(':');
        if (colon <= 0) {
            m_error = QStringLiteral("malformed part header");
            return Next::Error;
        }
        // Names are lower-cased so that the lookup below finds any spelling, such as
        // "Content-Disposition".
        part.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const auto disposition = part.headers.constFind("content-disposition");
    if (disposition != part.headers.constEnd()) {
        QByteArray kind;
        const QMap<QByteArray, QByteArray> params = parameters(*disposition, &kind);
        part.hasDisposition = kind.toLower() == "form-data";
        part.name = QString::fromUtf8(params.value("name"));
        // Kept apart from fileName, since filename="" and no filename at all both give an empty
        // text.
        part.hasFileName = params.contains("filename");
        part.fileName = QString::fromUtf8(params.value("filename"));
    }
    m_inBody = true;
    return Next::Part;
}

// For form-data; name="lut"; filename="C:\new\a.cube" the first item is form-data, name is lut and
// filename keeps both backslashes, as neither stands before a quote or another backslash.
QMap<QByteArray, QByteArray> MultipartReader::parameters(const QByteArray& value, QByteArray* first)
{
    QMap<QByteArray, QByteArray> result;
    int pos = 0;
    const int n = value.size();
    auto skipSpace = [&] {
        while (pos < n && (value[pos] == ' ' || value[pos] == '\t'))
            ++pos;
    };
    skipSpace();
    const int firstEnd = value.indexOf(';', pos);
    if (first)
        *first = value.mid(pos, firstEnd < 0 ? -1 : firstEnd - pos).trimmed();
    if (firstEnd < 0)
        return result;
    pos = firstEnd + 1;
    while (pos < n) {
        skipSpace();
        const int eq = value.indexOf('=', pos);
        const int semi = value.indexOf(';', pos);
        // An item without "=" before its ";" is skipped: in "x; flag; name=a", flag is dropped and
        // name is still read.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            if (semi < 0)
                break;
            pos = semi + 1;
            continue;
        }
        const QByteArray key = value.mid(pos, eq - pos).trimmed().toLower();
        pos = eq + 1;
        skipSpace();
        QByteArray text;
        if (pos < n && value[pos] == '"') {
            ++pos;
            while (pos < n && value[pos] != '"') {
                // Only \" and \\ are escapes: Windows paths keep their backslashes.
                if (value[pos] == '\\' && pos + 1 < n
                    && (value[pos + 1] == '"' || value[pos + 1] == '\\'))
                    ++pos;
                text.append(value[pos]);
                ++pos;
            }
            ++pos; // closing quote
            const int next = value.indexOf(';', pos);
            pos = next < 0 ? n : next + 1;
        } else {
            const int next = value.indexOf(';', pos);
            text = value.mid(pos, next < 0 ? -1 : next - pos).trimmed();
            pos = next < 0 ? n : next + 1;
        }
        // When a key is repeated, the first value stands.
        if (!result.contains(key))
            result.insert(key, text);
    }
    return result;
}

// An empty result means that the content type is not multipart/form-data or has no usable
// boundary. The type is compared without regard to case, but the boundary keeps its case, as it
// must match the body byte for byte.
QByteArray MultipartReader::boundaryOf(const QByteArray& contentType)
{
    QByteArray type;
    const QMap<QByteArray, QByteArray> params = parameters(contentType, &type);
    if (type.toLower() != "multipart/form-data")
        return QByteArray();
    const QByteArray boundary = params.value("boundary");
    // RFC 2046: 1 to 70 characters.
    if (boundary.isEmpty() || boundary.size() > 70 || boundary.contains('\r') || boundary.contains('\n'))
        return QByteArray();
    return boundary;
}
