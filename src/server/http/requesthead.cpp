#include "requesthead.h"

#include <cstring>

namespace QHttpEngine {

namespace {

bool isBlank(char c)
{
    // The white space of QByteArray::trimmed.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// [begin, end) without white space at either end.
void trim(const char*& begin, const char*& end)
{
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
}

bool isNamed(const char* begin, const char* end, const char* name)
{
    const size_t size = std::strlen(name);
    return static_cast<size_t>(end - begin) == size && qstrnicmp(begin, name, static_cast<uint>(size)) == 0;
}

bool isDigits(const char* begin, const char* end)
{
    if (begin == end || end - begin > 18)
        return false;
    for (const char* p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return false;
    }
    return true;
}

} // namespace

RequestHead RequestHead::parse(const QByteArray& block)
{
    RequestHead head;
    const char* const data = block.constData();
    const char* const blockEnd = data + block.size();
    // The request line is not a header.
    const char* line = static_cast<const char*>(std::memchr(data, '\n', block.size()));
    while (line && line < blockEnd) {
        ++line;
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', blockEnd - line));
        if (!lineEnd)
            lineEnd = blockEnd;
        const char* const colon = static_cast<const char*>(std::memchr(line, ':', lineEnd - line));
        if (colon && colon > line) {
            // The value as sent: after the colon and the one blank that separates it, to the
            // line's end.
            const char* raw = colon + 1;
            const char* rawEnd = lineEnd;
            if (rawEnd > raw && rawEnd[-1] == '\r')
                --rawEnd;
            if (raw < rawEnd && *raw == ' ')
                ++raw;
            const char* name = line;
            const char* nameEnd = colon;
            // HTTP has no blank in a header name: "X-API-KEY : v" or a folded line is malformed
            // (400), never read as the header it resembles.
            if (std::memchr(name, ' ', nameEnd - name) || std::memchr(name, '\t', nameEnd - name))
                head.fieldsValid = false;
            trim(name, nameEnd);
            head.fields.append({QByteArray(name, static_cast<int>(nameEnd - name)),
                                QByteArray(raw, static_cast<int>(rawEnd - raw))});
            const char* value = raw;
            const char* valueEnd = rawEnd;
            trim(value, valueEnd);
            if (isNamed(name, nameEnd, "content-length")) {
                const qint64 n = isDigits(value, valueEnd)
                                     ? QByteArray::fromRawData(value, static_cast<int>(valueEnd - value)).toLongLong()
                                     : -1;
                if (n < 0 || (head.hasLength && n != head.length))
                    head.lengthValid = false;
                head.hasLength = true;
                head.length = n;
            } else if (isNamed(name, nameEnd, "transfer-encoding")) {
                head.hasTransferEncoding = true;
            } else if (isNamed(name, nameEnd, "expect")) {
                head.expectContinue = isNamed(value, valueEnd, "100-continue");
            }
        }
        line = lineEnd;
    }
    return head;
}

QByteArray RequestHead::rawValue(const QList<QPair<QByteArray, QByteArray>>& fields, const QByteArray& name)
{
    QByteArray value;
    bool found = false;
    for (const auto& field : fields) {
        if (qstricmp(field.first.constData(), name.constData()) != 0)
            continue;
        if (found)
            value += ", ";
        value += field.second;
        found = true;
    }
    // An empty value that was sent is not the same as no header at all.
    if (found && value.isNull())
        value = QByteArray("");
    return value;
}

} // namespace QHttpEngine
