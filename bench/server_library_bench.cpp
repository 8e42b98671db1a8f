// portad's library: an upload of a 65-point .cube (read, resample to 33 points, tables
// written, slot replaced) and of a 4K 16-bit TIFF image through the single-file reader, and a
// scan of every library with every slot filled.
#include "libraryhandler.h"
#include "tavoconfig.h"
#include "tavoupload.h"

#include "system/orvuplatformroot.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// An upload request held in memory, so the upload code can run without a network connection. It
// offers the form as a readable device and keeps just the status code of the answer; 0 means not
// answered yet, which is what runUpload waits on.
class BodyExchange : public UploadExchange
{
public:
    BodyExchange(const QByteArray& boundary, const QByteArray& body) : m_body(body)
    {
        m_headers.insert("Content-Type", "multipart/form-data; boundary=" + QString(boundary));
        // The data must be set before the buffer is opened, as QBuffer ignores setData on an open
        // device.
        m_buffer.setData(m_body);
        m_buffer.open(QIODevice::ReadOnly);
    }
    QMap<QString, QString> headers() const override { return m_headers; }
    qint64 contentLength() const override { return m_body.size(); }
    QIODevice* body() override { return &m_buffer; }
    void respond(int statusCode, const QByteArray&) override { status = statusCode; }
    int status = 0;

private:
    QMap<QString, QString> m_headers;
    QByteArray m_body;
    QBuffer m_buffer;
};

// upload is given a raw pointer to config, so config must be created first and destroyed last; the
// declaration order ensures this, and main resets them in the same order.
struct Library
{
    QTemporaryDir dir;
    std::unique_ptr<TavoConfig> config;
    std::unique_ptr<TavoUpload> upload;

    Library()
    {
        QDir(dir.path()).mkpath("platform");
        // Set before the configuration is constructed, so that anything looking up the platform
        // root from then on finds the temporary folder.
        orvu::setPlatformRoot(dir.filePath("platform").toStdString());
        QMap<QString, QVariant> o;
        o["configDir"] = dir.filePath("config");
        o["primaryConfigFile"] = "primaryConfig";
        o["primaryConfigFileExt"] = "json";
        o["secondaryConfigFile"] = "secondaryConfig";
        o["secondaryConfigFileExt"] = "json";
        o["libDir"] = dir.filePath("lib");
        o["presetDir"] = dir.filePath("presets");
        o["logDir"] = dir.filePath("logs");
        o["mountConfigDir"] = dir.filePath("mnt");
        o["workDir"] = dir.filePath("work");
        // The process id in the key keeps two benchmark runs at the same time from sharing it.
        o["dynLutKey"] = QStringLiteral("tn_dynlut_bench_%1").arg(QCoreApplication::applicationPid());
        o["lumodWebSocketUrl"] = "ws://127.0.0.1:9";
        config = std::make_unique<TavoConfig>(o, LibraryHandler::factory());
        upload = std::make_unique<TavoUpload>(config.get(), handler());
    }
    // Gives null if the configuration holds another handler type; the factory passed in the
    // constructor is there to supply this one.
    LibraryHandler* handler() { return dynamic_cast<LibraryHandler*>(config->libraryHandler()); }
};

Library& library()
{
    static Library l;
    return l;
}

// Builds a multipart form with three parts. Each starts with two dashes and the boundary, an empty
// line separates its headers from its value, and the closing line has two more dashes. The entry
// is fixed at 5, so repeated uploads target the same slot. data is appended as a QByteArray, so
// zero bytes in a TIFF do not cut it short.
QByteArray formBody(const QByteArray& boundary, const char* kind, const char* fileName, const QByteArray& data)
{
    QByteArray body;
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"kind\"\r\n\r\n" + kind + "\r\n";
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"entry\"\r\n\r\n5\r\n";
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName
        + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n";
    body += "--" + boundary + "--\r\n";
    return body;
}

QByteArray cube65()
{
    const int n = 65;
    QByteArray text = "LUT_3D_SIZE 65\n";
    // Red runs fastest and blue slowest, the order a .cube file prescribes; this writes 65 * 65 *
    // 65 = 274,625 lines.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const double x = r / 64.0, y = g / 64.0, z = b / 64.0;
                text += QByteArray::number(std::pow(x, 0.8), 'f', 6) + ' ' + QByteArray::number(y * y, 'f', 6)
                    + ' ' + QByteArray::number(std::sqrt(z), 'f', 6) + '\n';
            }
    return text;
}

void runUpload(benchmark::State& state, const char* kind, const char* fileName, const QByteArray& data)
{
    const QByteArray boundary = "----bench0123456789";
    const QByteArray body = formBody(boundary, kind, fileName, data);
    for (auto _ : state) {
        // Each iteration needs a new exchange: the previous one's device has been read and its
        // status is already set, which would end the wait at once.
        auto exchange = std::make_shared<BodyExchange>(boundary, body);
        library().upload->receiveFile(exchange);
        // The upload is answered through the event loop once its worker is done.
        while (!exchange->status)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (exchange->status != 200)
            state.SkipWithError("upload refused");
    }
    // Counts the whole form, including the part headers and boundaries, not just the file.
    state.SetBytesProcessed(state.iterations() * body.size());
}

void BM_UploadCube65(benchmark::State& state)
{
    // Static because the library may call a benchmark function several times while it settles on
    // an iteration count; the text is generated once.
    static const QByteArray cube = cube65();
    runUpload(state, "lut_3d", "grade.cube", cube);
}
BENCHMARK(BM_UploadCube65)->Unit(benchmark::kMillisecond);

void BM_UploadTiff4K16(benchmark::State& state)
{
    const QString tiff = library().dir.filePath("frame.tif");
    // The image is made once and found again on later calls. A nonzero result also covers a
    // convert program that could not be started or crashed.
    if (!QFile::exists(tiff)
        && QProcess::execute("convert", {"-size", "4096x2160", "gradient:red-blue", "-depth", "16",
                                         "-compress", "none", tiff})
            != 0) {
        state.SkipWithError("ImageMagick could not write the TIFF");
        return;
    }
    QFile file(tiff);
    file.open(QIODevice::ReadOnly);
    runUpload(state, "image", "frame.tif", file.readAll());
}
BENCHMARK(BM_UploadTiff4K16)->Unit(benchmark::kMillisecond);

void BM_ScanFullLibrary(benchmark::State& state)
{
    const QDir root(library().dir.filePath("lib"));
    for (const char* code : {"1d", "3d", "mx", "im", "ol", "amf"})
        for (int slot = 1; slot <= 16; ++slot) {
            // The slot is padded to two digits, so slot 1 of the 3D tables is 3d/01. Six codes
            // with 16 slots and four files each make 384 files.
            const QString folder = QStringLiteral("%1/%2").arg(code).arg(slot, 2, 10, QLatin1Char('0'));
            root.mkpath(folder);
            for (const char* name : {"entry.amf", "info", "binary", "username"}) {
                QFile f(root.filePath(folder + "/" + name));
                // WriteOnly truncates, so a file left by an earlier call ends up with the same
                // single byte.
                f.open(QIODevice::WriteOnly);
                f.write("x");
            }
        }
    for (auto _ : state)
        library().handler()->scanLibraries();
}
BENCHMARK(BM_ScanFullLibrary)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // upload goes first because it was given a pointer to the configuration. Both are released
    // while the application object still exists, which the static Library would outlive.
    library().upload.reset();
    library().config.reset();
    return 0;
}
