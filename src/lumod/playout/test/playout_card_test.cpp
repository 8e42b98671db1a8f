// The playout worker on the simulated board: the start's clear, the double buffer, the
// pattern, built-in and library sources, the fit in the board's frame, websocket frames, the
// calibration pattern and RGB-triplet pixels. Slots are called directly on the test thread.
#include "TavoPlayout.h"
#include "test_support.h"
#include "tiff_fixture.h"

#include "OAIRgbRange.h"
#include "OAITransfer.h"
#include "OAIVideoConvertChoice.h"
#include "kvx3devicescanner.h"
#include "kvx3sim/kvx3sim.h"
#include "kvx3syscallport.h"
#include "tavosupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QJsonArray>


#include <cstdlib>
#include <memory>

using namespace OpenAPI;
using playout::Frame48;

namespace {

// Drives a TavoPlayout worker against a simulated board and judges it by the board's memory and
// its output-frame register. The fixture creates the board in a temporary folder, sets format,
// frame size and pixel format, and builds the worker last; a test then starts the worker, hands it
// settings through its slots and reads the result back with onAir and frameAt. The start leaves
// frame 13 on air. A new picture goes into the other playout frame and the register then moves
// there, so the first picture is expected in frame 12 and the next in frame 13.
constexpr uint32_t kWidth = 1920, kHeight = 1080;
constexpr uint32_t kFrameStoreOutputFrame = 7;  // channel 2's output-frame register

struct Rgb {
    uint16_t r, g, b;
};

// A 16-bit RGB TIFF of one colour.
bool writeTiff(const QString& path, uint32_t w, uint32_t h, Rgb colour)
{
    // The callback picks red, green or blue by component index and ignores its other two
    // arguments, which makes the image one flat colour.
    const uint16_t rgb[3] = {colour.r, colour.g, colour.b};
    return ::writeTiff(path, w, h, [&rgb](uint32_t, uint32_t, uint32_t c) { return rgb[c]; });
}

// The same picture as a big-endian LZW file, rewritten by tiffcp.
bool writeBigEndianLzwTiff(const QString& path, uint32_t w, uint32_t h, Rgb colour)
{
    const QString plain = path + ".plain.tif";
    if (!writeTiff(plain, w, h, colour))
        return false;
    const auto run = testsupport::run("/usr/bin/tiffcp", {"-B", "-c", "lzw", plain, path});
    // The intermediate file is removed before the exit code is looked at, so neither outcome
    // leaves it beside the wanted image.
    QFile::remove(plain);
    return run.exitCode == 0;
}

class PlayoutCard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        // The same path creates the board here and is exported for the code that opens device 0,
        // so it has to be set before the scanner and the worker come into play.
        _sim = _dir.path("sim").toStdString();
        ::setenv("ORVU_KVX3_SIM", _sim.c_str(), 1);
        KVX3InstallSyscallPort(nullptr);
        std::string error;
        ASSERT_TRUE(kvx3sim::CreateBoard(_sim, 0, 0x10922400, kvx3sim::ClockMode::Stepped, &error)) << error;
        _board = kvx3sim::Board::Open(_sim, 0, &error);
        // A fatal failure leaves SetUp at once, so the lines below do not run with a null board.
        // The test body is then skipped, but TearDown still runs.
        ASSERT_TRUE(_board) << error;
        // 1080p30 with 16 MiB frames: a 48-bit frame of 12,441,600 bytes fits one frame.
        ASSERT_TRUE(CKVX3DeviceScanner::GetDeviceAtIndex(0, _setup));
        ASSERT_TRUE(_setup.SetVideoFormat(KVX3_FORMAT_1080p_3000));
        ASSERT_TRUE(_board->Poke(1, 0x203, 0x20300000, 20)); // 16 MiB, set by software (bit 29)
        ASSERT_TRUE(_setup.SetFrameBufferFormat(KVX3_CHANNEL2, KVX3_FBF_48BIT_RGB, false,
                                                KVX3VPIDTransferCharacteristics(0),
                                                KVX3VPIDColorimetry(0), KVX3VPIDLuminance(0)));
        ::setenv("LUMOD_TEST_IMAGE_DIR", _dir.path("images").toLocal8Bit().constData(), 1);
        QDir().mkpath(_dir.path("images"));
        _playout = std::make_unique<TavoPlayout>(QMap<QString, QVariant>{{"device", 0}, {"libDir", _dir.path("lib")}});
        // No receiver object is given, so the lambda runs directly at the emission. The connection
        // ends with the worker, which TearDown destroys while _emitted still exists.
        QObject::connect(_playout.get(), &TavoPlayout::getRGBTripletActualValue,
                         [this](const QJsonObject& o) { _emitted.append(o); });
    }

    void TearDown() override
    {
        // The order is the reverse of SetUp: the worker goes first, then the card handle, then the
        // board, and only then the environment variables that lead to them.
        _playout.reset();
        _setup.Close();
        _board.reset();
        ::unsetenv("LUMOD_TEST_IMAGE_DIR");
        ::unsetenv("ORVU_KVX3_SIM");
    }

    // Reads the frame number being put out. A failed read is reported with EXPECT because ASSERT
    // returns without a value, which does not compile in a function that returns one.
    uint32_t onAir()
    {
        uint32_t frame = 0;
        EXPECT_TRUE(_board->Peek(kFrameStoreOutputFrame, frame));
        return frame;
    }

    // Reads one raster from the start of a frame and leaves out the rest of it. With 16 MiB
    // frames, frame 12 starts at byte 201,326,592, and 12,441,600 of its 16,777,216 bytes are
    // read. The bytes go straight into the pixel words without conversion.
    Frame48 frameAt(uint32_t frame)
    {
        Frame48 f(size_t(kWidth) * kHeight);
        EXPECT_TRUE(_board->ReadMemory(frame * _board->FrameBytes(), f.data(), f.size() * 6));
        return f;
    }

    // The frame is stored line by line, so pixel 960,540 is element 540 x 1920 + 960 = 1,037,760.
    // There is no range check: x has to stay below kWidth and y below kHeight.
    static Rgb at(const Frame48& f, uint32_t x, uint32_t y)
    {
        const auto& p = f[size_t(y) * kWidth + x];
        return {p.r, p.g, p.b};
    }

    // A 0 for convert or range leaves that field unset instead of passing 0 on, so a test can tell
    // "not given" from a chosen value.
    static OAIFrameStore store(bool dynamic, int entry, int convert = 0, int range = 0)
    {
        OAIFrameStore s;
        s.setEnabled(true);
        s.setDynamic(dynamic);
        s.setLibraryEntry(entry);
        if (convert)
            s.setConvert(TavoSupport::oaiEnum<OAIVideoConvertChoice>(convert));
        if (range)
            s.setRgbRange(TavoSupport::oaiEnum<OAIRgbRange>(range));
        return s;
    }

    // For tests that need the playout flag on. Those about websocket frames and the calibration
    // pattern call start alone, since these sources are taken with the flag off too.
    void startPlaying()
    {
        _playout->start();
        _playout->setPlayout(true);
    }

    // Library entries count from 1 in list order, so the first name is entry 1 and its file
    // belongs in the folder library/im/01.
    QList<OAILibraryEntry> library(const QStringList& names)
    {
        QList<OAILibraryEntry> list;
        for (const QString& n : names) {
            OAILibraryEntry e;
            e.setFileName(n);
            list.append(e);
        }
        return list;
    }

    // Declared first and therefore destroyed last, after the members that work with files in this
    // folder.
    testsupport::TempDir _dir;
    std::string _sim;
    std::unique_ptr<kvx3sim::Board> _board;
    CKVX3Card _setup;
    std::unique_ptr<TavoPlayout> _playout;
    // The payload of each getRGBTripletActualValue signal in order of arrival. It stays empty when
    // a request is refused.
    QList<QJsonObject> _emitted;
};

// A pixel within `tolerance` codes of the expected colour in every component.
::testing::AssertionResult nearRgb(const Rgb& a, int r, int g, int b, int tolerance)
{
    // The components are promoted to int before the subtraction, so 0 - 1 gives -1 and not 65535.
    // A tolerance of 0 asks for equality.
    if (std::abs(a.r - r) <= tolerance && std::abs(a.g - g) <= tolerance && std::abs(a.b - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << a.r << "," << a.g << "," << a.b << " expected " << r
                                         << "," << g << "," << b;
}

// Fills frames 12 to 20 with a non-zero byte first, so that whatever the start writes, and how far
// it writes, can be seen afterwards.
TEST_F(PlayoutCard, StartClearsOneRasterInEachPlayoutFrameAndLeavesFrameThirteenOnAir)
{
    const uint64_t frameBytes = _board->FrameBytes();
    const std::vector<uint8_t> dirt(frameBytes, 0xAB);
    for (uint32_t frame = 12; frame <= 20; ++frame)
        ASSERT_TRUE(_board->WriteMemory(frame * frameBytes, dirt.data(), dirt.size()));
    // The capture has to exist before the start, as both expected messages are logged during it.
    testsupport::MessageCapture log;
    _playout->start();
    EXPECT_TRUE(log.contains("device( 0 ) open"));
    EXPECT_TRUE(log.contains("playout started"));
    EXPECT_EQ(onAir(), 13u);
    // The indices count within the pair of playout frames: 0 stands for frame 12 and 1 for frame
    // 13. The next picture therefore goes into frame 12.
    EXPECT_EQ(_playout->shownFrameIndex(), 1u);
    EXPECT_EQ(_playout->nextFrameIndex(), 0u);
    const uint64_t raster = uint64_t(kWidth) * kHeight * 6;
    for (uint32_t frame : {12u, 13u}) {
        std::vector<uint8_t> bytes(frameBytes);
        ASSERT_TRUE(_board->ReadMemory(frame * frameBytes, bytes.data(), bytes.size()));
        // Counting both parts pins the length of the clear: 12,441,600 zero bytes, then 4,335,616
        // bytes still holding 0xAB. A clear of the whole frame would fail the second count.
        EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + raster, 0), int64_t(raster)) << frame;
        EXPECT_EQ(std::count(bytes.begin() + raster, bytes.end(), 0xAB), int64_t(frameBytes - raster)) << frame;
    }
    for (uint32_t frame = 14; frame <= 20; ++frame) {
        std::vector<uint8_t> bytes(frameBytes);
        ASSERT_TRUE(_board->ReadMemory(frame * frameBytes, bytes.data(), bytes.size()));
        EXPECT_EQ(bytes, dirt) << "frame " << frame;
    }
    EXPECT_EQ(_board->FrameTransferOverruns().count, 0u);
    // Reading channel 2 as display, enabled.
    uint32_t control = 0;
    ASSERT_TRUE(_board->Peek(5, control));
    EXPECT_EQ(control & 0x81u, 0u);
}

TEST_F(PlayoutCard, PicturesAlternateBetweenFramesTwelveAndThirteen)
{
    startPlaying();
    ASSERT_EQ(onAir(), 13u);
    // The start leaves 13 on air, so the first picture goes to 12. Entry 1000 comes twice, with
    // another entry between, and moves the output on both times.
    const uint32_t expected[] = {12, 13, 12, 13};
    int i = 0;
    for (int entry : {1000, 1002, 1000, 1001}) {
        _playout->setFrameStore(store(false, entry));
        EXPECT_EQ(onAir(), expected[i++]) << entry;
    }
    // The tick re-asserts the frame on air while playing; with playout off it leaves it.
    ASSERT_TRUE(_board->Poke(kFrameStoreOutputFrame, 3));
    _playout->updatePlayout();
    EXPECT_EQ(onAir(), 13u);
    _playout->setPlayout(false);
    // Frame 3 belongs to neither side of the double buffer, so any write of the register by the
    // worker would show.
    ASSERT_TRUE(_board->Poke(kFrameStoreOutputFrame, 3));
    _playout->updatePlayout();
    EXPECT_EQ(onAir(), 3u);
    _playout->setFrameStore(store(false, 1002));  // no source change while off
    EXPECT_EQ(onAir(), 3u);
}

TEST_F(PlayoutCard, PatternEntriesPlayTheirPatterns)
{
    startPlaying();
    struct Row {
        int entry;
        int transfer, range;  // pipeline description (0: unset)
        uint32_t x, y;
        Rgb expected;
    };
    // Narrow levels here are 10-bit codes times 64: 940 x 64 = 60160 for white, and 75 % is 64 +
    // 0.75 x 876 = 721, times 64 = 46144. The 12-bit ramp steps by 16 per column, so column 1000
    // holds 16000.
    const Row rows[] = {
        {1000, 0, 0, 500, 500, {0, 0, 0}},              // black, full range
        {1001, 0, 0, 100, 10, {65535, 65535, 65535}},   // 100 % bars: white
        {1001, 0, 0, 1000, 10, {65535, 0, 65535}},      // magenta, the fifth bar
        {1002, 0, 0, 100, 10, {49152, 49152, 49152}},   // 75 % bars at full range
        {1003, 0, 0, 100, 10, {46144, 46144, 46144}},   // SMPTE bars: narrow levels
        {1004, 0, 0, 1000, 7, {16000, 16000, 16000}},   // 12-bit ramp
        {1005, 0, 0, 10, 20, {480, 480, 480}},          // diagonal ramp (x + y) x 16
        {1006, 0, 0, 960, 540, {32768, 32768, 32768}},  // zone plate centre
        {1007, 0, 0, 0, 0, {65216, 65216, 65216}},      // border
        {1007, 0, 0, 100, 100, {4096, 4096, 4096}},
        {1008, 0, 0, 960, 100, {60160, 60160, 60160}},  // cross, SDR at narrow levels
        {1008, 0, 0, 100, 100, {0, 0, 0}},
        {1008, 0, 3, 960, 100, {65535, 65535, 65535}},  // pipeline "SMPTE Narrow": full levels
        {1008, 3, 0, 960, 100, {46144, 46144, 46144}},  // HLG
        {1008, 4, 3, 960, 100, {38010, 38010, 38010}},  // PQ, full levels
    };
    for (const Row& r : rows) {
        // A fresh description per row keeps the transfer or range of an earlier row from carrying
        // over into one that leaves them unset.
        OAISDI pipeline;
        if (r.transfer)
            pipeline.setTransfer(TavoSupport::oaiEnum<OAITransfer>(r.transfer));
        if (r.range)
            pipeline.setRgbRange(TavoSupport::oaiEnum<OAIRgbRange>(r.range));
        // The description goes in before the entry, so that the picture drawn for the entry
        // already follows it.
        _playout->setPipelineConfig(pipeline, QString());
        _playout->setFrameStore(store(false, r.entry));
        // The frame is found through onAir, so the check does not depend on which of the two
        // frames a row lands in.
        const Rgb p = at(frameAt(onAir()), r.x, r.y);
        EXPECT_EQ(p.r, r.expected.r) << r.entry << " at " << r.x << "," << r.y;
        EXPECT_EQ(p.g, r.expected.g) << r.entry;
        EXPECT_EQ(p.b, r.expected.b) << r.entry;
    }
}

TEST_F(PlayoutCard, BuiltInImagesFromTheTestImageFolder)
{
    // The order is that of entries 2000 to 2004, with the names used for rasters narrower than
    // 3840 pixels.
    const char* names[] = {"ebu_hdr-hlg_colour_bars_1920_1080_rgb444p16be_lzw.tif", "BT2111HLGNarrowHD.tif",
                           "BT2111PQNarrowHD.tif", "BT2111PQWideHD.tif",
                           "BT.2111-NBCU-FancyBars-HLG-NR-1080P.tiff"};
    for (int i = 0; i < 5; ++i) {
        // Each file gets its own colour, so a mixed-up entry shows: entry 2002 has to give 12000,
        // 20014, 65533. Values such as 65533 would also not survive a reduction to 8 bits within
        // the tolerance of 1.
        const Rgb colour{uint16_t(10000 + 1000 * i), uint16_t(20000 + 7 * i), uint16_t(65535 - i)};
        const QString path = _dir.path("images/") + names[i];
        // The first and the last as big-endian LZW, as their delivered files are.
        ASSERT_TRUE(i % 2 == 0 ? writeBigEndianLzwTiff(path, 64, 36, colour) : writeTiff(path, 64, 36, colour));
    }
    startPlaying();
    for (int i = 0; i < 5; ++i) {
        _playout->setFrameStore(store(false, 2000 + i));
        const Frame48 f = frameAt(onAir());
        // 64 x 36, smaller than the raster: centred unscaled at 928, 522.
        EXPECT_TRUE(nearRgb(at(f, 960, 540), 10000 + 1000 * i, 20000 + 7 * i, 65535 - i, 1));
        EXPECT_TRUE(nearRgb(at(f, 928, 522), 10000 + 1000 * i, 20000 + 7 * i, 65535 - i, 1));
        EXPECT_TRUE(nearRgb(at(f, 927, 522), 0, 0, 0, 0));
        EXPECT_TRUE(nearRgb(at(f, 992, 557), 0, 0, 0, 0));
    }
}

TEST_F(PlayoutCard, MissingTestImageFolderIsNotReplacedByTheWorkingDirectory)
{
    const QString name = "BT2111PQWideHD.tif";
    // A readable image with the right name lies in the directory that becomes the current one. A
    // lookup that fell back to a relative path would find it and put frame 12 on air.
    ASSERT_TRUE(writeTiff(_dir.path(name), 64, 36, {1, 2, 3}));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(_dir.path("")));
    ::setenv("LUMOD_TEST_IMAGE_DIR", _dir.path("no-such-folder").toLocal8Bit().constData(), 1);
    startPlaying();
    _playout->setFrameStore(store(false, 2003));
    // The current directory belongs to the whole process, so it is put back before the check and
    // before the temporary folder goes away.
    QDir::setCurrent(previous);
    EXPECT_EQ(onAir(), 13u);  // nothing went out
}

TEST_F(PlayoutCard, LibraryEntryThreeOfThreePlaysAndFourOfThreeDoesNot)
{
    // Only entry 3 gets a file; a.tif and b.tif are mere names that give the list its length.
    QDir().mkpath(_dir.path("lib/library/im/03"));
    QImage png(32, 16, QImage::Format_RGB888);
    png.fill(QColor(255, 128, 1));
    ASSERT_TRUE(png.save(_dir.path("lib/library/im/03/chart.png")));
    startPlaying();
    _playout->setImageLibrary(library({"a.tif", "b.tif", "chart.png"}));
    _playout->setFrameStore(store(false, 3));
    ASSERT_EQ(onAir(), 12u);
    // 8-bit components become v x 256.
    EXPECT_TRUE(nearRgb(at(frameAt(12), 960, 540), 65280, 32768, 256, 0));
    testsupport::MessageCapture log;
    // Entry 4 is past the end of the list and outside the pattern and built-in numbers, so it has
    // no source and the picture on air stays.
    _playout->setFrameStore(store(false, 4));
    EXPECT_TRUE(log.contains("No Library Entry Found"));
    EXPECT_EQ(onAir(), 12u);
    // A stored name that would leave the entry's folder is refused.
    _playout->setImageLibrary(library({"a.tif", "../03/chart.png", "chart.png"}));
    // From folder 02 this name would lead to the existing chart.png in folder 03, so a missing
    // file cannot be what keeps it off the air.
    _playout->setFrameStore(store(false, 2));
    EXPECT_EQ(onAir(), 12u);
}

TEST_F(PlayoutCard, FitRowsInThePlayoutFrame)
{
    QDir().mkpath(_dir.path("lib/library/im/01"));
    QDir().mkpath(_dir.path("lib/library/im/02"));
    const Rgb colour{30000, 20000, 10000};
    ASSERT_TRUE(writeTiff(_dir.path("lib/library/im/01/wide.tif"), 1920, 800, colour));
    ASSERT_TRUE(writeTiff(_dir.path("lib/library/im/02/small.tif"), 640, 480, colour));
    startPlaying();
    _playout->setImageLibrary(library({"wide.tif", "small.tif"}));
    struct Row {
        int entry, convert, range;
        uint32_t left, top, width, height;
        uint16_t border;
    };
    // The wide image has the raster's width, so it is fitted: 800 lines leave (1080 - 800) / 2 =
    // 140 above. Scaling the small one by 1080 / 480 = 2.25 makes it 1440 wide, with 240 columns
    // left on each side.
    const Row rows[] = {
        {1, 0, 2, 0, 140, 1920, 800, 4096},  // "SMPTE Full": border 4096
        {1, 0, 3, 0, 140, 1920, 800, 0},     // "SMPTE Narrow": 0
        {2, 1, 0, 640, 300, 640, 480, 0},    // "VideoConvertActual": centred unscaled
        {2, 2, 1, 240, 0, 1440, 1080, 0},    // "VideoConvertScale": pillars, "Auto" range
    };
    for (const Row& r : rows) {
        _playout->setFrameStore(store(false, r.entry, r.convert, r.range));
        const Frame48 f = frameAt(onAir());
        const uint32_t right = r.left + r.width - 1, bottom = r.top + r.height - 1;
        // Two opposite corners fix all four edges of the rectangle. One code of tolerance covers
        // rounding in the resampling, while the border has to match exactly.
        for (auto corner : {std::make_pair(r.left, r.top), std::make_pair(right, bottom)})
            EXPECT_TRUE(nearRgb(at(f, corner.first, corner.second), colour.r, colour.g, colour.b, 1))
                << r.entry << " inside at " << corner.first << "," << corner.second;
        // At 0 there is no band on that side, and top - 1 would wrap round in unsigned arithmetic.
        // For the first row the lines tested are 139 and 940.
        if (r.top > 0) {
            EXPECT_TRUE(nearRgb(at(f, r.left, r.top - 1), r.border, r.border, r.border, 0)) << r.entry;
            EXPECT_TRUE(nearRgb(at(f, right, bottom + 1), r.border, r.border, r.border, 0)) << r.entry;
        }
        if (r.left > 0) {
            EXPECT_TRUE(nearRgb(at(f, r.left - 1, r.top), r.border, r.border, r.border, 0)) << r.entry;
            EXPECT_TRUE(nearRgb(at(f, right + 1, bottom), r.border, r.border, r.border, 0)) << r.entry;
        }
    }
}

TEST_F(PlayoutCard, WebSocketFramesOfTheExactSizeWhileDynamic)
{
    _playout->start();  // playout flag off: frames are still taken
    QByteArray frame = "FS02";
    QByteArray pixels(int(kWidth * kHeight * 6), 0);
    // The first four pixels hold the bytes 1 to 24, so byte order and component order both show:
    // bytes 1 and 2 become 0x0201 in the first red, bytes 23 and 24 become 0x1817 in the fourth
    // blue.
    for (int i = 0; i < 6 * 4; ++i)
        pixels[i] = char(i + 1);
    frame += pixels;
    // Entry 0 has no source, so the move to frame 12 below comes from the websocket frame and not
    // from this call.
    _playout->setFrameStore(store(true, 0));
    _playout->setFrameBufferFromWebSocket(frame);
    ASSERT_EQ(onAir(), 12u);
    const Frame48 f = frameAt(12);
    EXPECT_EQ(f[0].r, 0x0201);
    EXPECT_EQ(f[3].b, 0x1817);
    // One byte too many, one too few, and the right length under another tag: each has to be
    // dropped without moving the output.
    for (const QByteArray& wrong : {frame + 'x', frame.left(frame.size() - 1), "FS03" + pixels})
        _playout->setFrameBufferFromWebSocket(wrong);
    EXPECT_EQ(onAir(), 12u);
    _playout->setFrameStore(store(false, 0));  // not dynamic
    _playout->setFrameBufferFromWebSocket(frame);
    EXPECT_EQ(onAir(), 12u);
}

TEST_F(PlayoutCard, CalibrationPatternWhileDynamic)
{
    _playout->start();
    OAICalibrationPattern pattern;
    OAIPatternColor fg, bg;
    fg.setDepth(8);
    fg.setRed(255);
    fg.setGreen(0);
    fg.setBlue(16);
    bg.setDepth(16);
    bg.setRed(4096);
    bg.setGreen(4096);
    bg.setBlue(4096);
    OAIPatternRect rect;
    // The rectangle is given in fractions of the raster: 0.5 x 1920 = 960 for the first column and
    // 0.25 x 1920 = 480 columns from there.
    rect.setXstart(0.5);
    rect.setYstart(0.5);
    rect.setWidth(0.25);
    rect.setHeight(0.25);
    pattern.setFgColor(fg);
    pattern.setBgColor(bg);
    pattern.setFgRect(rect);
    _playout->setFrameStore(store(false, 0));
    _playout->setCalibrationPattern(pattern);
    EXPECT_EQ(onAir(), 13u);  // not dynamic: nothing drawn
    _playout->setFrameStore(store(true, 0));
    _playout->setCalibrationPattern(pattern);
    // Frame 12 means the output moved once. Had switching to dynamic also drawn the pattern
    // refused before, the second picture would have gone on to frame 13.
    ASSERT_EQ(onAir(), 12u);
    const Frame48 f = frameAt(12);
    // Columns 960..1439 (rw 479), lines 540..809 (rh 269).
    EXPECT_TRUE(nearRgb(at(f, 960, 540), 65280, 0, 4096, 0));
    EXPECT_TRUE(nearRgb(at(f, 1439, 809), 65280, 0, 4096, 0));
    EXPECT_TRUE(nearRgb(at(f, 1440, 809), 4096, 4096, 4096, 0));
    EXPECT_TRUE(nearRgb(at(f, 1439, 810), 4096, 4096, 4096, 0));
    EXPECT_TRUE(nearRgb(at(f, 959, 540), 4096, 4096, 4096, 0));
    // A triplet pixel goes over the calibration picture, into the other frame.
    _playout->setRGBTripletValueInFrameStore({{"x", 960}, {"y", 540}, {"r", 1}, {"g", 2}, {"b", 3}});
    ASSERT_EQ(_emitted.size(), 1);
    ASSERT_EQ(onAir(), 13u);
    // Frame 13 last held the cleared raster, so calibration colours around the new pixel show that
    // the whole picture was written there and not just one pixel.
    const Frame48 g = frameAt(13);
    EXPECT_TRUE(nearRgb(at(g, 960, 540), 16, 32, 48, 0));
    EXPECT_TRUE(nearRgb(at(g, 961, 540), 65280, 0, 4096, 0));
    EXPECT_TRUE(nearRgb(at(g, 959, 540), 4096, 4096, 4096, 0));
}

TEST_F(PlayoutCard, TripletPixelsChangeOnePixelOfThePictureOnAir)
{
    startPlaying();
    _playout->setFrameStore(store(false, 1007));  // border and cross: background 4096
    const uint32_t before = onAir();
    QJsonObject request{{"type", "rgbtriplet"}, {"x", 10}, {"y", 20}, {"r", 4095}, {"g", 0}, {"b", 2048}};
    _playout->setRGBTripletValueInFrameStore(request);
    ASSERT_EQ(_emitted.size(), 1);
    // The signal returns the request as it came, including its type field and the 12-bit
    // components rather than the 16-bit words written to the frame.
    EXPECT_EQ(_emitted[0], request);
    ASSERT_NE(onAir(), before);
    Frame48 f = frameAt(onAir());
    // Components are 12-bit codes times 16: 4095 gives 65520 and 2048 gives 32768.
    EXPECT_TRUE(nearRgb(at(f, 10, 20), 65520, 0, 32768, 0));
    EXPECT_TRUE(nearRgb(at(f, 11, 20), 4096, 4096, 4096, 0));
    EXPECT_TRUE(nearRgb(at(f, 0, 0), 65216, 65216, 65216, 0));
    // Components outside 12 bits are clamped.
    _playout->setRGBTripletValueInFrameStore({{"x", 11}, {"y", 20}, {"r", -1}, {"g", 5000}, {"b", 4096}});
    ASSERT_EQ(_emitted.size(), 2);
    f = frameAt(onAir());
    EXPECT_TRUE(nearRgb(at(f, 11, 20), 0, 65520, 65520, 0));
    EXPECT_TRUE(nearRgb(at(f, 10, 20), 65520, 0, 32768, 0));  // the earlier pixel stays
    // Out of the raster: a warning, nothing written, nothing emitted.
    testsupport::MessageCapture log;
    const uint32_t shown = onAir();
    for (const QJsonObject& out : {QJsonObject{{"x", int(kWidth)}, {"y", 0}}, QJsonObject{{"x", 0}, {"y", -1}},
                                   QJsonObject{{"x", 0}, {"y", int(kHeight)}}})
        _playout->setRGBTripletValueInFrameStore(out);
    EXPECT_EQ(log.count("Out of Bounds"), 3);
    EXPECT_EQ(_emitted.size(), 2);
    EXPECT_EQ(onAir(), shown);
}

TEST_F(PlayoutCard, ClosedCardWritesAndEmitsNothing)
{
    // One open is made to fail, so the first start finds no card and the later one succeeds.
    ASSERT_TRUE(_board->FailOpens(1, ENODEV));
    testsupport::MessageCapture log;
    _playout->start();
    EXPECT_TRUE(log.contains("device( 0 ) open failed"));
    // The failure message begins with the text of the success message, so the whole message has to
    // be compared here and not a part of it.
    EXPECT_FALSE(log.messages().contains("device( 0 ) open"));
    _playout->setPlayout(true);
    _playout->setFrameStore(store(true, 0));
    _playout->setRGBTripletValueInFrameStore({{"x", 10}, {"y", 20}, {"r", 1}, {"g", 2}, {"b", 3}});
    // The store is dynamic and the frame has the right tag and size, so only the closed card can
    // keep it from being written.
    _playout->setFrameBufferFromWebSocket("FS02" + QByteArray(int(kWidth * kHeight * 6), 0));
    EXPECT_TRUE(_emitted.isEmpty());
    EXPECT_EQ(onAir(), 0u);
    // A stopped worker frees its buffer; a later start reopens the card.
    _playout->stop();
    EXPECT_TRUE(log.contains("playout stopped"));
    _playout->start();
    EXPECT_EQ(onAir(), 13u);
}

} // namespace
