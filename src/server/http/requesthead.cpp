#include "requesthead.h"

#include <QList>

namespace QHttpEngine {

namespace {

bool isDigits(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

RequestHead RequestHead::parse(const QByteArray& block)
{
    RequestHead head;
    const QList<QByteArray> lines = block.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        QByteArray raw = line.mid(colon + 1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (raw.startsWith(' '))
            raw.remove(0, 1);
        head.fields.append({line.left(colon).trimmed(), raw});
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = raw.trimmed();
        if (name == "content-length") {
            const qint64 n = isDigits(value) ? value.toLongLong() : -1;
            if (n < 0 || (head.hasLength && n != head.length))
                head.lengthValid = false;
            head.hasLength = true;
            head.length = n;
        } else if (name == "transfer-encoding") {
            head.hasTransferEncoding = true;
        } else if (name == "expect") {
            head.expectContinue = value.toLower() == "100-continue";
        }
    }
    return head;
}

} // namespace QHttpEngine
