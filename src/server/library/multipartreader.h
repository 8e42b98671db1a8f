// Streaming reader of a multipart/form-data body (RFC 7578) from a sequential device holding
// exactly `length` body bytes. Parts are found by their delimiter lines; each part's header
// block is parsed by header name (letter case ignored) and its Content-Disposition by
// parameter, so a `name` parameter is never read out of a `filename` one. Part bodies pass
// through a bounded buffer into a sink; the body is never copied whole.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QMap>
#include <QString>

class MultipartReader
{
public:
    struct Part
    {
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QString name;                         // Content-Disposition "name"
        QString fileName;                     // Content-Disposition "filename" as sent
        bool hasFileName = false;
        bool hasDisposition = false;
    };

    enum class Next { Part, End, Error };

    static constexpr int kMaxHeaderLine = 8192;
    static constexpr int kMaxHeaderBlock = 65536;

    MultipartReader(QIODevice* body, qint64 length, const QByteArray& boundary, int chunkSize);

    // Moves to the next part (passing over what is left of the current one) and reads its
    // headers. End after the closing delimiter; Error with error() set otherwise.
    Next nextPart(Part& part);
    // Streams the current part's body into sink (null to discard); false on a truncated body
    // or a failed write. maxBytes < 0: no limit; a larger body fails with error "too large".
    bool readBody(QIODevice* sink, qint64 maxBytes = -1);
    // The current part's body as bytes, at most maxBytes.
    bool readValue(QByteArray& value, qint64 maxBytes);

    QString error() const { return m_error; }
    bool writeFailed() const { return m_writeFailed; }

    // Boundary parameter of a Content-Type value (quotes removed); empty when the value is not
    // multipart/form-data or has no usable boundary.
    static QByteArray boundaryOf(const QByteArray& contentType);
    // Parameters of a header value ("form-data; name=\"a\"; filename=b"), names in lower case.
    static QMap<QByteArray, QByteArray> parameters(const QByteArray& value, QByteArray* first = nullptr);

private:
    bool fill();
    bool readLine(QByteArray& line, int maxLength);
    bool skipToDelimiter();

    QIODevice* m_body;
    qint64 m_remaining;
    QByteArray m_delimiter; // CR LF "--" boundary
    QByteArray m_buffer;    // read, not yet consumed
    int m_chunkSize;
    bool m_inBody = false;  // inside a part body that has not been consumed
    bool m_started = false;
    bool m_ended = false;
    bool m_writeFailed = false;
    QString m_error;
};
