// The preview worker on the simulated board: live pictures, the switch-off, frame grabs,
// triplets, captures into the image library, the overlay and "FSA2" frames. The worker runs on
// the test's thread; each tick is called after the board's clock has moved on.
#include "preview_bench.h"

#include "capture_files.h"

#include "ancillarydata_timecode.h"
#include "ancillarylist.h"
#include "tavosupport.h"

#include "OAILibraryAction.h"
#include "OAILibrary.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <tiffio.h>

#include <memory>
#include <vector>

using namespace OpenAPI;

namespace {

using previewbench::kHeight;
using previewbench::kWidth;
constexpr uint64_t kFrameBytes = 8ull << 20; // the board's reset frame size

// The bench's board and worker, the input through converter 1 on a fixed routing, and every
// signal the worker sends collected.
class PreviewBoardTest : public previewbench::PreviewBench
{
protected:
    void SetUp() override
    {
        PreviewBench::SetUp();
        setup.Connect(KVX3_XptDualLinkIn1Input, KVX3_XptSDIIn1);
        setup.Connect(KVX3_XptDualLinkIn1DSInput, KVX3_XptSDIIn1DS2);
        setup.Connect(KVX3_XptCSC1VidInput, KVX3_XptDuallinkIn1);
        setup.Connect(KVX3_XptMixer1BGVidInput, KVX3_XptCSC1VidRGB);
        setup.Connect(KVX3_XptFrameBuffer1Input, KVX3_XptCSC1VidRGB);
        QObject::connect(preview.get(), &TavoPreview::rgbTripletChanged, [this](const QJsonObject& t) { triplets << t; });
        QObject::connect(preview.get(), &TavoPreview::sendSystemStatus,
                         [this](const OAIStatus& s) { busy << s.isCpuBusy(); });
        QObject::connect(preview.get(), &TavoPreview::sendLibraryControl,
                         [this](const OAILibraryControl& c) { controls << c; });
    }

    // The input in the board's 16-bit form (12-bit codes at the top).
    QByteArray inputFrame() const
    {
        QByteArray bytes(int(input.size() * 2), '\0');
        for (size_t i = 0; i < input.size(); ++i) {
            const uint16_t v = uint16_t(input[i] << 4);
            bytes[int(2 * i)] = char(v & 0xFF);
            bytes[int(2 * i + 1)] = char(v >> 8);
        }
        return bytes;
    }

    QList<OAILibraryEntry> library(int n)
    {
        QList<OAILibraryEntry> list;
        for (int i = 0; i < n; ++i)
            list << OAILibraryEntry();
        return list;
    }

    void writeFile(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QStringList filesOf(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    OAILibraryControl captureRequest(int entry, const QString& name)
    {
        OAILibraryControl c;
        c.setLibrary(TavoSupport::oaiEnum<OAILibrary>(4));
        c.setAction(TavoSupport::oaiEnum<OAILibraryAction>(6));
        c.setEntry(entry);
        c.setData(name);
        return c;
    }

    QList<QJsonObject> triplets;
    QList<bool> busy;
    QList<OAILibraryControl> controls;
};

TEST_F(PreviewBoardTest, LivePictureIsTheInputsHighBytesAndSwitchingOffSendsOneBlackPicture)
{
    startLive();
    ticks(2);
    ASSERT_FALSE(previews.isEmpty());
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(previews.last().getImage(), "JPEG"));
    EXPECT_EQ(previews.last().getImageType(), QString("jpg"));
    ASSERT_EQ(picture.size(), QSize(int(kWidth), int(kHeight)));
    double sum = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const QRgb c = picture.pixel(int(x), int(y));
            const uint16_t* in = &input[(size_t(y) * kWidth + x) * 3];
            sum += std::abs(qRed(c) - (in[0] >> 4)) + std::abs(qGreen(c) - (in[1] >> 4)) + std::abs(qBlue(c) - (in[2] >> 4));
        }
    }
    EXPECT_LT(sum / (3.0 * kWidth * kHeight), 2.0);
    // previewAncEnable not set: no anc bytes, no user text.
    EXPECT_TRUE(previews.last().getAncData().isEmpty());

    previews.clear();
    board_->ResetCounters();
    preview->setPreview(false);
    ticks(10); // the delay of the switch
    ASSERT_EQ(previews.size(), 1);
    ASSERT_TRUE(picture.loadFromData(previews.first().getImage(), "JPEG"));
    EXPECT_EQ(picture.size(), QSize(480, 270));
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7)
            ASSERT_LE(qGray(picture.pixel(x, y)), 2);
    EXPECT_EQ(board_->RequestCount(147), 1u); // the overlay cleared once
    ticks(3);
    EXPECT_EQ(previews.size(), 1); // no more pictures; overlay frames go on
    EXPECT_GE(board_->RequestCount(147), 3u);
}

TEST_F(PreviewBoardTest, InputGrabReturnsTheInputExactlyAndLeavesFrameFiveAndTheRoutingAlone)
{
    setup.Connect(KVX3_XptMixer1BGVidInput, KVX3_XptBlack);
    setup.Connect(KVX3_XptFrameBuffer1Input, KVX3_XptMixer1VidRGB); // the preview shows the (black) output
    std::vector<uint8_t> table(kFrameBytes);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = uint8_t(i * 7 + 3);
    ASSERT_TRUE(board_->WriteMemory(5 * kFrameBytes, table.data(), table.size()));
    startLive();

    preview->requestFrameGrab(true);
    preview->requestFrameGrab(false); // refused while the first is pending
    ticks(1);
    ASSERT_EQ(grabs.size(), 1);
    EXPECT_TRUE(grabs[0].getImage() == inputFrame());
    EXPECT_EQ(grabs[0].getAncData().size(), 32768);
    KVX3OutputCrosspointID routed = KVX3_XptBlack;
    ASSERT_TRUE(setup.GetConnectedOutput(KVX3_XptFrameBuffer1Input, routed));
    EXPECT_EQ(routed, KVX3_XptMixer1VidRGB);
    std::vector<uint8_t> after(kFrameBytes);
    ASSERT_TRUE(board_->ReadMemory(5 * kFrameBytes, after.data(), after.size()));
    EXPECT_TRUE(after == table);

    preview->requestFrameGrab(false);
    ticks(1);
    ASSERT_EQ(grabs.size(), 2);
    EXPECT_TRUE(grabs[1].getImage() == QByteArray(int(kWidth * kHeight * 6), '\0'));
    // Each grab is a copy of its own: the first is still the input.
    EXPECT_TRUE(grabs[0].getImage() == inputFrame());
}

TEST_F(PreviewBoardTest, TripletWaitsSixFramesAndOutlivesAGrab)
{
    startLive();
    preview->requestRGBTripletActualValue(QJsonObject{{"x", int(kWidth - 1)}, {"y", int(kHeight - 1)}, {"tag", "t"}});
    preview->requestFrameGrab(true);
    ticks(1);
    EXPECT_EQ(grabs.size(), 1);
    EXPECT_TRUE(triplets.isEmpty()); // not on the grab's tick
    ticks(4);
    ASSERT_EQ(triplets.size(), 1);
    const uint16_t* last = &input[input.size() - 3];
    EXPECT_EQ(triplets[0].value("actualR").toInt(), last[0]);
    EXPECT_EQ(triplets[0].value("actualG").toInt(), last[1]);
    EXPECT_EQ(triplets[0].value("actualB").toInt(), last[2]);
    EXPECT_EQ(triplets[0].value("tag").toString(), QString("t"));

    // Outside the raster: no reply, and the request is done with.
    preview->requestRGBTripletActualValue(QJsonObject{{"x", int(kWidth)}, {"y", 0}});
    ticks(5);
    preview->requestRGBTripletActualValue(QJsonObject{{"x", -1}, {"y", 0}});
    ticks(5);
    EXPECT_EQ(triplets.size(), 1);
}

// The colour to measure is on air before the request; the answer must come from a frame captured
// after it: also when a tick comes more than six frames after the last (the frame read is older
// than the request), when ticks bunch up within one frame (the ring frame between them is never
// captured) and when live pictures are off (the frame buffer holds an older frame). The board's
// clock is stepped: each case sets exactly how many frames pass between the ticks.
TEST_F(PreviewBoardTest, TripletMeasuresAFrameCapturedAfterTheRequest)
{
    startLive();
    board_->SetClockMode(kvx3sim::ClockMode::Stepped);
    const QJsonObject request{{"x", int(kWidth - 1)}, {"y", int(kHeight - 1)}};
    const uint16_t* last = &input[input.size() - 3];
    const std::vector<int> black{0, 0, 0}, picture{last[0], last[1], last[2]};
    auto tick = [&](uint32_t frames) {
        board_->Step(frames);
        preview->updatePreview();
    };
    // The request, the ticks with the frames before each, then one frame a tick until answered.
    auto measure = [&](KVX3OutputCrosspointID source, std::initializer_list<uint32_t> frames) {
        setup.Connect(KVX3_XptFrameBuffer1Input, source);
        triplets.clear();
        preview->requestRGBTripletActualValue(request);
        for (uint32_t n : frames)
            tick(n);
        for (int i = 0; i < 10 && triplets.isEmpty(); ++i)
            tick(1);
        if (triplets.size() != 1)
            return std::vector<int>{};
        const QJsonObject& t = triplets[0];
        return std::vector<int>{t.value("actualR").toInt(), t.value("actualG").toInt(), t.value("actualB").toInt()};
    };

    EXPECT_EQ(measure(KVX3_XptBlack, {9}), black);
    EXPECT_EQ(measure(KVX3_XptCSC1VidRGB, {1, 0, 0, 6}), picture);
    EXPECT_EQ(measure(KVX3_XptBlack, {0, 0, 7}), black);

    preview->setPreview(false);
    for (int i = preview->pendingDelayTicks(); i > 0; --i)
        tick(3);
    EXPECT_EQ(measure(KVX3_XptCSC1VidRGB, {}), picture);
}

TEST_F(PreviewBoardTest, CaptureLeavesExactlyThePictureInfoAndUserName)
{
    const QString root = lib + "/library/im/";
    writeFile(root + "01/username", "shot");
    writeFile(root + "03/old.png", "old picture");
    writeFile(root + "03/username", "old");
    startLive();
    preview->setImageLibrary(library(3));
    preview->setLibraryControl(captureRequest(3, "shot.tiff"));
    ticks(1);
    EXPECT_EQ(filesOf(root + "03"), QStringList({"info", "shot (2).tiff", "username"}));
    QFile user(root + "03/username"), info(root + "03/info");
    ASSERT_TRUE(user.open(QIODevice::ReadOnly) && info.open(QIODevice::ReadOnly));
    EXPECT_EQ(user.readAll(), QByteArray("shot (2)"));
    EXPECT_EQ(info.readAll(), QByteArray("Width 1280\nHeight 720\nBitsPerComponent 16\nSamplesPerPixel 3\n"));
    EXPECT_EQ(busy, QList<bool>({true, false}));
    ASSERT_EQ(controls.size(), 1);
    EXPECT_EQ(controls[0].getAction().getValue(), 7); // "Rescan"
    EXPECT_EQ(controls[0].getEntry(), 3);

    TIFF* tiff = TIFFOpen((root + "03/shot (2).tiff").toLocal8Bit().constData(), "r");
    ASSERT_NE(tiff, nullptr);
    const QByteArray expected = inputFrame();
    std::vector<char> line(kWidth * 6);
    for (uint32_t y = 0; y < kHeight; y += 97) {
        ASSERT_EQ(TIFFReadScanline(tiff, line.data(), y, 0), 1);
        EXPECT_EQ(0, std::memcmp(line.data(), expected.constData() + y * kWidth * 6, line.size())) << y;
    }
    TIFFClose(tiff);

    // PNG at 8 bits: the high bytes.
    preview->setLibraryControl(captureRequest(2, "look.png"));
    ticks(1);
    EXPECT_EQ(filesOf(root + "02"), QStringList({"info", "look.png", "username"}));
    QImage png(root + "02/look.png");
    ASSERT_EQ(png.size(), QSize(int(kWidth), int(kHeight)));
    EXPECT_EQ(png.pixel(640, 360), qRgb(input[(360 * kWidth + 640) * 3] >> 4, input[(360 * kWidth + 640) * 3 + 1] >> 4,
                                        input[(360 * kWidth + 640) * 3 + 2] >> 4));
}

TEST_F(PreviewBoardTest, CaptureNameTakesTheInputsLtcWhenTheFrameStoreAppendsIt)
{
    // 720p50 and an LTC packet of ten o'clock in every field of SDI input 1.
    ASSERT_TRUE(setup.SetVideoFormat(KVX3_FORMAT_720p_5000));
    ORVUAncillaryData_Timecode_ATC ltc;
    ltc.SetTime(ORVUAncillaryData_Timecode_Format_25fps, 10, 0, 0, 0);
    ltc.SetDBB1(0);
    ltc.GeneratePayloadData();
    ORVUAncillaryList packets;
    packets.AddAncillaryData(ltc);
    std::vector<uint8_t> field1(TavoPreview::kAncBytes), field2(TavoPreview::kAncBytes);
    KVX3Buffer f1(field1.data(), uint32_t(field1.size())), f2(field2.data(), uint32_t(field2.size()));
    ASSERT_GE(packets.GetTransmitData(f1, f2, true, 0), 0);
    ASSERT_TRUE(kvx3sim::SetInputAnc(folder_, 0, 0, field1, {}));
    startLive();
    preview->setImageLibrary(library(3));
    OAIFrameStore store;
    store.setEnabled(false);
    store.setTimecodeAppended(true);
    preview->setFrameStore(store);
    ticks(preview->pendingDelayTicks() + 3);
    preview->setLibraryControl(captureRequest(3, "shot.tiff"));
    ticks(1);
    EXPECT_EQ(filesOf(lib + "/library/im/03"), QStringList({"info", "shot_10:00:00:00.tiff", "username"}));

    // With previewAncEnable the preview carries the frame's anc bytes: the packet is in them.
    OAISystemConfig config;
    config.setPreviewAncEnable(true);
    preview->updateSystemConfig(config);
    previews.clear();
    ticks(2);
    ASSERT_FALSE(previews.isEmpty());
    const QByteArray anc = previews.last().getAncData();
    ASSERT_EQ(anc.size(), 32768);
    KVX3Buffer read1(anc.constData(), 16384), read2(anc.constData() + 16384, 0);
    ORVUAncillaryList found;
    ASSERT_GE(ORVUAncillaryList::SetFromDeviceAncBuffers(read1, read2, found), 0);
    EXPECT_EQ(found.CountAncillaryDataWithID(0x60, 0x60), 1u);
}

TEST_F(PreviewBoardTest, RefusedCapturesKeepTheEntryAndMakeNoFolder)
{
    const QString root = lib + "/library/im/";
    writeFile(root + "03/old.tiff", "old picture");
    writeFile(root + "03/username", "old");
    startLive();
    preview->setImageLibrary(library(3));
    struct Row {
        int entry;
        const char* name;
    };
    for (const Row& r : {Row{3, "shot.TIFF"}, Row{0, "shot.tiff"}, Row{-1, "shot.tiff"}, Row{4, "shot.tiff"},
                         Row{3, "../shot.tiff"}, Row{3, "a/b.tiff"}, Row{3, ""}, Row{3, "x\n.tiff"}}) {
        busy.clear();
        preview->setLibraryControl(captureRequest(r.entry, r.name));
        ticks(1);
        EXPECT_EQ(filesOf(root + "03"), QStringList({"old.tiff", "username"})) << r.entry << r.name;
        EXPECT_EQ(busy, QList<bool>({true, false})) << r.entry << r.name;
    }
    EXPECT_TRUE(controls.isEmpty());
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"03"}));
}

TEST_F(PreviewBoardTest, OverlayTextIsDrawnAtItsLevelInsideTheLocationsRectangle)
{
    startLive();
    OAIOverlay overlay;
    overlay.setEnabled(true);
    overlay.setPipelineConfig(true);
    overlay.setLocation(TavoSupport::oaiEnum<OAILocations>(1));
    preview->setOverlay(overlay);
    OAISDI status;
    status.setFormat(TavoSupport::convertToOAI(KVX3_FORMAT_720p_5994));
    preview->setSdiInputStatus(status);
    preview->setPipelineConfig(OAISDI(), "pipeline\n");
    ticks(1);
    uint32_t shown = 0;
    ASSERT_TRUE(board_->Peek(7, shown)); // channel 2's output frame
    ASSERT_GE(shown, 8u);
    ASSERT_LE(shown, 11u);
    std::vector<uint8_t> argb(kWidth * kHeight * 4);
    ASSERT_TRUE(board_->ReadMemory(shown * kFrameBytes, argb.data(), argb.size()));
    int text = 0, shadow = 0, outside = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint8_t* p = &argb[(size_t(y) * kWidth + x) * 4]; // B, G, R, A
            if (p[3] == 0)
                continue;
            // Top left: inside the picture shrunk by a twentieth (64 and 36), shadow 1 pixel.
            if (x < 64 || y < 36 || x > kWidth / 2 || y > kHeight / 2)
                ++outside;
            if (p[3] == 255 && p[0] == 220 && p[1] == 220 && p[2] == 220)
                ++text;
            if (p[3] == 255 && p[0] == 100 && p[2] == 100)
                ++shadow;
        }
    }
    EXPECT_GT(text, 50);
    EXPECT_GT(shadow, 10);
    EXPECT_EQ(outside, 0);
}

// The overlay frame is cleared before every drawing: text drawn once is gone from the frames
// sent after the overlay is switched off, in every frame of the ring.
TEST_F(PreviewBoardTest, OverlaySwitchedOffAfterDrawingSendsTransparentFrames)
{
    startLive();
    OAIOverlay overlay;
    overlay.setEnabled(true);
    overlay.setPipelineConfig(true);
    preview->setOverlay(overlay);
    OAISDI status;
    status.setFormat(TavoSupport::convertToOAI(KVX3_FORMAT_720p_5994));
    preview->setSdiInputStatus(status);
    preview->setPipelineConfig(OAISDI(), "pipeline\n");
    auto opaquePixels = [&]() {
        uint32_t shown = 0;
        EXPECT_TRUE(board_->Peek(7, shown)); // channel 2's output frame
        std::vector<uint8_t> argb(kWidth * kHeight * 4);
        EXPECT_TRUE(board_->ReadMemory(shown * kFrameBytes, argb.data(), argb.size()));
        int opaque = 0;
        for (size_t i = 3; i < argb.size(); i += 4)
            opaque += argb[i] != 0;
        return opaque;
    };
    ticks(1);
    EXPECT_GT(opaquePixels(), 50);
    overlay.setEnabled(false);
    preview->setOverlay(overlay);
    for (int tick = 0; tick < 5; ++tick) {
        ticks(1);
        EXPECT_EQ(opaquePixels(), 0) << "tick " << tick;
    }
}

TEST_F(PreviewBoardTest, WebsocketOverlayFrameOfTheExactSizeOnly)
{
    startLive();
    const int pixels = int(kWidth * kHeight * 4);
    QByteArray message("FSA2");
    message.append(QByteArray(pixels, '\x5A'));
    struct Row {
        const char* what;
        QByteArray bytes;
        bool frameStoreOn;
        bool shown;
    };
    OAIFrameStore on, off;
    on.setEnabled(true);
    off.setEnabled(false);
    const Row rows[] = {
        {"one byte short", message.left(message.size() - 1), false, false},
        {"one byte long", message + "x", false, false},
        {"other tag", "FSA3" + message.mid(4), false, false},
        {"frame store on", message, true, false},
        {"exact", message, false, true},
    };
    for (const Row& r : rows) {
        preview->setFrameStore(r.frameStoreOn ? on : off);
        board_->ResetCounters();
        preview->setOverlayBufferFromWebSocket(r.bytes);
        EXPECT_EQ(board_->RequestCount(147), r.shown ? 1u : 0u) << r.what;
    }
    uint32_t shown = 0;
    ASSERT_TRUE(board_->Peek(7, shown));
    std::vector<uint8_t> argb(static_cast<size_t>(pixels), 0);
    ASSERT_TRUE(board_->ReadMemory(shown * kFrameBytes, argb.data(), argb.size()));
    EXPECT_TRUE(std::all_of(argb.begin(), argb.end(), [](uint8_t b) { return b == 0x5A; }));
}

TEST_F(PreviewBoardTest, UnknownFormatMessageOnEveryTickAfterTheFormatChangeDelay)
{
    startLive();
    ASSERT_TRUE(board_->Poke(0, 0)); // no frame rate: no format the channel can name
    preview->updateVideoFormat();
    EXPECT_EQ(preview->currentRasterWidth(), 0u);
    EXPECT_EQ(preview->pendingDelayTicks(), 30);
    for (int i = 0; i < 30; ++i)
        preview->updatePreview();
    previews.clear();
    for (int i = 0; i < 3; ++i)
        preview->updatePreview();
    ASSERT_EQ(previews.size(), 3);
    QImage message;
    ASSERT_TRUE(message.loadFromData(previews.last().getImage(), "JPEG"));
    EXPECT_EQ(message.size(), QSize(480, 270));
}

TEST(PreviewNoCard, NoHardwareMessageOnEveryTickAfterTheStartDelay)
{
    char pattern[] = "/tmp/lumod-preview-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    ::setenv("ORVU_KVX3_SIM", pattern, 1);
    KVX3InstallSyscallPort(&KVX3SimulatedSyscallPort());
    QMap<QString, QVariant> settings;
    settings["device"] = 0;
    TavoPreview preview(settings);
    QList<OAIPreview> sent;
    QObject::connect(&preview, &TavoPreview::previewChanged, [&sent](const OAIPreview& p) { sent << p; });
    preview.start();
    EXPECT_FALSE(preview.device().IsOpen());
    for (int i = 0; i < 10; ++i)
        preview.updatePreview();
    EXPECT_EQ(sent.size(), 1); // the switch-off's black picture: live pictures are not wanted
    for (int i = 0; i < 3; ++i)
        preview.updatePreview();
    ASSERT_EQ(sent.size(), 4);
    QImage message;
    ASSERT_TRUE(message.loadFromData(sent.last().getImage(), "JPEG"));
    EXPECT_EQ(message.size(), QSize(480, 270));
    int grey = 0;
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 480; ++x)
            grey += qGray(message.pixel(x, y)) > 100 ? 1 : 0;
    EXPECT_GT(grey, 100);
    preview.stop();
    KVX3InstallSyscallPort(nullptr);
    ::unsetenv("ORVU_KVX3_SIM");
    ::rmdir(pattern);
}

} // namespace
