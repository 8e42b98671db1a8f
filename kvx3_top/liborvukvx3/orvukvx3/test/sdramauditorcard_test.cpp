// Device memory auditor on the simulated board: the card's frame stores, an auto-circulate
// ring and an audio buffer claim blocks, and the printout shows users and conflicts.
#include "driver_fixture.h"
#include "kvx3card.h"
#include "kvx3sdramauditor.h"
#include "kvx3utils.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

// The board's real card, with the frame-address, audio-buffer and auto-circulate status answers
// the test lays out itself: frame f lies at f frame sizes, audio system s in block 495 - s.
class AuditedCard : public CKVX3Card
{
public:
    // Opens device index 0, so the board has to exist before the object is built.
    AuditedCard() : CKVX3Card(0) {}

    // Reads the channel's real frame size and computes the rest. With 8 MB frames, frame 1 lies at
    // 0x800000 and is 0x800000 bytes long. If the size can't be read it returns false and leaves
    // the output arguments untouched.
    bool GetDeviceFrameInfo(uint16_t frame, KVX3Channel channel, uint32_t& frameSize,
                            bool& multiFormat, bool& quad, bool& quadQuad, bool& squares,
                            bool& tsi, uint64_t& address, uint64_t& length) override
    {
        KVX3Framesize size = KVX3_FRAMESIZE_8MB;
        if (!GetFrameBufferSize(channel, size))
            return false;
        frameSize = KVX3FramesizeToByteCount(size);
        multiFormat = quad = quadQuad = tsi = false;
        // The squares flag follows the test's switch for every channel; the other layout flags
        // stay false.
        squares = squareChannels;
        // Widening before the multiplication keeps large frame numbers exact: 512 frames of 8 MB
        // already reach 2^32, which 32 bits can't hold.
        address = uint64_t(frame) * frameSize;
        length = frameSize;
        return true;
    }
    // Forwards to the long form and drops the flags, so both overloads give the same address and
    // length.
    bool GetDeviceFrameInfo(uint16_t frame, KVX3Channel channel, uint64_t& address,
                            uint64_t& length) override
    {
        uint32_t frameSize = 0;
        bool a, b, c, d, e;
        return GetDeviceFrameInfo(frame, channel, frameSize, a, b, c, d, e, address, length);
    }
    bool GetAudioMemoryOffset(uint32_t offset, uint32_t& address, KVX3AudioSystem system,
                              bool) override
    {
        // 0xF8000000 is 496 blocks of 8 MB, counted down from the top. System index 0 with offset
        // 0 gives 0xF7800000, which is block 495. The address is written even for systems the
        // return value then refuses.
        address = 0xF8000000u - (uint32_t(system) + 1) * 0x800000u + offset;
        return system < KVX3_AUDIOSYSTEM_2;
    }
    bool IsAudioOutputRunning(KVX3AudioSystem system, bool& running) override
    {
        // One audio system can be seen running, and audioPlays switches it; every query succeeds,
        // so "stopped" is never confused with a failed read.
        running = system == KVX3_AUDIOSYSTEM_1 && audioPlays;
        return true;
    }
    bool IsAudioInputRunning(KVX3AudioSystem, bool& running) override
    {
        running = false;
        return true;
    }
    bool AutoCirculateGetStatus(KVX3Channel channel, AUTOCIRCULATE_STATUS& status) override
    {
        // Each channel but the first gets a freshly built status, so the ring a test lays out
        // can't show up under another channel.
        status = AUTOCIRCULATE_STATUS(0);
        if (channel == KVX3_CHANNEL1)
            status = ring;
        return true;
    }

    bool audioPlays = true;
    bool squareChannels = false;
    // Left as built, the ring claims no blocks, and channel 1's frame store counts instead. Tests
    // fill in its fields to make channel 1 circulate.
    AUTOCIRCULATE_STATUS ring{0};
};

// Gives every test the same start: channel 1 displays frame 0, channel 2 captures into frame 1,
// audio system 1 plays. Tests change one thing on the card and compare the printout with that
// layout.
class SDRAMAuditorCardTest : public drivertest::SimBoardFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs before the card is constructed, because the card opens its device
        // at once and the next check demands that it is open.
        SimBoardFixture::SetUp();
        card.reset(new AuditedCard);
        ASSERT_TRUE(card->IsOpen());
        // With 8 MB frames one frame fills exactly one printed block, so the frame numbers set
        // below can be read straight off the printout.
        ASSERT_TRUE(card->SetFrameBufferSize(KVX3_FRAMESIZE_8MB));
        ASSERT_TRUE(card->EnableChannels({KVX3_CHANNEL1, KVX3_CHANNEL2}, true));
        ASSERT_TRUE(card->SetMode(KVX3_CHANNEL1, KVX3_MODE_DISPLAY));
        ASSERT_TRUE(card->SetOutputFrame(KVX3_CHANNEL1, 0));
        ASSERT_TRUE(card->SetMode(KVX3_CHANNEL2, KVX3_MODE_CAPTURE));
        ASSERT_TRUE(card->SetInputFrame(KVX3_CHANNEL2, 1));
    }

    // Assesses with a new auditor on each call, so nothing from an earlier layout can carry over
    // into the text. A failed assessment is recorded but doesn't stop the test, and the text is
    // returned anyway.
    std::string dump(bool freeIfStopped = false)
    {
        SDRAMAuditor auditor;
        EXPECT_TRUE(auditor.AssessDevice(*card, freeIfStopped));
        std::ostringstream out;
        auditor.DumpBlocks(out);
        return out.str();
    }

    std::unique_ptr<AuditedCard> card;
};

TEST_F(SDRAMAuditorCardTest, FrameStoresAndAudio)
{
    EXPECT_EQ(dump(), "Frm  000     : Ch1 Read\n"
                      "Frm  001     : Ch2 Write\n"
                      "Frms 002-494 : {free}\n"
                      "Frm  495     : Aud1 Read\n");

    // A stopped audio system's buffer is free only when the caller says so.
    card->audioPlays = false;
    EXPECT_EQ(dump(false), "Frm  000     : Ch1 Read\n"
                           "Frm  001     : Ch2 Write\n"
                           "Frms 002-494 : {free}\n"
                           "Frm  495     : Aud1\n");
    // With block 495 released, the free run grows from 002-494 to 002-495 instead of printing a
    // second free line.
    EXPECT_EQ(dump(true), "Frm  000     : Ch1 Read\n"
                          "Frm  001     : Ch2 Write\n"
                          "Frms 002-495 : {free}\n");
}

TEST_F(SDRAMAuditorCardTest, SharedFrameIsAConflict)
{
    // Moves channel 2 from frame 1 to frame 0, where channel 1 already reads. Frame 1 loses its
    // user and joins the free run.
    ASSERT_TRUE(card->SetInputFrame(KVX3_CHANNEL2, 0));
    SDRAMAuditor auditor;
    ASSERT_TRUE(auditor.AssessDevice(*card, false));
    SDRAMAuditor::Regions freeRegions, used, conflicts;
    ASSERT_TRUE(auditor.GetRegions(freeRegions, used, conflicts));
    // Block 0 is the one block with two users, so a single conflict entry is expected. The
    // printout shows the same clash as two users on one line.
    EXPECT_EQ(conflicts, SDRAMAuditor::Regions{1});
    std::ostringstream out;
    auditor.DumpBlocks(out);
    EXPECT_EQ(out.str(), "Frm  000     : Ch1 Read, Ch2 Write\n"
                         "Frms 001-494 : {free}\n"
                         "Frm  495     : Aud1 Read\n");
}

TEST_F(SDRAMAuditorCardTest, AutoCirculateRing)
{
    // An input ring on channel 1 over frames 2-4 takes the place of its frame store's frame.
    card->ring.acCrosspoint = 2;
    // The ring counts once its state is set; the untouched status of the other tests claims
    // nothing.
    card->ring.acState = 1;
    card->ring.acStartFrame = 2;
    // Both ends belong to the ring: 4 - 2 + 1 = 3 blocks, printed as 002-004.
    card->ring.acEndFrame = 4;
    EXPECT_EQ(dump(), "Frm  000     : {free}\n"
                      "Frm  001     : Ch2 Write\n"
                      "Frms 002-004 : AC1 Write\n"
                      "Frms 005-494 : {free}\n"
                      "Frm  495     : Aud1 Read\n");

    // Crosspoint 0 turns the ring's label from Write to Read. Equal start and end frames make a
    // ring of one block, 5 - 5 + 1 = 1.
    card->ring.acCrosspoint = 0;
    card->ring.acStartFrame = 5;
    card->ring.acEndFrame = 5;
    EXPECT_EQ(dump(), "Frm  000     : {free}\n"
                      "Frm  001     : Ch2 Write\n"
                      "Frms 002-004 : {free}\n"
                      "Frm  005     : AC1 Read\n"
                      "Frms 006-494 : {free}\n"
                      "Frm  495     : Aud1 Read\n");

    // A ring ending before it starts claims nothing (not a wrapped-around length).
    card->ring.acStartFrame = 4;
    // Here 2 - 4 + 1 is -1, which as an unsigned length would be huge. Channel 1 still counts as
    // circulating, so its frame store doesn't take frame 0 back and that block prints as free.
    card->ring.acEndFrame = 2;
    EXPECT_EQ(dump(), "Frm  000     : {free}\n"
                      "Frm  001     : Ch2 Write\n"
                      "Frms 002-494 : {free}\n"
                      "Frm  495     : Aud1 Read\n");
}

TEST_F(SDRAMAuditorCardTest, SquaresChannelCoversItsGroup)
{
    // Channel 1 drawing four squares stands for channels 2-4, which are not visited.
    card->squareChannels = true;
    // Channel 2 is still enabled on frame 1, yet frame 1 prints as free, which shows that the
    // channel was skipped. Channel 1 claims just one block because the card still reports a length
    // of one frame.
    EXPECT_EQ(dump(), "Frm  000     : Ch1 Read\n"
                      "Frms 001-494 : {free}\n"
                      "Frm  495     : Aud1 Read\n");
}

// Needs no board, hence a plain TEST: the card is default-constructed and never opened.
TEST(SDRAMAuditorCard, ClosedCardFails)
{
    CKVX3Card closed;
    SDRAMAuditor auditor;
    EXPECT_FALSE(auditor.AssessDevice(closed, false));
    SDRAMAuditor::Regions f, u, c;
    // Asking for regions after the failed assessment still succeeds and gives three empty lists,
    // so a caller must look at the result of AssessDevice to tell failure from an empty device.
    EXPECT_TRUE(auditor.GetRegions(f, u, c));
    EXPECT_TRUE(f.empty() && u.empty() && c.empty());
}

} // namespace
