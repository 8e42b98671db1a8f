// What the server checks in a request head before the parser sees it: the framing headers
// (every Content-Length, Transfer-Encoding, Expect) read from the raw header block, since the
// parsed header map keeps only one value per name, and every header value as it was sent.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace QHttpEngine {

struct RequestHead {
    bool hasLength = false;
    qint64 length = 0;
    bool lengthValid = true;     // every Content-Length is a plain number and all agree
    bool hasTransferEncoding = false;
    bool expectContinue = false;
    bool fieldsValid = true;     // no header name holds a blank (before its colon, or at the
                                 // start of a line: a folded line)
    // Every header line as received: the name, and the value from after the colon and the one
    // blank that separates it, to the line's end (the parser trims values and the request
    // headers end at a NUL; a check that needs the exact bytes reads them here).
    QList<QPair<QByteArray, QByteArray>> fields;

    // Reads the header block (request line and header lines, without the blank line).
    static RequestHead parse(const QByteArray& block);

    // A header's value byte for byte as sent; several headers of the name are joined with ", "
    // as HTTP reads them. Null when there is none.
    QByteArray rawValue(const QByteArray& name) const { return rawValue(fields, name); }
    static QByteArray rawValue(const QList<QPair<QByteArray, QByteArray>>& fields, const QByteArray& name);
};

} // namespace QHttpEngine
