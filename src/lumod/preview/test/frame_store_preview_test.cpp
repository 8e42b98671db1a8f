// The preview beside a playing frame store: frame buffer 2 carries the playout's picture into
// the pipeline; an input grab shows that picture, not the SDI input, and switching live
// pictures off leaves it on air. The playout and the preview each run on the test's thread
// with a card object of their own, as in lumod.
#include "preview_bench.h"

#include "TavoPlayout.h"
#include "tiff_fixture.h"

#include "OAIRgbRange.h"

#include <QDir>


using namespace OpenAPI;

namespace previewbench {
namespace {

constexpr uint32_t kPlayoutOutputFrame = 7; // channel 2's output-frame register

uint16_t componentAt(const QByteArray& frame, uint32_t x, uint32_t y, uint32_t c)
{
    const size_t i = ((size_t(y) * kWidth + x) * 3 + c) * 2;
    return uint16_t(uint8_t(frame[int(i)]) | uint16_t(uint8_t(frame[int(i + 1)])) << 8);
}

class FrameStorePlaying : public PreviewBench
{
protected:
    void SetUp() override
    {
        PreviewBench::SetUp();
        if (HasFatalFailure())
            return;
        images = QString::fromStdString(folder_) + "/images";
        ASSERT_TRUE(QDir().mkpath(images));
        ::setenv("LUMOD_TEST_IMAGE_DIR", images.toLocal8Bit().constData(), 1);
        playout = std::make_unique<TavoPlayout>(QMap<QString, QVariant>{{"device", 0}, {"libDir", lib}});
    }

    void TearDown() override
    {
        if (playout)
            playout->stop();
        playout.reset();
        ::unsetenv("LUMOD_TEST_IMAGE_DIR");
        PreviewBench::TearDown();
    }

    // The frame on air of the playout, as the board holds it.
    QByteArray frameOnAir()
    {
        uint32_t frame = 0;
        EXPECT_TRUE(board_->Peek(kPlayoutOutputFrame, frame));
        QByteArray bytes(int(kWidth * kHeight * 6), '\0');
        EXPECT_TRUE(board_->ReadMemory(frame * board_->FrameBytes(), bytes.data(), uint64_t(bytes.size())));
        return bytes;
    }

    // The frame store on the entry, told to both workers as the configuration monitor tells
    // them; the grab after the preview's delay.
    QByteArray inputGrabWhilePlaying(int entry, int rgbRange)
    {
        OAIFrameStore store;
        store.setEnabled(true);
        store.setDynamic(false);
        store.setLibraryEntry(entry);
        store.setRgbRange(TavoSupport::oaiEnum<OAIRgbRange>(rgbRange));
        playout->setFrameStore(store);
        preview->setFrameStore(store);
        ticks(preview->pendingDelayTicks() + 2);
        grabs.clear();
        preview->requestFrameGrab(true);
        for (int i = 0; i < 50 && grabs.isEmpty(); ++i)
            ticks(1);
        return grabs.isEmpty() ? QByteArray() : grabs.first().getImage();
    }

    // Routed for the frame store, the playout playing library entry 1, the preview live.
    void playLibraryImage(const char* name)
    {
        routeAsPersonality(true);
        playout->start();
        playout->setPlayout(true);
        OAILibraryEntry entry;
        entry.setFileName(name);
        playout->setImageLibrary({entry});
        startLive();
    }

    QString images;
    std::unique_ptr<TavoPlayout> playout;
};

TEST_F(FrameStorePlaying, InputGrabShowsThePlayoutPictureNotTheSdiInput)
{
    // A library image of the raster's size, with low bits the board's 12-bit path drops, and a
    // built-in image smaller than the raster, placed at its own size on the "SMPTE Full" border.
    const QString entryFolder = lib + "/library/im/01";
    ASSERT_TRUE(QDir().mkpath(entryFolder));
    auto libraryImage = [](uint32_t x, uint32_t y, uint32_t c) {
        return uint16_t(c == 0 ? 65535 - x * 51 : c == 1 ? 7 + y * 91 : (x * 37 + y * 53 + 9) % 65536);
    };
    ASSERT_TRUE(writeTiff(entryFolder + "/chart.tif", kWidth, kHeight, libraryImage));
    const uint16_t colour[3] = {0x8128, 0x2348, 0xC568};
    ASSERT_TRUE(writeTiff(images + "/BT2111PQWideHD.tif", 640, 360,
                          [&colour](uint32_t, uint32_t, uint32_t c) { return colour[c]; }));

    playLibraryImage("chart.tif");

    // The library image: each component's 12 bits at the top of its word.
    const QByteArray library = inputGrabWhilePlaying(1, 1);
    ASSERT_EQ(library.size(), int(kWidth * kHeight * 6));
    int wrong = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                wrong += componentAt(library, x, y, c) != (libraryImage(x, y, c) & 0xFFF0);
    EXPECT_EQ(wrong, 0) << "of " << kWidth * kHeight * 3 << " components";

    // The built-in image: the frame on air at the board's 12 bits, centred at 320, 180 on the
    // border of 4096.
    const QByteArray builtIn = inputGrabWhilePlaying(2003, 2);
    ASSERT_EQ(builtIn.size(), int(kWidth * kHeight * 6));
    QByteArray onAir = frameOnAir();
    for (int i = 0; i < onAir.size(); i += 2)
        onAir[i] = char(onAir[i] & 0xF0);
    EXPECT_TRUE(builtIn == onAir);
    struct Probe {
        uint32_t x, y;
        bool inside;
    };
    for (const Probe& p : {Probe{320, 180, true}, Probe{959, 539, true}, Probe{319, 180, false},
                           Probe{959, 540, false}, Probe{0, 0, false}}) {
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(componentAt(builtIn, p.x, p.y, c), p.inside ? colour[c] & 0xFFF0 : 4096)
                << p.x << "," << p.y << " component " << c;
    }

    // The preview's own routing is back.
    KVX3OutputCrosspointID routed = KVX3_XptBlack;
    ASSERT_TRUE(setup.GetConnectedOutput(KVX3_XptFrameBuffer1Input, routed));
    EXPECT_EQ(routed, KVX3_XptMixer1VidRGB);
}

TEST_F(FrameStorePlaying, SwitchingLivePicturesOffLeavesThePlayoutPictureOnAir)
{
    const QString entryFolder = lib + "/library/im/01";
    ASSERT_TRUE(QDir().mkpath(entryFolder));
    ASSERT_TRUE(writeTiff(entryFolder + "/grey.tif", kWidth, kHeight, [](uint32_t, uint32_t, uint32_t) { return 0x4000; }));
    playLibraryImage("grey.tif");
    ASSERT_FALSE(inputGrabWhilePlaying(1, 1).isEmpty());
    uint32_t onAir = 0;
    ASSERT_TRUE(board_->Peek(kPlayoutOutputFrame, onAir));
    ASSERT_EQ(onAir, 12u);

    // The switch-off sends its black picture; frame buffer 2 is the pipeline's source, not the
    // overlay, so no overlay frame goes to the card and the playout's frame stays selected.
    board_->ResetCounters();
    previews.clear();
    preview->setPreview(false);
    ticks(preview->pendingDelayTicks() + 3);
    EXPECT_EQ(previews.size(), 1);
    EXPECT_EQ(board_->RequestCount(147), 0u); // frame writes
    uint32_t shown = 0;
    ASSERT_TRUE(board_->Peek(kPlayoutOutputFrame, shown));
    EXPECT_EQ(shown, onAir);
}

} // namespace
} // namespace previewbench
