// Fuzzes the upload readers with whole request bodies, fed from memory through
// the upload exchange as portad's raw request feeds them, into a library tree in
// a temporary folder set up by the library tests' own fixture. The first input
// byte picks the route (odd: "/v2/uploadMultiple") and whether the declared
// Content-Length is cut short (bit 1); the rest is the multipart body.
//
// Each request must get exactly one answer, 200 or 400, and leave the private
// work folder empty whatever it held.
#include "../test/colour_files.h"
#include "../test/library_fixture.h"
#include "orvu_fuzz_seeds.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QByteArray kBoundary = "------------------------fuzzboundary42";

QByteArray disposition(const char* name)
{
    return QByteArray("Content-Disposition: form-data; name=\"") + name + "\"";
}

QByteArray fileDisposition(const char* fileName)
{
    return disposition("file") + "; filename=\"" + fileName + "\"\r\nContent-Type: application/octet-stream";
}

std::pair<std::string, std::string> seed(const char* name, char selector,
                                         const QList<QPair<QByteArray, QByteArray>>& parts)
{
    return {name, std::string(1, selector) + multipart(kBoundary, parts).toStdString()};
}

// The library test fixture, run outside a test.
class Harness : public LibraryTest
{
public:
    Harness()
    {
        SetUp();
        open();
    }
    void TestBody() override {}
    using LibraryTest::path;
    using LibraryTest::send;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const QByteArray cube = colourfiles::cube3d(3);
    const QByteArray curve = colourfiles::cube1d(16);
    orvufuzz::writeSeedsAndExitIfAsked({
        seed("lut3d", 0, {{disposition("kind"), "lut_3d"}, {disposition("entry"), "5"},
                          {fileDisposition("grade.cube"), cube}}),
        seed("lut1d", 0, {{disposition("kind"), "lut_1d"}, {disposition("entry"), "2"},
                          {fileDisposition("curve.cube"), curve}}),
        seed("matrix", 0, {{disposition("kind"), "matrix"}, {disposition("entry"), "1"},
                           {fileDisposition("m.spimtx"), "1 0 0 0\n0 1 0 0\n0 0 1 0\n"}}),
        seed("update", 0, {{disposition("kind"), "update"}, {fileDisposition("u.pkg"), "package"}}),
        seed("preset", 0, {{disposition("kind"), "preset"}, {disposition("entry"), "1"},
                           {fileDisposition("p.preset"), QByteArray(1024, '\0')}}),
        seed("truncated", 2, {{disposition("kind"), "lut_3d"}, {disposition("entry"), "5"},
                              {fileDisposition("grade.cube"), cube}}),
        seed("multiple", 1, {{disposition("kind"), "lut_3d"}, {disposition("entry"), "4"},
                             {fileDisposition("looks/a.cube"), cube}, {fileDisposition("looks/old/b.cube"), cube},
                             {fileDisposition("c.cube"), cube}}),
        seed("multiple_amf", 1, {{disposition("kind"), "amf"}, {disposition("entry"), "4"},
                                 {disposition("selection"), "show.amf"},
                                 {fileDisposition("show.amf"), "<aces:acesMetadataFile/>"}}),
    });
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Harness* harness = new Harness;
    if (size < 1)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    const QMap<QString, QString> headers{
        {QStringLiteral("Content-Type"), QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(kBoundary)}};
    const qint64 length = (data[0] & 2) ? body.size() + 1 + data[0] / 4 : -1;
    const UploadResult result =
        harness->send(headers, body, (data[0] & 1) ? QStringLiteral("multiple") : QStringLiteral("upload"), length);
    if (result.answers != 1 || (result.status != 200 && result.status != 400)) {
        std::fprintf(stderr, "%d answers, status %d\n", result.answers, result.status);
        std::abort();
    }
    const QStringList left = QDir(harness->path(QStringLiteral("work")))
                                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (!left.isEmpty()) {
        std::fprintf(stderr, "left in the work folder after the answer: %s\n", qPrintable(left.join(QLatin1Char(' '))));
        std::abort();
    }
    QCoreApplication::processEvents();
    return 0;
}
