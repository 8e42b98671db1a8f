// Single-file uploads as curl sends them: each kind into its library, the stored tables
// compared with OpenColorIO, and hostile uploads that must leave the old entry as it was.
#include "colour_files.h"
#include "library_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QProcess>

namespace {

// Compares a stored "binary" with OpenColorIO applying the uploaded LUT at the grid points;
// prints the largest difference in output units.
const char* const kCompareTables = R"PY(
import sys, struct
import PyOpenColorIO as ocio
lut, table, dims = sys.argv[1], open(sys.argv[2], 'rb').read(), sys.argv[3]
cfg = ocio.Config.CreateRaw()
ft = ocio.FileTransform(src=lut)
ft.setInterpolation(ocio.INTERP_TETRAHEDRAL if dims == '3d' else ocio.INTERP_LINEAR)
cpu = cfg.getProcessor(ft).getDefaultCPUProcessor()
clamp = lambda v: min(max(v, 0.0), 1.0)
worst = 0.0
if dims == '3d':
    values = struct.unpack('<%dH' % (33 * 33 * 33 * 3), table)
    for b in range(33):
        for g in range(33):
            for r in range(33):
                out = cpu.applyRGB([r / 32.0, g / 32.0, b / 32.0])
                i = (r + 33 * g + 1089 * b) * 3
                for c in range(3):
                    worst = max(worst, abs(values[i + c] / 65535.0 - clamp(out[c])))
else:
    values = struct.unpack('<%dh' % (4096 * 3), table)
    for n in range(4096):
        out = cpu.applyRGB([n / 4095.0] * 3)
        for c in range(3):
            worst = max(worst, abs(values[n * 3 + c] / 4095.0 - clamp(out[c])))
print(worst)
)PY";

// Each test starts with an open library and three valid source files. Uploads go through upload(),
// which runs curl, or through send() with a body made by hand; results are read from the slot
// folders, the store's lists and the answer.
class UploadTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        open();
        // A grid of 17 is resampled to the stored 33, and a curve of 1024 points to 4096, so both
        // tables really go through interpolation instead of being copied.
        writeFile("files/grade.cube", colourfiles::cube3d(17));
        writeFile("files/curve.cube", colourfiles::cube1d(1024));
        writeFile("files/grade.spimtx", "0.9 0.1 0 0\n0 1 0 0\n0 0 1 0.01\n");
    }

    // ImageMagick writes the image files.
    void magick(const QStringList& args)
    {
        // A failed assertion in a helper leaves only the helper, so the test goes on and its later
        // checks fail too. The joined arguments show which image could not be made.
        ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), args), 0) << args.join(' ').toStdString();
    }

    // Builds curl's form field for a file: the "@" makes curl send the file's content together
    // with its name.
    QString file(const char* name) { return QStringLiteral("file=@") + path(QStringLiteral("files/")) + name; }
    // The error that the control request shows to clients, which must match the one in the HTTP
    // answer.
    QString controlError() { return store().getLibraryControl().getErrorMsg(); }
};

TEST_F(UploadTest, LutsGoIntoTheirSlotsWithTablesThatMatchOpenColorIO)
{
    // The sizes follow from the table layouts with 2 bytes a value: 33 x 33 x 33 x 3 x 2 = 215622
    // and 4096 x 3 x 2 = 24576. They do not depend on the size of the uploaded LUT.
    struct Case
    {
        const char* kind;
        const char* file;
        const char* code;
        const char* sizeLine;
        qint64 binarySize;
    };
    const Case cases[] = {
        {"lut_3d", "grade.cube", "3d", "3D Lut size 17", 215622},
        {"lut_1d", "curve.cube", "1d", "1D Lut size 1024", 24576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const UploadResult result = upload({"-F", QStringLiteral("kind=%1").arg(c.kind), "-F", "entry=5", "-F", file(c.file)});
        EXPECT_EQ(result.status, 200) << result.answer.toStdString();
        const QString slot = QStringLiteral("lib/%1/05/").arg(c.code);
        EXPECT_TRUE(QFileInfo::exists(path(slot + c.file)));
        // The name a user sees is the file name without its extension, stored without a line end.
        EXPECT_EQ(readFile(slot + "username"), QFileInfo(c.file).completeBaseName().toUtf8());
        const QList<QByteArray> info = readFile(slot + "info").split('\n');
        // Guards the two index accesses below, which would otherwise run past the end if the file
        // were missing or short.
        ASSERT_GE(info.size(), 3);
        EXPECT_EQ(info[0], "Cube File Type");
        EXPECT_EQ(info[1], c.sizeLine);
        EXPECT_EQ(QFileInfo(path(slot + "binary")).size(), c.binarySize);
        const QByteArray worst = python(kCompareTables, {path(slot + c.file), path(slot + "binary"), c.code});
        ASSERT_FALSE(worst.isEmpty());
        // One output step of rounding plus the interpolation of the resampling.
        EXPECT_LT(worst.trimmed().toDouble(), QByteArray(c.code) == "3d" ? 2e-4 : 5e-4);
        // Entry 5 in the form is index 4 in the store's list.
        const OpenAPI::OAILibraryEntry entry = store().getLibraryEntry(c.code, 4);
        EXPECT_EQ(entry.getFileName(), QString::fromLatin1(c.file));
        EXPECT_EQ(entry.getUserName(), QFileInfo(c.file).completeBaseName());
    }
}

TEST_F(UploadTest, MatricesImagesAndOverlaysAreStoredWithTheirDescription)
{
    magick({"-size", "64x32", "gradient:red-blue", "-depth", "16", path("files/frame.tif")});
    magick({"-size", "40x20", "xc:green", path("files/still.png")});
    // The png32 prefix makes ImageMagick write an alpha channel, which gives the 4 samples per
    // pixel expected below. The plain PNG above has 3.
    magick({"-size", "16x8", "xc:rgba(255,0,0,0.5)", QStringLiteral("png32:") + path("files/logo.png")});
    struct Case
    {
        const char* kind;
        const char* file;
        const char* code;
        const char* info; // empty: no "info"
    };
    const Case cases[] = {
        {"matrix", "grade.spimtx", "mx", ""},
        {"image", "frame.tif", "im", "Width 64\nHeight 32\nBitsPerComponent 16\nSamplesPerPixel 3\n"},
        {"image", "still.png", "im", "Width 40\nHeight 20\nBitsPerComponent 8\nSamplesPerPixel 3\n"},
        {"overlay", "logo.png", "ol", "Width 16\nHeight 8\nBitsPerComponent 8\nSamplesPerPixel 4\n"},
    };
    // One counter runs over the cases, so the entries go to mx/01, im/02, im/03 and ol/04 and no
    // case can find files of another.
    int entry = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ++entry;
        const UploadResult result = upload({"-F", QStringLiteral("kind=%1").arg(c.kind), "-F",
                                            QStringLiteral("entry=%1").arg(entry), "-F", file(c.file)});
        EXPECT_EQ(result.status, 200) << result.answer.toStdString();
        // The second argument pads the number to two digits: entry 2 becomes "02", the way the
        // slot folders are named.
        const QString slot = QStringLiteral("lib/%1/%2/").arg(c.code).arg(entry, 2, 10, QLatin1Char('0'));
        // The uploaded file is kept byte for byte. Only its description is derived from it.
        EXPECT_EQ(readFile(slot + c.file), readFile(QStringLiteral("files/") + c.file));
        EXPECT_EQ(readFile(slot + "info"), QByteArray(c.info));
        // These kinds have no lookup table, unlike the LUT uploads.
        EXPECT_FALSE(QFileInfo::exists(path(slot + "binary")));
        EXPECT_EQ(store().getLibraryEntry(c.code, entry - 1).getFileName(), QString::fromLatin1(c.file));
    }
}

TEST_F(UploadTest, AFileWithoutKindIsTheUpdatePackage)
{
    // The three zero bytes at the end would be lost if the content were handled as a C string or
    // trimmed along the way.
    writeFile("files/firmware.pkg", QByteArray(100000, 'u') + QByteArray(3, '\0'));
    const UploadResult result = upload({"-F", file("firmware.pkg")});
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(readFile("upload.pkg"), readFile("files/firmware.pkg"));
    // Storing the package is not enough: this flag is what asks for the update.
    EXPECT_TRUE(store().systemConfig().isUpdateRequest());
    const QList<QString> messages = store().systemStatus().getUpdateMsg();
    // The newest message comes first, so "complete" is at position 0 and "started" behind it.
    ASSERT_GE(messages.size(), 2);
    // each with the time it was added
    const QRegularExpression stamped(R"(^Upload (complete|started) \(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC\)$)");
    EXPECT_TRUE(stamped.match(messages[0]).hasMatch()) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].startsWith("Upload complete"));
    EXPECT_TRUE(messages[1].startsWith("Upload started"));
    EXPECT_TRUE(stamped.match(messages[1]).hasMatch()) << messages[1].toStdString();
}

TEST_F(UploadTest, AnUploadReplacesTheWholeSlotAndNamesAreMadeUnique)
{
    ASSERT_EQ(upload({"-F", "kind=lut_3d", "-F", "entry=5", "-F", file("grade.cube")}).status, 200);
    // The same file name as the first upload, but with a different grid and title, so it is not a
    // duplicate of it.
    writeFile("files/other/grade.cube", colourfiles::cube3d(9, "Other"));
    writeFile("files/night.cube", colourfiles::cube3d(5, "Night"));
    ASSERT_EQ(upload({"-F", "kind=lut_3d", "-F", "entry=5", "-F", file("night.cube")}).status, 200);
    // Replacing means the old file is gone, not just joined by the new one. This also frees the
    // name "grade", which slot 6 can then take without a number.
    EXPECT_FALSE(QFileInfo::exists(path("lib/3d/05/grade.cube")));
    EXPECT_EQ(readFile("lib/3d/05/username"), "night");
    // The same base name in another slot is numbered.
    ASSERT_EQ(upload({"-F", "kind=lut_3d", "-F", "entry=6", "-F", file("other/grade.cube")}).status, 200);
    ASSERT_EQ(upload({"-F", "kind=lut_3d", "-F", "entry=7", "-F", file("grade.cube")}).status, 200);
    // Slot 6 holds "grade" by now. The number goes into the shown name and the file name alike, so
    // the two stay in step.
    EXPECT_EQ(readFile("lib/3d/07/username"), "grade (2)");
    EXPECT_TRUE(QFileInfo::exists(path("lib/3d/07/grade (2).cube")));
    EXPECT_EQ(store().getLibraryEntry("3d", 6).getUserName(), "grade (2)");
    // Nothing of the uploads stays in the work folder, nothing hidden in the library.
    EXPECT_TRUE(snapshot("work").isEmpty());
    // A new entry may be prepared under a hidden name next to its slot. Such a folder left behind
    // would show here as a path with "/." in it.
    for (const QString& name : snapshot("lib").keys())
        EXPECT_FALSE(name.contains("/.")) << name.toStdString();
}

TEST_F(UploadTest, TheBodyAndTheFileAreReadOffTheEventLoopAndAnsweredThroughIt)
{
    // Both readers hand the request back at once: the body is read and the table made on a
    // worker thread, one upload after the other, and each answer comes through the event loop.
    const CapturedRequest single = captureCurl({"-F", "kind=lut_3d", "-F", "entry=3", "-F", file("grade.cube")});
    const CapturedRequest multiple = captureCurl({"-F", "kind=lut_1d", "-F", "entry=4", "-F", file("curve.cube")});
    // The requests curl would send are replayed from memory, so the test itself decides when the
    // event loop runs and can look at the moment in between.
    auto first = std::make_shared<MemoryExchange>(single.headers, single.body);
    auto second = std::make_shared<MemoryExchange>(multiple.headers, multiple.body);
    m_upload->receiveFile(first);
    m_upload->receiveMultipleFiles(second);
    // No event has been handled since the two calls, so an answer here would mean that a request
    // was worked off directly inside the call.
    EXPECT_EQ(first->answers + second->answers, 0);
    EXPECT_FALSE(store().getLibraryEntry("3d", 2).is_file_name_Set()) << "nothing stored before the answer";

    QElapsedTimer waited;
    waited.start();
    // The answers arrive as events, so they can come only while this loop runs. After 120 s it
    // gives up, and the status checks below then report which upload had no answer.
    while (first->answers + second->answers < 2 && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(first->status, 200) << first->answer.toStdString();
    EXPECT_EQ(second->status, 200) << second->answer.toStdString();
    EXPECT_EQ(store().getLibraryEntry("3d", 2).getFileName(), "grade.cube");
    // The two requests were under way together, so this also shows that neither file ended up in
    // the other's library.
    EXPECT_EQ(store().getLibraryEntry("1d", 3).getFileName(), "curve.cube");
    EXPECT_EQ(QFileInfo(path("lib/3d/03/binary")).size(), 215622);
    EXPECT_TRUE(snapshot("work").isEmpty());

    // A daemon that goes away with a check running answers nothing and leaves no work folder.
    auto late = std::make_shared<MemoryExchange>(single.headers, single.body);
    // The request is started and its owner destroyed at once, before the loop has had a chance to
    // deliver a result.
    m_upload->receiveFile(late);
    m_upload.reset();
    // Gives a result that was already queued the chance to arrive. It must be dropped, as the
    // object it was meant for is gone.
    QCoreApplication::processEvents();
    // The test keeps its own reference to the exchange, so the counter can be read after the
    // upload object has been destroyed.
    EXPECT_EQ(late->answers, 0);
    EXPECT_TRUE(snapshot("work").isEmpty());
}

TEST_F(UploadTest, PartsAreReadByTheirHeadersInAnyOrderAndSpelling)
{
    const QByteArray cube = colourfiles::cube3d(5);
    // Each part is a header block and a body. One block may hold several header lines, separated
    // by a carriage return and line feed.
    struct Case
    {
        const char* what;
        QList<QPair<QByteArray, QByteArray>> parts;
    };
    // The second case sends the file before its kind and entry are known, so the reader can't
    // choose the slot until it has seen the last part. Its entry has spaces around the number,
    // which must be ignored.
    const Case cases[] = {
        {"filename before name",
         {{"Content-Disposition: form-data; name=\"kind\"", "lut_3d"},
          {"Content-Disposition: form-data; name=\"entry\"", "3"},
          {"Content-Disposition: form-data; filename=\"look.cube\"; name=\"file\"\r\nContent-Type: application/octet-stream", cube}}},
        {"file first, lower-case headers, extra header",
         {{"content-disposition: form-data; name=\"file\"; filename=\"look.cube\"\r\ncontent-type: text/plain\r\nX-Extra: 1", cube},
          {"CONTENT-DISPOSITION: form-data; name=\"kind\"", "lut_3d"},
          {"Content-Disposition: form-data; name=\"entry\"", " 3 "}}},
    };
    // The header name is in lower case and the boundary in quotes, two more spellings that have to
    // be understood.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UploadResult result =
            send({{"content-type", "multipart/form-data; boundary=\"xyzzy\""}}, multipart("xyzzy", c.parts));
        EXPECT_EQ(result.status, 200) << result.answer.toStdString();
        EXPECT_EQ(readFile("lib/3d/03/look.cube"), cube);
        // A file without a kind is taken for the update package. Had the "kind" part not been
        // recognised, the LUT would have ended up here.
        EXPECT_FALSE(QFileInfo::exists(path("upload.pkg")));
    }
}

TEST_F(UploadTest, RefusedUploadsLeaveTheOldEntryAndSayWhy)
{
    // One column wider than the 4096 allowed, with a valid height.
    magick({"-size", "4097x2160", "xc:gray", path("files/wide.png")});
    magick({"-size", "8x8", "xc:gray", path("files/photo.jpg")});
    // A JPEG under a PNG's name, so a check by extension alone would let it through.
    QFile::copy(path("files/photo.jpg"), path("files/photo.png"));
    // Size 2 means 2 x 2 x 2 = 8 data lines, and only one line of numbers follows.
    writeFile("files/garbage.cube", "LUT_3D_SIZE 2\n0 0 0\nnot numbers\n");
    writeFile("files/big.cube", "LUT_3D_SIZE 99\n0 0 0\n");
    writeFile("files/word.cube", "LUT_3D_SIZE 2\n0 0 0\n0.5 abc 0.5\n");
    writeFile("files/word.spimtx", "1 0 0 0\n0 one 0 0\n0 0 1 0\n");
    writeFile("files/huge.spimtx", "1e300 0 0 0\n0 1 0 0\n0 0 -1e300 0\n");
    // A shaper line of zeros would take every input to the table's first point: black.
    writeFile("files/zeroshaper.3dl", colourfiles::threeDl17(0));
    // A line of four numbers among the triplets, and a coefficient just past the converter's bound.
    QList<QByteArray> fourValues = colourfiles::threeDl17(1023).split('\n');
    fourValues[200] = "1 2 3 4";
    writeFile("files/four.3dl", fourValues.join('\n'));
    // The limits are not symmetric: -128 itself is allowed while 128 is not. This value is just
    // below the lower one.
    writeFile("files/below.spimtx", "1 0 0 0\n0 1 0 0\n0 0 -128.000001 0\n");
    // The bytes look random but are computed from the position, so a failure can be repeated
    // exactly.
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + (i >> 3) * 104729) >> 2);
    writeFile("files/noise.orvumtx", noise);
    ASSERT_EQ(upload({"-F", "kind=lut_3d", "-F", "entry=5", "-F", file("grade.cube")}).status, 200);
    ASSERT_EQ(upload({"-F", "kind=matrix", "-F", "entry=5", "-F", file("grade.spimtx")}).status, 200);
    // A refusal while the slot is still empty. It comes before the snapshot, so whatever it might
    // leave there would belong to the old state.
    ASSERT_EQ(upload({"-F", "kind=overlay", "-F", "entry=5", "-F", file("photo.jpg")}).status, 400);
    magick({"-size", "8x8", "xc:blue", QStringLiteral("png32:") + path("files/ok.png")});
    ASSERT_EQ(upload({"-F", "kind=overlay", "-F", "entry=5", "-F", file("ok.png")}).status, 200);
    ASSERT_EQ(upload({"-F", "kind=image", "-F", "entry=5", "-F", file("ok.png")}).status, 200);
    // Slot 5 now holds an entry in each of the four libraries that the cases aim at, so a refused
    // upload has something to damage.
    const QMap<QString, QByteArray> before = snapshot("lib");
    // The lists are compared as well as the files, since an entry could vanish from the store
    // while its folder is untouched.
    const QString lists = listJson("3dLutLibrary") + listJson("overlayLibrary") + listJson("imageLibrary")
        + listJson("matrixLibrary");

    struct Case
    {
        QStringList form;
        const char* reason;
    };
    const QString cube = path("files/grade.cube");
    // The texts are parts of the expected answer. With ";filename=" curl sends another name than
    // the file's own, which is how the path and dot names get into the request. The kind is
    // compared with its case, so "LUT_3D" is unknown. Entries 0, 17 and a word are refused alike.
    const Case cases[] = {
        {{"-F", "kind=lut_3d", "-F", "entry=5", "-F", file("garbage.cube")},
         "File parser error: LUT_3D_SIZE 2 declares 8 data lines, the file has 1"},
        {{"-F", "kind=lut_3d", "-F", "entry=5", "-F", file("word.cube")}, "File parser error: line 3: 'abc' is not a number"},
        {{"-F", "kind=lut_3d", "-F", "entry=5", "-F", file("big.cube")}, "File"},
        {{"-F", "kind=lut_3d", "-F", "entry=5", "-F", file("curve.cube")},
         "Unknown or invalid file type: the file holds no 3D table"},
        {{"-F", "kind=lut_3d", "-F", "entry=5", "-F", file("ok.png")}, "Unknown or invalid file type"},
        {{"-F", "kind=lut_3d", "-F", "entry=5", "-F", "file=@" + cube + ";filename=../../binary"}, "invalid file name"},
        {{"-F", "kind=lut_3d", "-F", "entry=5", "-F", "file=@" + cube + ";filename=.."}, "invalid file name"},
        {{"-F", "kind=lut_3d", "-F", "entry=5", "-F", "file=@" + cube + ";filename=a/.hidden.cube"}, "invalid file name"},
        {{"-F", "kind=lut_3d", "-F", "entry=17", "-F", file("grade.cube")}, "entry is out of range"},
        {{"-F", "kind=lut_3d", "-F", "entry=0", "-F", file("grade.cube")}, "entry is out of range"},
        {{"-F", "kind=lut_3d", "-F", "entry=seven", "-F", file("grade.cube")}, "entry is out of range"},
        {{"-F", "kind=LUT_3D", "-F", "entry=5", "-F", file("grade.cube")}, "unknown upload kind"},
        {{"-F", "kind=image", "-F", "entry=5", "-F", file("wide.png")}, "Max Image Size is 4096x2160"},
        {{"-F", "kind=overlay", "-F", "entry=5", "-F", file("photo.png")}, "overlay must be a PNG"},
        {{"-F", "kind=amf", "-F", "entry=5", "-F", file("grade.cube")}, "OpenColorIO Error"},
        {{"-F", "kind=preset", "-F", "entry=11", "-F", file("grade.cube")}, "entry is out of range"},
        {{"-F", "kind=matrix", "-F", "entry=5", "-F", file("noise.orvumtx")}, "Unknown or invalid file type"},
        {{"-F", "kind=matrix", "-F", "entry=5", "-F", file("word.spimtx")},
         "Unknown or invalid file type: line 2: 'one' is not a number"},
        {{"-F", "kind=matrix", "-F", "entry=5", "-F", file("huge.spimtx")},
         "Unknown or invalid file type: line 1: the coefficient 1e+300 is beyond what the converter holds"},
        {{"-F", "kind=lut_3d", "-F", "entry=5", "-F", file("zeroshaper.3dl")},
         "File parser error: line 1: the shaper line's largest value is 0"},
        {{"-F", "kind=lut_3d", "-F", "entry=5", "-F", file("four.3dl")},
         "File parser error: line 201: '1 2 3 4' has 4 values; a triplet has 3"},
        {{"-F", "kind=matrix", "-F", "entry=5", "-F", file("below.spimtx")},
         "Unknown or invalid file type: line 3: the coefficient -128.000001 is beyond what the converter holds "
         "(-128 up to, not including, 128)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.join(' ').toStdString());
        const UploadResult result = upload(c.form);
        EXPECT_EQ(result.status, 400);
        // Exactly one answer: an error path that answers and then goes on to the normal end would
        // count two.
        EXPECT_EQ(result.answers, 1);
        EXPECT_TRUE(result.answer.contains(c.reason)) << result.answer.toStdString();
        EXPECT_TRUE(controlError().contains(QString::fromLatin1(c.reason))) << controlError().toStdString();
        // the status message names the file, the kind and the entry, and carries its time
        const QString message = store().systemStatus().getUpdateMsg().value(0);
        EXPECT_TRUE(message.startsWith("Error: ")) << message.toStdString();
        // Takes the kind back out of the form: mid(5) drops the five characters of "kind=".
        const QString kind = c.form.filter(QRegularExpression("^kind=")).value(0).mid(5);
        const QString filePart = c.form.filter(QRegularExpression("^file=@")).value(0);
        const int named = filePart.indexOf(QLatin1String(";filename="));
        // (the server keeps the last component of a client path)
        const QString fileName = QFileInfo(named < 0 ? filePart.mid(6) : filePart.mid(named + 10)).fileName();
        // missing
        EXPECT_TRUE(message.startsWith(QStringLiteral("Error: %1 (kind %2, entry ").arg(fileName, kind)))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.reason))) << message.toStdString();
        EXPECT_TRUE(QRegularExpression(R"( \(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC\)$)").match(message).hasMatch())
            << message.toStdString();
        // Compares names and contents of the whole library, so a replaced table in slot 5 or a
        // stray file in another slot fails the case.
        EXPECT_EQ(snapshot("lib"), before);
        EXPECT_EQ(listJson("3dLutLibrary") + listJson("overlayLibrary") + listJson("imageLibrary")
                      + listJson("matrixLibrary"),
                  lists);
        ++n;
    }
    EXPECT_TRUE(snapshot("work").isEmpty());
    // An unknown kind must be refused and not fall back to the update package.
    EXPECT_FALSE(QFileInfo::exists(path("upload.pkg")));
}

// A check whose table or description the system will not write is refused with the system's
// reason beside the words: "binary" a link into a missing folder (what a folder removed under the
// check gives), or /dev/full, a full disk, for the table or for the small "info", which waits in
// the file's buffer until it is closed and so must be seen failing there.
TEST_F(UploadTest, ATableTheSystemWillNotWriteIsRefusedWithTheSystemsReason)
{
    // The document has to be good enough to get as far as writing its table. With a simpler one
    // the check would already fail in OpenColorIO and the disk error would not be reached.
    writeFile("files/logc4.amf",
              "<aces:acesMetadataFile xmlns:aces=\"urn:ampas:aces:amf:v2.0\" version=\"2.0\"><aces:pipeline>"
              "<aces:inputTransform><aces:transformId>urn:ampas:aces:transformId:v1.5:IDT.ARRI.ARRI-LogC4.a1.v1"
              "</aces:transformId></aces:inputTransform><aces:outputTransform><aces:transformId>"
              "urn:ampas:aces:transformId:v1.5:ODT.Academy.Rec709_100nits_dim.a1.0.3</aces:transformId>"
              "</aces:outputTransform></aces:pipeline></aces:acesMetadataFile>\n");
    struct Case
    {
        const char* type;
        const char* file;
        const char* link; // in the slot, to target
        const char* target;
        const char* reason;
    };
    // The first link points into a folder that does not exist, so the file can't be created.
    // /dev/full can be opened, but what is written to it fails. The words before the colon are the
    // same for both; the system's reason tells them apart.
    const Case cases[] = {
        {"3d", "grade.cube", "binary", "gone/binary", "Unable to open binary file: No such file or directory"},
        {"3d", "grade.cube", "binary", "/dev/full", "Unable to open binary file: No space left on device"},
        {"1d", "curve.cube", "binary", "/dev/full", "Unable to open binary file: No space left on device"},
        {"3d", "grade.cube", "info", "/dev/full", "Unable to open info file: No space left on device"},
        {"amf", "logc4.amf", "binary", "/dev/full", "Unable to open binary file: No space left on device"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.link + " -> " + c.target);
        // Each case has its own folder, so a link from one can't affect the next.
        const QString slot = path(QStringLiteral("check/%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(slot));
        const QString file = slot + '/' + c.file;
        ASSERT_TRUE(QFile::copy(path(QStringLiteral("files/") + c.file), file));
        // The link is there before the check runs, so writing the output follows it to the target.
        ASSERT_TRUE(QFile::link(QString::fromLatin1(c.target), slot + '/' + c.link));
        QString reason;
        // The check is called directly, without a request or a worker thread, and its reason is
        // compared as a whole and not just searched for a part.
        EXPECT_FALSE(m_upload->checkUploadFile(file, QString::fromLatin1(c.type), reason));
        EXPECT_EQ(reason.toStdString(), c.reason);
    }
}

TEST_F(UploadTest, MalformedBodiesAreRefusedWithAnAnswer)
{
    ASSERT_EQ(upload({"-F", "kind=lut_3d", "-F", "entry=5", "-F", file("grade.cube")}).status, 200);
    // Not constant, because one of the cases is accepted and changes the library.
    QMap<QString, QByteArray> before = snapshot("lib");
    // A genuine curl request supplies the boundary, so the bodies made by hand use one as it
    // occurs in practice.
    const CapturedRequest good = captureCurl({"-F", "kind=lut_3d", "-F", "entry=5", "-F", file("grade.cube")});
    const QByteArray boundary = good.headers.value("Content-Type").section("boundary=", 1).toLatin1();
    ASSERT_FALSE(boundary.isEmpty());
    const QByteArray cube = colourfiles::cube3d(5);
    // Returns the header line without its end, so a case can append a file name or padding to it.
    const auto disposition = [](const char* name) {
        return QByteArray("Content-Disposition: form-data; name=\"") + name + "\"";
    };
    // The truncated case announces the full length but delivers 60 bytes less. A length of 0
    // stands for a request without Content-Length. An empty reason marks a body that has to be
    // accepted.
    struct Case
    {
        const char* what;
        QMap<QString, QString> headers;
        QByteArray body;
        qint64 length;
        const char* reason;
    };
    const QMap<QString, QString> form{{"Content-Type", "multipart/form-data; boundary=" + QString(boundary)}};
    const QByteArray wellFormed = multipart(boundary, {{disposition("kind"), "lut_3d"}, {disposition("entry"), "5"},
                                                       {disposition("file") + "; filename=\"x.cube\"", cube}});
    // The padded header line has more than 9000 characters, above the 8192 of the limit. Cutting 2
    // bytes off the well-formed body removes just the final line end, and cutting 60 removes the
    // closing delimiter as well.
    const Case cases[] = {
        {"truncated body", form, wellFormed.left(wellFormed.size() - 60), wellFormed.size(), "problem reading uploaded file"},
        {"closing delimiter without its line end", form, wellFormed.left(wellFormed.size() - 2), -1, ""},
        {"no closing delimiter", form, multipart(boundary, {{disposition("kind"), "lut_3d"}, {disposition("entry"), "5"}, {disposition("file") + "; filename=\"x.cube\"", cube}}, false), -1, "problem reading uploaded file"},
        {"no file part", form, multipart(boundary, {{disposition("kind"), "lut_3d"}, {disposition("entry"), "5"}}), -1, "request not in proper format"},
        {"file part without a file name", form, multipart(boundary, {{disposition("kind"), "lut_3d"}, {disposition("file"), cube}}), -1, "Missing params"},
        {"part without Content-Disposition", form, multipart(boundary, {{"Content-Type: text/plain", "x"}}), -1, "Content-Disposition is missing"},
        {"two files", form, multipart(boundary, {{disposition("file") + "; filename=\"a.cube\"", cube}, {disposition("file") + "; filename=\"b.cube\"", cube}}), -1, "more than one file"},
        {"no boundary", {{"Content-Type", "multipart/form-data"}}, wellFormed, -1, "could not find a valid boundary marker"},
        {"not a form", {{"Content-Type", "application/json"}}, wellFormed, -1, "could not find a valid boundary marker"},
        {"no Content-Length", form, wellFormed, 0, "Content-Length not set"},
        {"header line beyond 8 KiB", form, multipart(boundary, {{disposition("kind") + "; pad=\"" + QByteArray(9000, 'p') + "\"", "lut_3d"}}), -1, "too long"},
        {"only a preamble", form, QByteArray("nothing here\r\n"), -1, "request not in proper format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UploadResult result = send(c.headers, c.body, "upload", c.length);
        if (QByteArray(c.reason).isEmpty()) {
            // A close delimiter may end the body without a line end.
            EXPECT_EQ(result.status, 200) << result.answer.toStdString();
            // The accepted case has put x.cube into slot 5. Without a new snapshot, the refused
            // cases after it would be compared with the old content and fail.
            before = snapshot("lib");
            continue;
        }
        EXPECT_EQ(result.status, 400);
        EXPECT_TRUE(result.answer.contains(c.reason)) << result.answer.toStdString();
        EXPECT_EQ(snapshot("lib"), before);
    }
}

TEST_F(UploadTest, MultipleFilesGoIntoOneSlotThroughAPrivateSpool)
{
    writeFile("files/looks/a.cube", colourfiles::cube3d(5, "A"));
    const QString looks = path("files/looks/");
    // The last argument selects the reader for several files. The name is sent with a folder in
    // front, as a browser does for a folder upload, and only "a.cube" may reach the slot.
    const UploadResult stored = upload({"-F", "kind=lut_3d", "-F", "entry=4", "-F",
                                        "file=@" + looks + "a.cube;filename=looks/a.cube"},
                                       "multiple");
    EXPECT_EQ(stored.status, 200) << stored.answer.toStdString();
    EXPECT_EQ(readFile("lib/3d/04/a.cube"), colourfiles::cube3d(5, "A"));
    EXPECT_TRUE(QFileInfo::exists(path("lib/3d/04/binary")));
    // The files must not be collected inside the library, where a scan or another upload could
    // come across them.
    EXPECT_FALSE(QFileInfo::exists(path("lib/tmp")));
    EXPECT_TRUE(snapshot("work").isEmpty());
    EXPECT_EQ(store().getLibraryEntry("3d", 3).getFileName(), "a.cube");

    // Refused sets leave the slot as it was.
    const QMap<QString, QByteArray> before = snapshot("lib");
    writeFile("files/show.amf", "<aces:acesMetadataFile/>");
    struct Case
    {
        QStringList form;
        const char* reason;
    };
    // Without a kind this reader refuses the request, while the one for single files takes it for
    // an update package. The name "username" is refused because the slot keeps its own file under
    // that name.
    const Case cases[] = {
        {{"-F", "kind=amf", "-F", "entry=4", "-F", "selection=show.amf", "-F", "file=@" + path("files/show.amf")}, "OpenColorIO Error"},
        {{"-F", "entry=4", "-F", "file=@" + path("files/grade.cube")}, "unable to get path for entryNum=4"},
        {{"-F", "kind=lut_3d", "-F", "entry=40", "-F", "file=@" + path("files/grade.cube")}, "unable to get path"},
        {{"-F", "kind=lut_3d", "-F", "entry=4", "-F", "file=@" + path("files/grade.cube") + ";filename=username"}, "invalid file name"},
        // Every kind is checked as a single upload is: no unchecked table replaces the entry.
        {{"-F", "kind=lut_3d", "-F", "entry=4", "-F", "file=@" + path("files/show.amf") + ";filename=junk.txt"}, "Error"},
        {{"-F", "kind=lut_3d", "-F", "entry=4", "-F", "file=@" + looks + "a.cube", "-F", "file=@" + path("files/grade.cube")}, "more than one file"},
        {{"-F", "kind=lut_3d", "-F", "entry=4"}, "request not in proper format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const UploadResult result = upload(c.form, "multiple");
        EXPECT_EQ(result.status, 400);
        EXPECT_TRUE(result.answer.contains(c.reason)) << result.answer.toStdString();
        // Slot 4 holds the entry stored above and most cases aim at it, so a replacement that was
        // begun and then abandoned would be seen here.
        EXPECT_EQ(snapshot("lib"), before);
    }
    EXPECT_TRUE(snapshot("work").isEmpty());
}

} // namespace
