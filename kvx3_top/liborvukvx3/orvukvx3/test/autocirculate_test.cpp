// Auto-circulate channel control and transfers of the card on the simulated board: the init
// argument checks, the init command as the driver gets it, start, transfers, stop with the
// abort retry, frame search, the report texts, and the input time codes a capture carries.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <regex>
#include <thread>

#include "ancillarydata_timecode.h"
#include "driver_fixture.h"
#include "kvx3card.h"
#include "kvx3rp188.h"

namespace autocirculatetest {

// Runs the auto-circulate calls against the simulated board and judges them from three sides: the
// reports the library prints, the control records the driver receives, and the ring state and
// memory the board ends with. A typical test initialises a ring, starts it, steps the board's
// clock, transfers and stops, in that order. The reports and the board's log pile up across calls,
// so tests clear them before the call they look at. The capture tests supply time codes in three
// ways: a card subclass that fills in the answer, ancillary packets on the inputs, and the RP188
// registers.
constexpr uint32_t kReqControl = 250;
constexpr uint32_t kFrameBytes = 8u << 20;  // the board's reset frame size

class AutoCirculateTest : public drivertest::SimBoardFixture
{
protected:
    // The base class comes first because the card opened here needs its board.
    void SetUp() override
    {
        SimBoardFixture::SetUp();
        // Both units are switched on because acReports accepts reports from either.
        ORVUDebug::SetDestination(ORVU_DebugUnit_AutoCirculate, 1);
        ORVUDebug::SetDestination(ORVU_DebugUnit_Anc2110Xmit, 1);
        mCard.reset(new CKVX3Card(0));
        ASSERT_TRUE(mCard->IsOpen());
        // Clears what opening the card left in the log and the reports, so a test starts from
        // empty lists.
        mBoard->ResetCounters();
        clearReports();
    }
    void TearDown() override
    {
        // Closes the card before the base class takes the board down, the reverse of SetUp.
        mCard.reset();
        SimBoardFixture::TearDown();
    }

    // The control records sent since the counters were reset: (command, crosspoint, record).
    std::vector<kvx3sim::LogEntry> controls()
    {
        std::vector<kvx3sim::LogEntry> out;
        // Compares the low byte of the request code alone, which in a Linux ioctl code is the
        // command number.
        for (const kvx3sim::LogEntry& e : mBoard->Log())
            if ((e.code & 0xFF) == kReqControl)
                out.push_back(e);
        return out;
    }

    // The auto-circulate reports, each with the address part checked and cut off.
    std::vector<drivertest::Report> acReports(const char* operation)
    {
        std::vector<drivertest::Report> out;
        // Matches a space, an address of at least eight hex digits, two colons, the operation's
        // name and a colon. The address changes from run to run, so the exact compares in the
        // tests need it removed.
        const std::regex prefix(std::string("^ [0-9A-F]{8,}::") + operation + ": ");
        // Takes a copy of each report, because its text is cut below.
        for (drivertest::Report r : reports())
        {
            std::smatch m;
            if (r.unit != ORVU_DebugUnit_AutoCirculate && r.unit != ORVU_DebugUnit_Anc2110Xmit)
                continue;
            if (!std::regex_search(r.text, m, prefix))
                continue;
            // The match points into the text being replaced; the suffix becomes a string of its
            // own before the assignment, and the match must not be used after it.
            r.text = m.suffix();
            out.push_back(r);
        }
        return out;
    }
    std::vector<std::string> acTexts(const char* operation)
    {
        std::vector<std::string> out;
        for (const drivertest::Report& r : acReports(operation))
            out.push_back(r.text);
        return out;
    }

    // Steps the board's clock every few milliseconds while a call waits for fields.
    template <typename Call> bool withClockRunning(Call call)
    {
        // Shared between two threads, hence atomic: the caller sets it and the stepping thread
        // polls it.
        std::atomic<bool> done{false};
        std::thread stepper([&] {
            while (!done.load())
            {
                mBoard->Step(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        // The call runs on the test's own thread while the other thread moves the clock.
        const bool ok = call();
        // The stepping loop ends at its next check, after a sleep of about 2 ms. The join must
        // follow before the thread object goes out of scope, because destroying a joinable thread
        // terminates the program.
        done = true;
        stepper.join();
        return ok;
    }

    std::unique_ptr<CKVX3Card> mCard;
};

// ---- Init: arguments refused before the driver hears of them

struct BadInit
{
    // True selects the capture call and false the playout call.
    bool input;
    KVX3Channel channel;
    // Zero leaves the range to start and end; another value asks for that many frames.
    uint16_t count;
    KVX3AudioSystem audio;
    uint8_t numChannels;
    uint16_t start, end;
    // The complete report after the address and operation name, compared for equality.
    const char* text;
};

TEST_F(AutoCirculateTest, InitRefusesBadArgumentsWithTheirMessages)
{
    // Where a row breaks two rules, the first check wins: 512-600 is reported for its start frame
    // although its end is beyond 511 too, and 5-4 for its order rather than its length. Channels
    // count from zero, so channel value 8 prints as Ch9.
    const BadInit rows[] = {
        {false, KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_INVALID, 1, 0, 0, "Output Ch1: Zero frames requested"},
        {false, KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_INVALID, 1, 10, 10, "Output Ch1: Frames 10-10 < 2 frames"},
        {false, KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_INVALID, 1, 5, 4, "Output Ch1: EndFrame(4) precedes StartFrame(5)"},
        {false, KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_INVALID, 1, 0, 512, "Output Ch1: End frame 512 exceeds max 511"},
        {false, KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_INVALID, 1, 511, 2, "Output Ch1: EndFrame(2) precedes StartFrame(511)"},
        {true, KVX3_CHANNEL3, 0, KVX3_AUDIOSYSTEM_INVALID, 1, 512, 600, "Input Ch3: Start frame 512 exceeds max 511"},
        {true, KVX3_CHANNEL2, 7, KVX3_AUDIOSYSTEM_INVALID, 0, 0, 0,
         "Input Ch2: illegal 'inNumChannels' value '0' -- must be 1-8"},
        {false, KVX3_CHANNEL2, 7, KVX3_AUDIOSYSTEM_INVALID, 9, 0, 0,
         "Output Ch2: illegal 'inNumChannels' value '9' -- must be 1-8"},
        // The product has a single audio system.
        {false, KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_2, 1, 0, 3, "Invalid audio system specified: AudSys2 -- exceeds max legal AudSys1"},
        {true, KVX3Channel(8), 7, KVX3_AUDIOSYSTEM_INVALID, 1, 0, 0, "Ch9 is illegal channel value"},
    };
    for (const BadInit& row : rows)
    {
        clearReports();
        mBoard->ResetCounters();
        const char* operation = row.input ? "AutoCirculateInitForInput" : "AutoCirculateInitForOutput";
        const bool ok = row.input ? mCard->AutoCirculateInitForInput(row.channel, row.count, row.audio, 0,
                                                                     row.numChannels, row.start, row.end)
                                  : mCard->AutoCirculateInitForOutput(row.channel, row.count, row.audio, 0,
                                                                      row.numChannels, row.start, row.end);
        EXPECT_FALSE(ok) << row.text;
        const std::vector<drivertest::Report> got = acReports(operation);
        // One report and no more: the init must give up at the first error instead of going on to
        // further checks.
        ASSERT_EQ(got.size(), 1u) << row.text << "\n" << allReports();
        EXPECT_EQ(got[0].text, row.text);
        EXPECT_EQ(got[0].severity, ORVU_DebugSeverity_Error);
        // An empty list shows that the refusal came before any control request was sent.
        EXPECT_TRUE(controls().empty()) << row.text;
    }
}

// ---- Init: the command the driver gets

TEST_F(AutoCirculateTest, InitCommandCarriesRangeAudioWordAndOptionBytes)
{
    struct Row
    {
        KVX3AudioSystem audio;
        uint32_t options;
        uint8_t numChannels;
        // The words expected at offsets 16 and 28 of the control record.
        uint32_t audioWord, value6;
        // The option bytes at offsets 32-39. The comment on the rows counts them from 1, so its
        // byte 2 is flags[1].
        uint8_t flags[8];
    };
    // The first byte says whether audio takes part: option 0x80 or an invalid audio system clears
    // it. Options 0x300 appear unchanged in the word at offset 28. The multi-link options move up
    // six bits into the audio word, so 0x1400 becomes 0x50000.
    const Row rows[] = {
        {KVX3_AUDIOSYSTEM_1, 0, 1, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}},
        {KVX3_AUDIOSYSTEM_1, 0x80, 8, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},  // without audio
        {KVX3_AUDIOSYSTEM_INVALID, 0, 1, 8, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        // RP188 2, FBF 3, FBO 4, colour 5, video processing 6, anc 7, LTC 8.
        {KVX3_AUDIOSYSTEM_1, 0x7F, 2, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1}},
        {KVX3_AUDIOSYSTEM_1, 0x1, 1, 0, 0, {1, 1, 0, 0, 0, 0, 0, 0}},
        {KVX3_AUDIOSYSTEM_1, 0x2, 1, 0, 0, {1, 0, 0, 0, 0, 0, 0, 1}},
        {KVX3_AUDIOSYSTEM_1, 0x300, 1, 0, 0x300, {1, 0, 0, 0, 0, 0, 0, 0}},
        {KVX3_AUDIOSYSTEM_1, 0x1400, 1, 0x50000, 0, {1, 0, 0, 0, 0, 0, 0, 0}},  // multi-link 1 and 3
    };
    for (const Row& row : rows)
    {
        mBoard->ResetCounters();
        ASSERT_TRUE(mCard->AutoCirculateInitForOutput(KVX3_CHANNEL2, 0, row.audio, row.options, row.numChannels, 20, 27))
            << row.options << "\n" << allReports();
        const std::vector<kvx3sim::LogEntry> sent = controls();
        ASSERT_FALSE(sent.empty());
        // The init is expected as the first control record; any that follow are not examined.
        const uint8_t* r = sent[0].record;
        EXPECT_EQ(drivertest::u32At(r, 0), 0u);  // init
        EXPECT_EQ(drivertest::u32At(r, 4), 1u);  // output crosspoint of channel 2
        EXPECT_EQ(drivertest::u32At(r, 8), 20u);
        EXPECT_EQ(drivertest::u32At(r, 12), 27u);
        EXPECT_EQ(drivertest::u32At(r, 16), row.audioWord) << row.options;
        EXPECT_EQ(drivertest::u32At(r, 20), row.numChannels);
        EXPECT_EQ(drivertest::u32At(r, 24), 0u);
        EXPECT_EQ(drivertest::u32At(r, 28), row.value6);
        // Eight 32-bit words come first, so the option bytes begin at offset 32.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(r[32 + i], row.flags[i]) << "options " << row.options << " byte " << i + 1;
        // State 1 is an initialised ring. The board numbers its rings by crosspoint, here 1 for
        // the output of channel 2.
        EXPECT_EQ(mBoard->GetAutoCirculateRing(1).state, 1u);
        // Aborts the ring so that the next row can initialise the same channel again.
        ASSERT_TRUE(mCard->AutoCirculateStop(KVX3_CHANNEL2, true));
    }
}

TEST_F(AutoCirculateTest, InitWarningsDoNotStopTheInit)
{
    // An explicit range wins over a frame count.
    ASSERT_TRUE(mCard->AutoCirculateInitForInput(KVX3_CHANNEL4, 7, KVX3_AUDIOSYSTEM_INVALID, 0, 1, 2, 9));
    std::vector<std::string> texts = acTexts("AutoCirculateInitForInput");
    // Other warnings may appear in between, so just the first and last texts are compared, and
    // there must be two for that to mean anything.
    ASSERT_GE(texts.size(), 2u) << allReports();
    EXPECT_EQ(texts.front(), "Input Ch4: FrameCount 7 ignored -- using start/end 2/9 frame numbers");
    EXPECT_EQ(texts.back(), "Input Ch4 initialized using frames 2-9");
    // Ring 9 is the input crosspoint of channel 4. It must hold the explicit range 2-9 and not
    // seven frames.
    const kvx3sim::Board::AutoCirculateRing ring = mBoard->GetAutoCirculateRing(9);
    EXPECT_EQ(ring.startFrame, 2);
    EXPECT_EQ(ring.endFrame, 9);

    // Multi-link audio on a device without it, and anc with tall VANC on an output.
    clearReports();
    ASSERT_TRUE(mCard->SetVANCMode(KVX3ChannelSet{KVX3_CHANNEL3}, KVX3_VANCMODE_TALL));
    // Option 0x440 combines anc (0x40) with the first multi-link option (0x400), so both warnings
    // come from a single init.
    ASSERT_TRUE(mCard->AutoCirculateInitForOutput(KVX3_CHANNEL3, 0, KVX3_AUDIOSYSTEM_INVALID, 0x440, 1, 40, 41));
    texts = acTexts("AutoCirculateInitForOutput");
    const std::vector<std::string> expected = {
        "Output Ch3: MultiLink Audio requested, but device doesn't support it",
        "Output Ch3: AUTOCIRCULATE_WITH_ANC set, but also has KVX3_VANCMODE_TALL set -- this may cause anc "
        "insertion problems",
        "Output Ch3 initialized using frames 40-41"};
    // Skips the first expected text where the device can do multi-link audio, so the test follows
    // the device's capability.
    if (KVX3DeviceCanDoMultiLinkAudio(mCard->GetDeviceID()))
        EXPECT_EQ(texts, std::vector<std::string>(expected.begin() + 1, expected.end()));
    else
        EXPECT_EQ(texts, expected);
    // The product carries no ST 2110: RP188 without anc stays as asked, silently.
    EXPECT_FALSE(KVX3DeviceCanDo2110(mCard->GetDeviceID()));
}

TEST_F(AutoCirculateTest, AudioCapacityWarningWhenTheRingOutgrowsTheAudioBuffer)
{
    // 1080i 29.97, 48 kHz: 8 channels take 8 x 48000 x 4 / 29.97 = 51251 bytes a frame, so the
    // 4 MiB audio buffer holds 81 frames; a ring of 100 frames is too long for it.
    ASSERT_TRUE(mCard->SetNumberAudioChannels(8, KVX3_AUDIOSYSTEM_1));
    ASSERT_TRUE(mCard->AutoCirculateInitForOutput(KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_1, 0, 1, 100, 199));
    const std::vector<std::string> texts = acTexts("AutoCirculateInitForOutput");
    // Searches the whole list, since the position of this warning among the others does not
    // matter.
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Output Ch1:  100 frames (100-199) exceeds 81-frame max buffer capacity of AudSys1"),
              texts.end())
        << allReports();
    // 81 frames fit.
    ASSERT_TRUE(mCard->AutoCirculateStop(KVX3_CHANNEL1, true));
    clearReports();
    // Both ends belong to the ring: 180 - 100 + 1 = 81 frames, exactly the capacity, so this is
    // the longest ring here that must not warn.
    ASSERT_TRUE(mCard->AutoCirculateInitForOutput(KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_1, 0, 1, 100, 180));
    for (const std::string& t : acTexts("AutoCirculateInitForOutput"))
        EXPECT_EQ(t.find("exceeds"), std::string::npos) << t;
}

TEST_F(AutoCirculateTest, InitWarnsWhenItsFramesOverlapAnotherUser)
{
    // Channel 2's frame store shows frame 0; a ring of channel 1 over frames 0-2 shares it.
    ASSERT_TRUE(mCard->EnableChannels(KVX3ChannelSet{KVX3_CHANNEL2}, false));
    // Together with the enabled frame store this makes channel 2 a user of frame 0, which the init
    // must find among the other users.
    ASSERT_TRUE(mCard->SetOutputFrame(KVX3_CHANNEL2, 0));
    ASSERT_TRUE(mCard->AutoCirculateInitForOutput(KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_INVALID, 0, 1, 0, 2));
    const std::vector<std::string> texts = acTexts("AutoCirculateInitForOutput");
    // The warning names the shared frame and both of its readers, the ring as AC1 and the frame
    // store as Ch2. The init itself succeeds.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Output Ch1: memory overlap/interference: Frm  000: AC1 Read, Ch2 Read"),
              texts.end())
        << allReports();
}

// ---- Frame search

TEST_F(AutoCirculateTest, FindUnallocatedFramesPicksTheFirstFreeRunAndListsRegionsWhenNoneFits)
{
    // Preset to a plausible frame number, so the -1 values below show that the refusal writes both
    // results.
    int start = 5, end = 5;
    EXPECT_FALSE(mCard->FindUnallocatedFrames(0, start, end, KVX3_CHANNEL1));
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
    EXPECT_EQ(acTexts("FindUnallocatedFrames"), std::vector<std::string>{"Must request at least one frame"});

    // Channel 2 shows frame 3, the audio system's block sits at the top of memory.
    ASSERT_TRUE(mCard->EnableChannels(KVX3ChannelSet{KVX3_CHANNEL2}, false));
    ASSERT_TRUE(mCard->SetOutputFrame(KVX3_CHANNEL2, 3));
    clearReports();
    // Frame 3 is taken, so three frames still fit in 0-2, while the request for four below has to
    // start after it.
    ASSERT_TRUE(mCard->FindUnallocatedFrames(3, start, end, KVX3_CHANNEL1));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 2);
    clearReports();
    ASSERT_TRUE(mCard->FindUnallocatedFrames(4, start, end, KVX3_CHANNEL1));
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 7);
    EXPECT_EQ(acTexts("FindUnallocatedFrames"), std::vector<std::string>{"Found requested 4 contiguous frames (4-7)"});

    // An init with a frame count takes the frames found.
    ASSERT_TRUE(mCard->AutoCirculateInitForOutput(KVX3_CHANNEL1, 4, KVX3_AUDIOSYSTEM_INVALID, 0, 1, 0, 0));
    // A frame count of 4 with start and end both zero makes the init search by itself; it lands on
    // 4-7, the run found above.
    EXPECT_EQ(mBoard->GetAutoCirculateRing(0).startFrame, 4);
    EXPECT_EQ(mBoard->GetAutoCirculateRing(0).endFrame, 7);

    clearReports();
    // The larger free region is 8-493, or 486 frames, so 500 cannot fit. The failure resets the
    // start to -1 and lists the regions.
    EXPECT_FALSE(mCard->FindUnallocatedFrames(500, start, end, KVX3_CHANNEL3));
    EXPECT_EQ(start, -1);
    // Blocks 0-2 free, 3 channel 2, 4-7 the ring, 8-493 free, the two audio blocks at the top.
    EXPECT_EQ(acTexts("FindUnallocatedFrames"),
              std::vector<std::string>{"Cannot find 500 contiguous frames in these 2 free region(s):\n"
                                       "    Tgt Frms   8MB Frms\n"
                                       "Frms 000-002   000-002\n"
                                       "Frms 008-493   008-493\n"});
}

TEST_F(AutoCirculateTest, FindUnallocatedFramesCountsInFramesOfTheCurrentSize)
{
    // 16 MiB frames: channel 2's frame 1 takes blocks 2-3; blocks 0-1 make one frame, 4-493 frames 2-246.
    ASSERT_TRUE(mCard->WriteRegister(1, 0x203, 0x20300000, 20)); // set by software (bit 29)
    ASSERT_TRUE(mCard->EnableChannels(KVX3ChannelSet{KVX3_CHANNEL2}, false));
    ASSERT_TRUE(mCard->SetOutputFrame(KVX3_CHANNEL2, 1));
    int start = 0, end = 0;
    EXPECT_FALSE(mCard->FindUnallocatedFrames(300, start, end, KVX3_CHANNEL1));
    // The left column counts frames of the current size and the right one 8 MiB blocks. Blocks
    // 4-493 are 490 blocks, or 245 frames of 16 MiB, numbered 2 to 246, too few for the 300
    // requested.
    EXPECT_EQ(acTexts("FindUnallocatedFrames"),
              std::vector<std::string>{"Cannot find 300 contiguous frames in these 2 free region(s):\n"
                                       "    Tgt Frms   8MB Frms\n"
                                       "Frm  000       000-001\n"
                                       "Frms 002-246   004-493\n"});
    ASSERT_TRUE(mCard->FindUnallocatedFrames(2, start, end, KVX3_CHANNEL1));
    // Frame 0 is free but stands alone, and channel 2 shows frame 1, so the first run of two
    // starts at 2.
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 3);
}

// ---- Running a ring

TEST_F(AutoCirculateTest, OutputRingStartsTakesTransfersAndStops)
{
    ASSERT_TRUE(mCard->AutoCirculateInitForOutput(KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_INVALID, 0, 1, 10, 13));
    AUTOCIRCULATE_STATUS status;
    ASSERT_TRUE(mCard->AutoCirculateGetStatus(KVX3_CHANNEL1, status));
    EXPECT_EQ(status.acState, uint32_t(KVX3_AUTOCIRCULATE_INIT));
    EXPECT_EQ(status.acCrosspoint, 0u);
    EXPECT_EQ(status.acStartFrame, 10);
    EXPECT_EQ(status.acEndFrame, 13);

    std::vector<uint32_t> video(1024);
    // Gives every word a different value, so a shifted or shortened copy would show.
    std::iota(video.begin(), video.end(), 0x1000);
    AUTOCIRCULATE_TRANSFER transfer(video.data(), 4096);
    transfer.acRP188 = KVX3_RP188(0x1, 0x01020304, 0x05060708);
    clearReports();
    ASSERT_TRUE(mCard->AutoCirculateTransfer(KVX3_CHANNEL1, transfer)) << allReports();
    EXPECT_EQ(acTexts("AutoCirculateTransfer"), std::vector<std::string>{"Transfer successful for Ch1"});
    EXPECT_EQ(transfer.acCrosspoint, 0);
    // The ring is initialised but not yet started; the transfer already goes to its first frame.
    EXPECT_EQ(transfer.acTransferStatus.acTransferFrame, 10);
    std::vector<uint32_t> inMemory(1024);
    // Frame 10 starts at 10 x 8 MiB in the board's memory.
    ASSERT_TRUE(mBoard->ReadMemory(10ull * kFrameBytes, inMemory.data(), 4096));
    EXPECT_EQ(inMemory, video);
    // The legacy time code reached every output slot, field 2 ones included (1080i).
    for (uint32_t slot = 0; slot < 27; ++slot)
    {
        KVX3_RP188 tc;
        // The slots are packed records of 12 bytes, three 32-bit words each, so slot n starts at
        // byte 12 x n.
        std::memcpy(&tc, static_cast<uint8_t*>(transfer.acOutputTimeCodes.GetHostPointer()) + 12 * slot, 12);
        EXPECT_EQ(tc, transfer.acRP188) << slot;
    }

    clearReports();
    ASSERT_TRUE(mCard->AutoCirculateStart(KVX3_CHANNEL1));
    EXPECT_EQ(acTexts("AutoCirculateStart"), std::vector<std::string>{"Started Ch1"});
    // Two steps bring the ring to running and two more, the fields of one 1080i frame, complete a
    // frame. That is why one frame is processed while frame 10 is still active.
    mBoard->Step(4);
    ASSERT_TRUE(mCard->AutoCirculateGetStatus(KVX3_CHANNEL1, status));
    EXPECT_EQ(status.acState, uint32_t(KVX3_AUTOCIRCULATE_RUNNING));
    EXPECT_EQ(status.acActiveFrame, 10);
    EXPECT_EQ(status.acFramesProcessed, 1u);

    FRAME_STAMP stamp;
    ASSERT_TRUE(mCard->AutoCirculateGetFrameStamp(KVX3_CHANNEL1, 10, stamp));
    EXPECT_EQ(stamp.acCurrentFrame, 10u);
    EXPECT_EQ(stamp.acFrame, 10u);

    clearReports();
    // A stop without abort waits for the board's fields to pass, so the clock has to move while
    // the call is in progress.
    ASSERT_TRUE(withClockRunning([&] { return mCard->AutoCirculateStop(KVX3_CHANNEL1); }));
    EXPECT_EQ(acTexts("AutoCirculateStop"), std::vector<std::string>{"Stopped Ch1"});
    EXPECT_EQ(mBoard->GetAutoCirculateRing(0).state, 0u);
    // Stop sends both directions of the channel: input 2, then output 0.
    std::vector<uint32_t> crosspoints;
    // Command 2 is the stop; other control records sent during the call are skipped.
    for (const kvx3sim::LogEntry& e : controls())
        if (drivertest::u32At(e.record, 0) == 2)
            crosspoints.push_back(drivertest::u32At(e.record, 4));
    EXPECT_EQ(crosspoints, (std::vector<uint32_t>{2, 0}));

    clearReports();
    // With the ring stopped the same transfer, which worked before, must fail and say so.
    EXPECT_FALSE(mCard->AutoCirculateTransfer(KVX3_CHANNEL1, transfer));
    EXPECT_EQ(acTexts("AutoCirculateTransfer"), std::vector<std::string>{"Transfer failed on Ch1"});
}

TEST_F(AutoCirculateTest, OutputSlotZeroSpreadsToEverySlotButFieldTwoOnProgressive)
{
    ASSERT_TRUE(mCard->SetVideoFormat(KVX3ChannelSet{KVX3_CHANNEL1}, KVX3_FORMAT_1080p_2500));
    bool progressive = false;
    ASSERT_TRUE(mCard->IsProgressiveStandard(progressive, KVX3_CHANNEL1));
    // The expectation below depends on this: slots of a second field are left out because the
    // picture is progressive.
    ASSERT_TRUE(progressive);
    ASSERT_TRUE(mCard->AutoCirculateInitForOutput(KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_INVALID, 0, 1, 10, 13));
    // A single word of video is enough, as the time codes are what is checked.
    uint32_t word = 0;
    AUTOCIRCULATE_TRANSFER transfer(&word, 4);
    const KVX3_RP188 tc(0x2, 0x11223344, 0x55667788);
    // Sets slot 0 alone; the transfer call has to fill in the others.
    ASSERT_TRUE(transfer.SetOutputTimeCode(tc, 0));
    ASSERT_TRUE(mCard->AutoCirculateTransfer(KVX3_CHANNEL1, transfer)) << allReports();
    for (uint32_t slot = 0; slot < 27; ++slot)
    {
        KVX3_RP188 got;
        std::memcpy(&got, static_cast<uint8_t*>(transfer.acOutputTimeCodes.GetHostPointer()) + 12 * slot, 12);
        // Slots 19-26 belong to field 2 and must keep the default time code. Slots 0-18 all carry
        // the one given.
        EXPECT_EQ(got, slot >= 19 ? KVX3_RP188() : tc) << slot;
    }
}

TEST_F(AutoCirculateTest, StopOfARingThatKeepsRunningRetriesWithAbort)
{
    // Makes the board ignore ordinary stop requests, so the ring keeps running and the library has
    // to fall back to an abort.
    ASSERT_TRUE(mBoard->SetAutoCirculateStopIgnored(true));
    ASSERT_TRUE(mCard->AutoCirculateInitForOutput(KVX3_CHANNEL2, 0, KVX3_AUDIOSYSTEM_INVALID, 0, 1, 30, 33));
    ASSERT_TRUE(mCard->AutoCirculateStart(KVX3_CHANNEL2)) << allReports();
    mBoard->Step(2);
    // State 5 is running. Without this check the test could pass on a ring that had not yet
    // started.
    ASSERT_EQ(mBoard->GetAutoCirculateRing(1).state, 5u);
    clearReports();
    ASSERT_TRUE(withClockRunning([&] { return mCard->AutoCirculateStop(KVX3_CHANNEL2); }));
    const std::vector<drivertest::Report> got = acReports("AutoCirculateStop");
    // Two reports in order: a warning when the ordinary stop has failed, then a plain message once
    // the abort has worked.
    ASSERT_EQ(got.size(), 2u) << allReports();
    EXPECT_EQ(got[0].text, "Failed to stop Ch2 -- retrying with ABORT");
    EXPECT_EQ(got[0].severity, ORVU_DebugSeverity_Warning);
    EXPECT_EQ(got[1].text, "Aborted Ch2");
    EXPECT_EQ(got[1].severity, ORVU_DebugSeverity_Info);
    EXPECT_EQ(mBoard->GetAutoCirculateRing(1).state, 0u);
}

TEST_F(AutoCirculateTest, StopOfASetGoesInChannelOrderAndCountsFailures)
{
    // Both requests of the first channel fail; the second channel is still stopped.
    ASSERT_TRUE(mCard->AutoCirculateInitForOutput(KVX3_CHANNEL3, 0, KVX3_AUDIOSYSTEM_INVALID, 0, 1, 30, 33));
    mBoard->ResetCounters();
    // A channel's stop sends two requests, one for each direction, so two failures use up channel
    // 1 and leave channel 3 unaffected.
    ASSERT_TRUE(mBoard->FailRequests(kReqControl, 2, EIO));
    // The set names channel 3 first, yet channel 1 is stopped first. One failed channel makes the
    // whole call return false.
    EXPECT_FALSE(mCard->AutoCirculateStop(KVX3ChannelSet{KVX3_CHANNEL3, KVX3_CHANNEL1}, true));
    std::vector<uint32_t> crosspoints;
    for (const kvx3sim::LogEntry& e : controls())
        crosspoints.push_back(drivertest::u32At(e.record, 4));
    // The input crosspoint goes before the output one for each channel: 2 and 0 for channel 1,
    // then 8 and 6 for channel 3.
    EXPECT_EQ(crosspoints, (std::vector<uint32_t>{2, 0, 8, 6}));
    EXPECT_EQ(acTexts("AutoCirculateStop"), (std::vector<std::string>{"Failed to stop Ch1", "Aborted Ch3"}));
    EXPECT_EQ(mBoard->GetAutoCirculateRing(6).state, 0u);
    // An empty set has nothing that could fail, so it counts as success.
    EXPECT_TRUE(mCard->AutoCirculateStop(KVX3ChannelSet{}, false));
}

TEST_F(AutoCirculateTest, RunStateCommandsReportTheirOutcome)
{
    ASSERT_TRUE(mCard->AutoCirculateInitForOutput(KVX3_CHANNEL2, 0, KVX3_AUDIOSYSTEM_INVALID, 0, 1, 50, 53));
    ASSERT_TRUE(mCard->AutoCirculateStart(KVX3_CHANNEL2));
    // Two steps take the ring to running before it is paused.
    mBoard->Step(2);
    EXPECT_TRUE(mCard->AutoCirculatePause(KVX3_CHANNEL2));
    EXPECT_FALSE(mCard->AutoCirculatePause(KVX3_CHANNEL2));  // the board refuses a second pause
    EXPECT_TRUE(mCard->AutoCirculateResume(KVX3_CHANNEL2, true));
    EXPECT_TRUE(mCard->AutoCirculateFlush(KVX3_CHANNEL2, false));
    EXPECT_TRUE(mCard->AutoCirculatePreRoll(KVX3_CHANNEL2, 3));
    // The Linux binding does not carry a timed start or the active-frame command.
    EXPECT_FALSE(mCard->AutoCirculateSetActiveFrame(KVX3_CHANNEL2, 52));
    EXPECT_FALSE(mCard->AutoCirculateStart(KVX3_CHANNEL2, 12345));
    EXPECT_FALSE(mCard->AutoCirculateStart(KVX3Channel(8)));
    const std::vector<std::string> expected = {
        "Paused Ch2", "Failed to pause Ch2", "Resumed Ch2", "Flushed Ch2, retained drop count",
        "Prerolled 3 frame(s) on Ch2"};
    std::vector<std::string> got;
    // Collects the texts by operation, not by time, so the expected list has to follow the order
    // of this list. The two pause results stay together.
    for (const char* op : {"AutoCirculatePause", "AutoCirculateResume", "AutoCirculateFlush", "AutoCirculatePreRoll"})
        for (const std::string& t : acTexts(op))
            got.push_back(t);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(acTexts("AutoCirculateSetActiveFrame"), std::vector<std::string>{"Failed to set active frame to 52 on Ch2"});
    // The start on channel value 8 adds no matching report after this one, so the last text is
    // that of the refused timed start.
    EXPECT_EQ(acTexts("AutoCirculateStart").back(), "Failed to start Ch2");
}

TEST_F(AutoCirculateTest, CaptureTransferReadsTheOldestFrameAndMarksTimecodesInvalid)
{
    ASSERT_TRUE(mCard->SetMode(KVX3ChannelSet{KVX3_CHANNEL1}, KVX3_MODE_CAPTURE));
    ASSERT_TRUE(mCard->AutoCirculateInitForInput(KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_INVALID, 0, 1, 60, 62));
    ASSERT_TRUE(mCard->AutoCirculateStart(KVX3_CHANNEL1));
    // Two steps to get running and two for one captured frame, so frame 60 is the one waiting to
    // be read.
    mBoard->Step(4);
    const std::vector<uint32_t> picture = {1, 2, 3, 4, 5, 6, 7, 8};
    // Puts a known picture straight into the memory of frame 60, so the transfer can be checked
    // word by word.
    ASSERT_TRUE(mBoard->WriteMemory(60ull * kFrameBytes, picture.data(), 32));
    std::vector<uint32_t> host(8, 0);
    AUTOCIRCULATE_TRANSFER transfer(host.data(), 32);
    // Zeroes all 27 slots of 12 bytes, so what they hold afterwards comes from the transfer call.
    std::memset(transfer.acTransferStatus.acFrameStamp.acTimeCodes.GetHostPointer(), 0, 12 * 27);
    ASSERT_TRUE(mCard->AutoCirculateTransfer(KVX3_CHANNEL1, transfer)) << allReports();
    EXPECT_EQ(transfer.acCrosspoint, 2);
    EXPECT_EQ(transfer.acTransferStatus.acTransferFrame, 60);
    EXPECT_EQ(host, picture);
    KVX3_RP188 tc(0, 0, 0);
    ASSERT_TRUE(transfer.GetInputTimeCode(tc, KVX3_TCINDEX_SDI1));
    EXPECT_FALSE(tc.IsValid());
}

// A channel whose input carries time codes: the driver's answer to a capture transfer holds
// a distinct time code in every slot (slot i: DBB i, low 0x100 + i, high 0x200 + i).
struct TimecodeCarryingCard : CKVX3Card
{
    TimecodeCarryingCard() : CKVX3Card(0) {}
    // Lets the real call run first and then overwrites the time codes in its answer, so the
    // library code that handles a finished transfer sees them as if the driver had sent them.
    bool KVX3Message(KVX3_HEADER* message) override
    {
        const bool ok = CKVX3Card::KVX3Message(message);
        if (ok && message->fType == KVX3_TYPE_ACXFER)
        {
            // The cast relies on the type check just above: a message of this type is the header
            // at the front of a transfer record.
            FRAME_STAMP& stamp = reinterpret_cast<AUTOCIRCULATE_TRANSFER*>(message)->acTransferStatus.acFrameStamp;
            // Starts at slot 1 and leaves slot 0, the default time code, for the library to fill
            // in.
            for (uint32_t i = 1; i < 27; ++i)
                stamp.SetInputTimecode(i, KVX3_RP188(i, 0x100 + i, 0x200 + i));
        }
        return ok;
    }
};

TEST_F(AutoCirculateTest, CaptureReportsTheSelectedSourceAsTheDefaultTimecode)
{
    struct Row
    {
        // These go to registers 10020 and 10165 before each transfer.
        uint32_t inputSelect, source;
        uint32_t index;
        uint32_t dbb;
    };
    // Sources 1 and 2 choose the VITC slot of field 1 or 2 and source 254 the LTC slot whatever
    // the input is. Other values, shown by 0 and 77, fall back to the input's embedded LTC. The
    // DBB equals the slot number, except that the LTC rows also have 0x20000 set.
    const Row rows[] = {
        {0, 1, KVX3_TCINDEX_SDI1, 1},      {1, 1, KVX3_TCINDEX_SDI2, 2},
        {0, 2, KVX3_TCINDEX_SDI1_2, 19},   {1, 2, KVX3_TCINDEX_SDI2_2, 20},
        {0, 254, KVX3_TCINDEX_LTC1, 7 | 0x20000}, {1, 254, KVX3_TCINDEX_LTC1, 7 | 0x20000},
        {0, 0, KVX3_TCINDEX_SDI1_LTC, 5},  {1, 77, KVX3_TCINDEX_SDI2_LTC, 6},
    };
    TimecodeCarryingCard card;
    ASSERT_TRUE(card.SetMode(KVX3ChannelSet{KVX3_CHANNEL1}, KVX3_MODE_CAPTURE));
    ASSERT_TRUE(card.AutoCirculateInitForInput(KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_INVALID, 0, 1, 60, 69));
    ASSERT_TRUE(card.AutoCirculateStart(KVX3_CHANNEL1));
    // Each row takes one captured frame, so eight have to be waiting; the ring of ten frames has
    // room for them.
    mBoard->Step(2 + 2 * 8);  // running, then eight frames captured
    for (const Row& row : rows)
    {
        ASSERT_TRUE(card.WriteRegister(10020, row.inputSelect));
        ASSERT_TRUE(card.WriteRegister(10165, row.source));
        uint32_t word = 0;
        AUTOCIRCULATE_TRANSFER transfer(&word, 4);
        ASSERT_TRUE(card.AutoCirculateTransfer(KVX3_CHANNEL1, transfer)) << allReports();
        KVX3_RP188 tc;
        ASSERT_TRUE(transfer.GetInputTimeCode(tc, KVX3_TCINDEX_DEFAULT));
        EXPECT_EQ(tc, KVX3_RP188(row.dbb, 0x100 + row.index, 0x200 + row.index)) << row.source << " " << row.inputSelect;
    }
}

// ---- Input time codes of a capture

constexpr auto kAtcLtc = ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_LTC;
constexpr auto kAtcVitc1 = ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_VITC1;
constexpr auto kAtcVitc2 = ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_VITC2;
constexpr auto kAtcUserDefined = ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_UserDefined;

// One ATC packet in the device's anc form, written by the anc library.
std::vector<uint8_t> atcPacket(ORVUAncillaryData_Timecode_ATC_DBB1PayloadType type, uint32_t hours,
                               uint32_t minutes, uint32_t seconds, uint32_t frames)
{
    ORVUAncillaryData_Timecode_ATC atc;
    // Uses EXPECT because ASSERT returns without a value and cannot be used in a function that
    // returns one.
    EXPECT_EQ(atc.SetTime(ORVUAncillaryData_Timecode_Format_30fps, hours, minutes, seconds, frames),
              ORVU_STATUS_SUCCESS);
    atc.SetDBB1PayloadType(type);
    std::vector<uint8_t> bytes(64);
    uint32_t written = 0;
    EXPECT_EQ(atc.GenerateTransmitData(bytes.data(), uint32_t(bytes.size()), written), ORVU_STATUS_SUCCESS);
    // Cuts the 64-byte scratch buffer to the bytes written, so that packets can be placed directly
    // one after another.
    bytes.resize(written);
    return bytes;
}

// The valid time codes of an SDI connector's slots as text, by slot.
std::map<uint32_t, std::string> timecodeTexts(const AUTOCIRCULATE_TRANSFER& transfer, KVX3Channel connector)
{
    KVX3TimeCodes codes;
    // The last argument asks for valid time codes alone, so an empty map means the connector
    // carried none.
    EXPECT_TRUE(transfer.GetInputTimeCodes(codes, connector, true));
    std::map<uint32_t, std::string> out;
    for (const auto& entry : codes)
    {
        std::string text;
        CRP188(entry.second, kTCFormat30fps).GetRP188Str(text);
        out[entry.first] = text;
    }
    return out;
}

class CaptureTimecodeTest : public AutoCirculateTest
{
protected:
    // Channel 1 captures with RP188 time codes; two frames are waiting afterwards.
    void startCapture()
    {
        // A failed ASSERT leaves just this helper, and the test that called it goes on.
        ASSERT_TRUE(mCard->SetMode(KVX3ChannelSet{KVX3_CHANNEL1}, KVX3_MODE_CAPTURE));
        ASSERT_TRUE(mCard->AutoCirculateInitForInput(KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_INVALID, AUTOCIRCULATE_WITH_RP188, 1, 60, 65));
        ASSERT_TRUE(mCard->AutoCirculateStart(KVX3_CHANNEL1));
        mBoard->Step(2 + 2 * 2);  // running, then two frames captured
    }
    // SDI input `input` (0-7) carries these anc bytes in its two fields.
    void carry(unsigned input, const std::vector<uint8_t>& field1, const std::vector<uint8_t>& field2 = {})
    {
        std::string error;
        // Input numbers start at 0 here, so input 0 is the SDI 1 of the time code slots.
        ASSERT_TRUE(kvx3sim::SetInputAnc(mFolder, 0, input, field1, field2, &error)) << error;
    }
    bool transfer(AUTOCIRCULATE_TRANSFER& xfer)
    {
        xfer.SetVideoBuffer(&mWord, 4);
        return mCard->AutoCirculateTransfer(KVX3_CHANNEL1, xfer);
    }
    // A member, because the transfer record is given its address and outlives the helper that sets
    // it.
    uint32_t mWord = 0;
};

TEST_F(CaptureTimecodeTest, StampCarriesTheLtcAndVitcOfTheInputsAnc)
{
    // SDI input 1: ATC LTC and VITC1 in field 1, VITC2 in field 2; SDI input 2: LTC alone.
    std::vector<uint8_t> field1 = atcPacket(kAtcLtc, 12, 34, 56, 7);
    const std::vector<uint8_t> vitc1 = atcPacket(kAtcVitc1, 1, 2, 3, 4);
    // Field 1 carries both packets back to back, and the library has to find the second one after
    // the first.
    field1.insert(field1.end(), vitc1.begin(), vitc1.end());
    carry(0, field1, atcPacket(kAtcVitc2, 1, 2, 3, 5));
    carry(1, atcPacket(kAtcLtc, 23, 59, 59, 29));
    startCapture();

    AUTOCIRCULATE_TRANSFER xfer;
    ASSERT_TRUE(transfer(xfer)) << allReports();
    using Texts = std::map<uint32_t, std::string>;
    // The payload type decides the slot: VITC1 goes to the plain SDI slot, LTC to the LTC slot and
    // VITC2 to the slot of field 2.
    const Texts input1 = {
        {KVX3_TCINDEX_SDI1, "01:02:03:04"}, {KVX3_TCINDEX_SDI1_LTC, "12:34:56:07"}, {KVX3_TCINDEX_SDI1_2, "01:02:03:05"}};
    EXPECT_EQ(timecodeTexts(xfer, KVX3_CHANNEL1), input1);
    EXPECT_EQ(timecodeTexts(xfer, KVX3_CHANNEL2), (Texts{{KVX3_TCINDEX_SDI2_LTC, "23:59:59:29"}}));
    KVX3_RP188 ltc;
    ASSERT_TRUE(xfer.GetInputTimeCode(ltc, KVX3_TCINDEX_SDI1_LTC));
    EXPECT_EQ(ltc.fDBB, 0u);  // the packet's DBB1: its payload type
    // The library reports the selected source (embedded LTC of input 1 by default) as slot 0.
    ASSERT_TRUE(xfer.GetInputTimeCode(ltc, KVX3_TCINDEX_DEFAULT));
    EXPECT_EQ(CRP188(ltc, kTCFormat30fps).GetRP188CString(), std::string("12:34:56:07"));

    // The frame stamp of the channel reads the same.
    FRAME_STAMP stamp;
    ASSERT_TRUE(mCard->AutoCirculateGetFrameStamp(KVX3_CHANNEL1, 0, stamp));
    KVX3TimeCodes fromStamp, fromTransfer;
    ASSERT_TRUE(stamp.GetInputTimeCodes(fromStamp, KVX3_CHANNEL1, true));
    ASSERT_TRUE(xfer.GetInputTimeCodes(fromTransfer, KVX3_CHANNEL1, true));
    EXPECT_EQ(fromStamp, fromTransfer);
    // Guards the compare above, which would also hold for two empty maps.
    EXPECT_EQ(fromStamp.size(), 3u);

    // Once the input stops carrying them the next frame has none.
    carry(0, {});
    carry(1, {});
    // A new record, so no time codes of the first transfer can be left in it.
    AUTOCIRCULATE_TRANSFER next;
    ASSERT_TRUE(transfer(next)) << allReports();
    EXPECT_TRUE(timecodeTexts(next, KVX3_CHANNEL1).empty());
    EXPECT_TRUE(timecodeTexts(next, KVX3_CHANNEL2).empty());
}

TEST_F(CaptureTimecodeTest, WithoutTimecodesInTheAncTheStampTakesTheRp188Registers)
{
    // Input 1's receiver holds VITC1 10:20:30:15 (DBB bit 16: time code received, DBB byte 1)
    // and embedded LTC 10:20:30:14 (bit 18); its anc carries an ATC packet of another kind only.
    RP188_STRUCT vitc, ltc;
    // Turns the text into the two register words; poked into registers 30 and 31 they act as
    // received VITC, and the LTC words go to 110 and 111.
    CRP188("10:20:30:15", kTCFormat30fps).GetRP188Reg(vitc);
    CRP188("10:20:30:14", kTCFormat30fps).GetRP188Reg(ltc);
    ASSERT_TRUE(mBoard->Poke(29, 0x00050001));
    ASSERT_TRUE(mBoard->Poke(30, vitc.Low));
    ASSERT_TRUE(mBoard->Poke(31, vitc.High));
    ASSERT_TRUE(mBoard->Poke(110, ltc.Low));
    ASSERT_TRUE(mBoard->Poke(111, ltc.High));
    carry(0, atcPacket(kAtcUserDefined, 9, 9, 9, 9));
    // Input 2's registers hold a time code too, but channel 2's RP188 is an output.
    ASSERT_TRUE(mBoard->Poke(64, 0x00010001));
    ASSERT_TRUE(mBoard->Poke(65, vitc.Low));
    ASSERT_TRUE(mCard->SetRP188Mode(KVX3_CHANNEL2, 1));  // output
    startCapture();

    using Texts = std::map<uint32_t, std::string>;
    AUTOCIRCULATE_TRANSFER xfer;
    ASSERT_TRUE(transfer(xfer)) << allReports();
    EXPECT_EQ(timecodeTexts(xfer, KVX3_CHANNEL1),
              (Texts{{KVX3_TCINDEX_SDI1, "10:20:30:15"}, {KVX3_TCINDEX_SDI1_LTC, "10:20:30:14"}}));
    EXPECT_TRUE(timecodeTexts(xfer, KVX3_CHANNEL2).empty());
    KVX3_RP188 got;
    ASSERT_TRUE(xfer.GetInputTimeCode(got, KVX3_TCINDEX_SDI1));
    // The DBB is 1 and not 0x00050001: the received bits 16 and 18 of the register are dropped
    // from the reported time code.
    EXPECT_EQ(got, KVX3_RP188(1, vitc.Low, vitc.High));

    // An LTC packet in the anc takes the place of the register's LTC; the VITC stays.
    carry(0, atcPacket(kAtcLtc, 11, 0, 0, 0));
    AUTOCIRCULATE_TRANSFER next;
    ASSERT_TRUE(transfer(next)) << allReports();
    // The choice between packet and register is made slot by slot, so a single transfer can mix
    // both sources.
    EXPECT_EQ(timecodeTexts(next, KVX3_CHANNEL1),
              (Texts{{KVX3_TCINDEX_SDI1, "10:20:30:15"}, {KVX3_TCINDEX_SDI1_LTC, "11:00:00:00"}}));
}

// ---- Legacy records and frame stamps

TEST_F(AutoCirculateTest, LegacyStatusAndFrameStampRefuseNullRecords)
{
    EXPECT_FALSE(mCard->GetAutoCirculate(KVX3CROSSPOINT_CHANNEL1, nullptr));
    EXPECT_FALSE(mCard->GetFrameStamp(KVX3CROSSPOINT_CHANNEL1, 3, nullptr));
    EXPECT_TRUE(controls().empty());
    // Stronger than the check before it: no request of any kind may reach the board when the
    // record is null.
    EXPECT_TRUE(mBoard->Log().empty());

    // Option 0x1 asks for RP188, which the legacy record must show in its own flag below.
    ASSERT_TRUE(mCard->AutoCirculateInitForOutput(KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_INVALID, 0x1, 1, 70, 72));
    AUTOCIRCULATE_STATUS_STRUCT legacy = {};
    ASSERT_TRUE(mCard->GetAutoCirculate(KVX3CROSSPOINT_CHANNEL1, &legacy));
    EXPECT_EQ(legacy.channelSpec, 0u);
    EXPECT_EQ(legacy.state, 1u);
    EXPECT_EQ(legacy.startFrame, 70);
    EXPECT_EQ(legacy.endFrame, 72);
    EXPECT_EQ(legacy.bWithRP188, 1);
    FRAME_STAMP_STRUCT stamp = {};
    ASSERT_TRUE(mCard->GetFrameStamp(KVX3CROSSPOINT_CHANNEL1, 71, &stamp));
    EXPECT_EQ(stamp.frame, 71u);
    // The stamp was requested for frame 71, but the ring has not been started and still stands at
    // its first frame.
    EXPECT_EQ(stamp.currentFrame, 70u);

    // Built without a device number, so it is not open and its calls have to fail by themselves.
    CKVX3Card closed;
    AUTOCIRCULATE_STATUS status;
    EXPECT_FALSE(closed.AutoCirculateGetStatus(KVX3_CHANNEL1, status));
    // Not 0, which a successful call gives for this channel, so a failed status cannot be taken
    // for that of channel 1's output.
    EXPECT_EQ(status.acCrosspoint, 18u);
    EXPECT_FALSE(closed.GetAutoCirculate(KVX3CROSSPOINT_CHANNEL1, &legacy));
    AUTOCIRCULATE_TRANSFER transfer;
    EXPECT_FALSE(closed.AutoCirculateTransfer(KVX3_CHANNEL1, transfer));
}

}  // namespace autocirculatetest
