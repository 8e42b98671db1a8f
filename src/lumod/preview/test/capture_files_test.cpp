// The files of a capture: names, the entry folder, the unique user name, "info" and the TIFF
// writer, read back with libtiff's own tools.
#include "capture_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace lumodpreview;

namespace {

// Creates the parent folders first, so a test can put a file straight into an entry folder that
// does not exist yet, and replaces any earlier content. The ASSERT returns only from this helper:
// after a failed open the test is marked failed, but its caller carries on.
void writeText(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

std::string run(const std::string& command)
{
    // The shell's error output is merged into the text and the exit status is not looked at. A
    // tool that is not installed therefore shows up as a failed search, with the shell's message
    // printed beside it.
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return "cannot run " + command;
    char buffer[4096];
    size_t n;
    // Appends by the count read, since fread puts no terminating zero in the buffer; a count of
    // zero ends the loop.
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    ::pclose(p);
    return out;
}

} // namespace

TEST(CaptureNames, KindsFolderAndAcceptableNames)
{
    // The text after the last dot decides, letter case included: "a.b.tiff" is a TIFF, while
    // "shot.TIFF" and the near spellings "tif" and "jpeg" are refused.
    const std::pair<const char*, CaptureKind> kinds[] = {
        {"shot.tiff", CaptureKind::Tiff},        {"shot.png", CaptureKind::Png},
        {"shot.jpg", CaptureKind::Jpeg},         {"shot.TIFF", CaptureKind::Unsupported},
        {"shot.tif", CaptureKind::Unsupported},  {"shot.jpeg", CaptureKind::Unsupported},
        {"a.b.tiff", CaptureKind::Tiff},         {"shot", CaptureKind::Unsupported},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(captureKindOf(k.first), k.second) << k.first;
    EXPECT_EQ(bitsPerComponent(CaptureKind::Tiff), 16);
    EXPECT_EQ(bitsPerComponent(CaptureKind::Png), 8);
    // The entry number is padded to at least two digits and never cut: 3 gives "03", 123 stays
    // "123".
    EXPECT_EQ(imageEntryFolder("/lib", 3), QString("/lib/library/im/03/"));
    EXPECT_EQ(imageEntryFolder("/lib", 123), QString("/lib/library/im/123/"));

    // Refused are the empty name, a leading dot, both kinds of slash and control characters (line
    // feed and 0x7F). Colons must pass, because a timecode such as 10:00:00:00 can be the name.
    const std::pair<QString, bool> names[] = {
        {"shot.tiff", true},   {"shot (2).png", true}, {"", false},          {".tiff", false},
        {"a/b.tiff", false},   {"..tiff", false},      {"../x.tiff", false}, {"a\\b.tiff", false},
        {"x\n.tiff", false},   {QString("x") + QChar(0x7F) + ".tiff", false}, {"10:00:00:00.tiff", true},
    };
    for (const auto& n : names)
        EXPECT_EQ(captureNameAcceptable(n.first), n.second) << n.first.toStdString();
}

TEST(CaptureNames, UniqueUserNameCountsOtherEntriesOnly)
{
    QTemporaryDir lib;
    const QString root = lib.path() + "/library/im/";
    writeText(root + "01/username", "shot");
    writeText(root + "02/username", "other");
    writeText(root + "03/username", "shot (2)"); // the entry being written: its name goes
    // "shot" is taken by entry 01. "shot (2)" is held only by entry 03, which is the one left out,
    // so it counts as free.
    EXPECT_EQ(uniqueUserName(lib.path(), "shot", "03"), QString("shot (2)"));
    EXPECT_EQ(uniqueUserName(lib.path(), "fresh", "03"), QString("fresh"));
    writeText(root + "04/username", "shot (2)");
    // With entry 04 holding "shot (2)" as well, the count moves on to 3.
    EXPECT_EQ(uniqueUserName(lib.path(), "shot", "03"), QString("shot (3)"));
    // Exact text only: a line feed makes another name.
    writeText(root + "05/username", "kept\n");
    EXPECT_EQ(uniqueUserName(lib.path(), "kept", "03"), QString("kept"));
    EXPECT_EQ(infoText(1920, 1080, 16), QString("Width 1920\nHeight 1080\nBitsPerComponent 16\nSamplesPerPixel 3\n"));
}

TEST(CaptureFiles, ReplacingTheEntryLeavesExactlyPictureInfoAndUserName)
{
    QTemporaryDir lib;
    const QString folder = lib.path() + "/03/";
    // The old picture, the old info and a hidden leftover must all go, while the new picture waits
    // in the same folder under its temporary name and has to survive the clearing until it is
    // renamed.
    writeText(folder + "old.tiff", "old picture");
    writeText(folder + "info", "old info");
    writeText(folder + ".hidden", "x");
    writeText(folder + ".part.tiff", "new picture");
    ASSERT_TRUE(replaceEntryFiles(folder, ".part.tiff", "shot.tiff", "the info", "shot"));
    QDir dir(folder);
    // QDir::Hidden is needed here, or a remaining ".hidden" or ".part.tiff" would go unnoticed.
    // Sorting by name gives the fixed order that the list comparison relies on.
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden, QDir::Name), QStringList({"info", "shot.tiff", "username"}));
    QFile user(folder + "username");
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    EXPECT_EQ(user.readAll(), QByteArray("shot"));
}

TEST(CaptureFiles, TiffOfAFrameHasTheTagTableAndTheSamplesUnchanged)
{
    QTemporaryDir dir;
    const uint32_t width = 6, height = 4;
    // Six bytes a pixel: three components of 16 bits, low byte first.
    std::vector<uint8_t> frame(width * height * 6);
    for (size_t i = 0; i < frame.size() / 2; ++i) {
        // Gives neighbouring components different values, so swapped bytes or shifted samples
        // show. Component 1 is 2748, 0x0ABC, stored as BC 0A; component 24 passes 65535 and wraps
        // to 25.
        const uint16_t v = uint16_t(i * 2731 + 17);
        frame[2 * i] = uint8_t(v & 0xFF);
        frame[2 * i + 1] = uint8_t(v >> 8);
    }
    const QString path = dir.path() + "/shot.tiff";
    ASSERT_TRUE(writeTiff16(path, frame.data(), width, height));

    const std::string dump = run("tiffdump '" + path.toStdString() + "'");
    // tiffdump prints each tag as number, type, count and values, so a changed type fails as well
    // as a changed value. The description counts 20 because its 19 characters are followed by a
    // terminating zero. One row per strip makes each line a strip of its own.
    for (const char* tag : {"ImageWidth (256) SHORT (3) 1<6>", "ImageLength (257) SHORT (3) 1<4>",
                            "BitsPerSample (258) SHORT (3) 3<16 16 16>", "Photometric (262) SHORT (3) 1<2>",
                            "ImageDescription (270) ASCII (2) 20<Captured by Tintora\\0>",
                            "Orientation (274) SHORT (3) 1<1>", "SamplesPerPixel (277) SHORT (3) 1<3>",
                            "RowsPerStrip (278) SHORT (3) 1<1>", "PlanarConfig (284) SHORT (3) 1<1>"})
        EXPECT_NE(dump.find(tag), std::string::npos) << tag << "\n" << dump;
    EXPECT_NE(dump.find("Magic: 0x4949"), std::string::npos) << dump; // little-endian
    const std::string info = run("tiffinfo '" + path.toStdString() + "'");
    EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos) << info;

    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
    ASSERT_NE(tiff, nullptr);
    std::vector<uint8_t> line(width * 6);
    for (uint32_t y = 0; y < height; ++y) {
        // libtiff hands 16-bit samples over in the host's byte order, so comparing bytes with the
        // low-byte-first frame holds on a little-endian host.
        ASSERT_EQ(TIFFReadScanline(tiff, line.data(), y, 0), 1);
        EXPECT_EQ(0, std::memcmp(line.data(), &frame[y * width * 6], width * 6)) << y;
    }
    TIFFClose(tiff);

    // The writer does not create a missing folder; it reports the failure by returning false.
    EXPECT_FALSE(writeTiff16(dir.path() + "/missing/shot.tiff", frame.data(), width, height));
}
