// What the server checks in a request head before the parser sees it: the framing headers
// (every Content-Length, Transfer-Encoding, Expect) read from the raw header block, since the
// parsed header map keeps only one value per name.
#pragma once

#include <QByteArray>

namespace QHttpEngine {

struct RequestHead {
    bool hasLength = false;
    qint64 length = 0;
    bool lengthValid = true;     // every Content-Length is a plain number and all agree
    bool hasTransferEncoding = false;
    bool expectContinue = false;

    // Reads the header block (request line and header lines, without the blank line).
    static RequestHead parse(const QByteArray& block);
};

} // namespace QHttpEngine
