// Crosspoint routing on the simulated board: single connections and their reports, the LUT
// personality's pipeline made with ClearRouting and Connect and read back three ways, the
// route ROM (default, restrictive, absent, unreadable), a routing loop and whole routes.
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include "kvx3card.h"
#include "kvx3registerexpert.h"
#include "kvx3signalrouter.h"
#include "routing_fixture.h"

namespace {

// The board counts register writes under this request code. The tests use the count to show how
// many writes an action costs, or that a refused one made none.
constexpr unsigned long kWriteRegisterRequest = 48;
// The first register of the route ROM, where each input crosspoint has four consecutive words;
// romRegister does the arithmetic.
constexpr uint32_t kRouteROMFirst = 3072;

// The LUT personality's pipeline for a YCbCr input and output, no bypass, no down-converter,
// preview after the mixer: the fixed connections, the input converter's source, the output
// block and the preview tap, in the order the personality makes them.
const std::vector<std::pair<KVX3InputCrosspointID, KVX3OutputCrosspointID>> kLutPipeline = {
    {KVX3_XptDualLinkIn1Input, KVX3_XptSDIIn1},
    {KVX3_XptDualLinkIn1DSInput, KVX3_XptSDIIn1DS2},
    {KVX3_XptLUT1Input, KVX3_XptCSC1VidRGB},
    {KVX3_XptCSC2VidInput, KVX3_XptLUT1Out},
    {KVX3_XptLUT2Input, KVX3_XptCSC2VidRGB},
    {KVX3_Xpt3DLUT1Input, KVX3_XptLUT2Out},
    {KVX3_XptLUT3Input, KVX3_Xpt3DLUT1RGB},
    {KVX3_XptCSC3VidInput, KVX3_XptLUT3Out},
    {KVX3_XptLUT4Input, KVX3_XptCSC3VidRGB},
    {KVX3_XptMixer1BGVidInput, KVX3_XptLUT4Out},
    {KVX3_XptMixer1FGVidInput, KVX3_XptFrameBuffer2RGB},
    {KVX3_XptCSC4VidInput, KVX3_XptMixer1VidRGB},
    {KVX3_XptCSC1VidInput, KVX3_XptSDIIn1},
    {KVX3_XptSDIOut2Input, KVX3_XptCSC4VidYUV},
    {KVX3_XptSDIOut2InputDS2, KVX3_XptBlack},
    {KVX3_XptHDMIOutInput, KVX3_XptCSC4VidYUV},
    {KVX3_XptFrameBuffer1Input, KVX3_XptMixer1VidRGB},
    {KVX3_XptFrameBuffer1Input, KVX3_XptMixer1VidRGB},
};

// Every connection of the pipeline by its numeric values (black reads back as none).
const KVX3ConnectionMap kLutConnections = {
    {KVX3InputCrosspointID(1), KVX3OutputCrosspointID(0x92)},
    {KVX3InputCrosspointID(17), KVX3OutputCrosspointID(0x01)},
    {KVX3InputCrosspointID(19), KVX3OutputCrosspointID(0x84)},
    {KVX3InputCrosspointID(21), KVX3OutputCrosspointID(0xA9)},
    {KVX3InputCrosspointID(23), KVX3OutputCrosspointID(0x92)},
    {KVX3InputCrosspointID(33), KVX3OutputCrosspointID(0x85)},
    {KVX3InputCrosspointID(34), KVX3OutputCrosspointID(0x90)},
    {KVX3InputCrosspointID(35), KVX3OutputCrosspointID(0xC0)},
    {KVX3InputCrosspointID(36), KVX3OutputCrosspointID(0xBA)},
    {KVX3InputCrosspointID(47), KVX3OutputCrosspointID(0x3C)},
    {KVX3InputCrosspointID(61), KVX3OutputCrosspointID(0x01)},
    {KVX3InputCrosspointID(62), KVX3OutputCrosspointID(0x1E)},
    {KVX3InputCrosspointID(86), KVX3OutputCrosspointID(0xAA)},
    {KVX3InputCrosspointID(88), KVX3OutputCrosspointID(0x8F)},
    {KVX3InputCrosspointID(101), KVX3OutputCrosspointID(0x3C)},
    {KVX3InputCrosspointID(118), KVX3OutputCrosspointID(0x8D)},
};

// Opens one card on the simulated board for each test. The tests change routes through the card
// and check them with selectByte, which reads the board itself, so an error in the card's own
// read-back cannot hide an error in its writes.
class RouteTest : public drivertest::CardRoutingTest
{
protected:
    void SetUp() override
    {
        // The board must exist before the card opens it.
        CardRoutingTest::SetUp();
        card.reset(new CKVX3Card(0));
        ASSERT_TRUE(card->IsOpen());
    }

    void TearDown() override
    {
        // The reverse order of SetUp: the card is closed before the base fixture takes its board
        // down.
        card.reset();
        CardRoutingTest::TearDown();
    }

    // The select byte of an input as the board holds it.
    uint32_t selectByte(KVX3InputCrosspointID input)
    {
        uint32_t reg = 0, lane = 0;
        EXPECT_TRUE(CKVX3RegisterExpert::GetCrosspointSelectGroupRegisterInfo(input, reg, lane));
        // Four inputs share a select register, one byte lane each. Lane 2 gives mask 0x00FF0000
        // and shift 16.
        return peek(reg, 0xFFu << (8 * lane), 8 * lane);
    }

    uint32_t romRegister(KVX3InputCrosspointID input, uint32_t word)
    {
        // Input ids start at 1, hence the subtraction: input 1 begins at 3072 and input 47 at 3072
        // + 4 x 46 = 3256.
        return kRouteROMFirst + 4 * (uint32_t(input) - 1) + word;
    }

    std::unique_ptr<CKVX3Card> card;
};

TEST_F(RouteTest, LutPipelineReadsBackThreeWays)
{
    // Starting from cleared routing makes the later equality checks exact, since a leftover source
    // would show up as an additional connection.
    ASSERT_TRUE(card->ClearRouting());
    // The last argument switches off the check against the route ROM. The 18 steps leave 16
    // connections, because one step connects black and the frame buffer 1 step is repeated.
    for (const auto& step : kLutPipeline)
        ASSERT_TRUE(card->Connect(step.first, step.second, false)) << step.first;
    // First reading: the raw select bytes on the board, compared with plain numbers so that a
    // wrong enum value shows up too.
    for (const auto& connection : kLutConnections)
        EXPECT_EQ(selectByte(connection.first), uint32_t(connection.second)) << connection.first;
    EXPECT_EQ(selectByte(KVX3_XptSDIOut2InputDS2), 0u);

    // The map starts with a connection that does not exist on the board, so equality also proves
    // that GetConnections empties its argument first.
    KVX3ConnectionMap connections{{KVX3_XptLUT8Input, KVX3_XptSDIIn2}};
    ASSERT_TRUE(card->GetConnections(connections));
    EXPECT_EQ(connections, kLutConnections);

    CKVX3SignalRouter router;
    // Second stale entry, for the same reason: GetRouting must replace what the router holds.
    router.AddConnection(KVX3_XptLUT8Input, KVX3_XptSDIIn2);
    ASSERT_TRUE(card->GetRouting(router));
    EXPECT_EQ(router.GetConnections(), kLutConnections);
    EXPECT_EQ(countReports("::GetRouting: TAVO-3DLUT - 0: 'TAVO-3DLUT' has 20 widgets: FB1,FB2,CSC1,"),
              1u)
        << allReports();
    EXPECT_EQ(countReports(": Connection found -- from input 'LUT 1' (KVX3_XptLUT1Input) <== to output "
                           "'CSC 1 Vid RGB' (KVX3_XptCSC1VidRGB)"),
              1u)
        << allReports();
    // An input without a source is reported in the log and does not fail the read-back. The check
    // asks for at least one report because the exact number does not matter.
    EXPECT_GE(countReports(": 'GetConnectedOutput' returned XptBlack for input 'FB 2' (KVX3_XptFrameBuffer2Input)"),
              1u);

    // SDI output 2 goes back through the converters, LUTs, 3D LUT and mixer to SDI input 1;
    // the dual-link input, the HDMI output and the preview tap lie on other paths.
    ASSERT_TRUE(card->GetRoutingForChannel(KVX3_CHANNEL2, router));
    // The channel walk starts at an output and follows sources upstream, so the expected map is
    // the full one less what does not feed SDI output 2: input 1 is the preview tap, 61 and 62 the
    // dual-link input, 101 the HDMI output.
    KVX3ConnectionMap channel2 = kLutConnections;
    for (uint32_t other : {1u, 61u, 62u, 101u})
        channel2.erase(KVX3InputCrosspointID(other));
    EXPECT_EQ(router.GetConnections(), channel2);
    EXPECT_EQ(countReports("::GetRoutingForChannel: TAVO-3DLUT - 0: Channel 2 routing: CSC1 <== SDIIn1\n"), 1u)
        << allReports();

    // Nothing feeds SDI output 1; there is no ninth channel.
    ASSERT_TRUE(card->GetRoutingForChannel(KVX3_CHANNEL1, router));
    EXPECT_TRUE(router.IsEmpty());
    router.AddConnection(KVX3_XptLUT8Input, KVX3_XptSDIIn2);
    EXPECT_FALSE(card->GetRoutingForChannel(KVX3Channel(8), router));
    EXPECT_TRUE(router.IsEmpty());
}

TEST_F(RouteTest, SingleConnectionsAndTheirReports)
{
    ASSERT_TRUE(card->ClearRouting());
    clearReports();
    // Three calls, two notices: the first names no earlier source, the second names the one it
    // replaces, and the third finds the source already in place. It still returns true.
    EXPECT_TRUE(card->Connect(KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn1));
    EXPECT_TRUE(card->Connect(KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn2));
    EXPECT_TRUE(card->Connect(KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn2));
    const std::string prefix = "::Connect: TAVO-3DLUT - 0: Connected KVX3_XptFrameBuffer1Input <== ";
    EXPECT_EQ(countReports(prefix + "KVX3_XptSDIIn1 -- was disconnected", ORVU_DebugSeverity_Notice), 1u)
        << allReports();
    EXPECT_EQ(countReports(prefix + "KVX3_XptSDIIn2 -- was from KVX3_XptSDIIn1", ORVU_DebugSeverity_Notice), 1u);
    EXPECT_EQ(countReports("Connected "), 2u);  // the repeat is silent

    KVX3OutputCrosspointID output = KVX3_XptBlack;
    bool connected = false;
    EXPECT_TRUE(card->GetConnectedOutput(KVX3_XptFrameBuffer1Input, output));
    EXPECT_EQ(output, KVX3_XptSDIIn2);
    EXPECT_TRUE(card->IsConnectedTo(KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn2, connected));
    EXPECT_TRUE(connected);
    EXPECT_TRUE(card->IsConnected(KVX3_XptFrameBuffer1Input, connected));
    EXPECT_TRUE(connected);

    // Black is a disconnection.
    clearReports();
    EXPECT_TRUE(card->Connect(KVX3_XptFrameBuffer1Input, KVX3_XptBlack, true));
    // A select byte of 0 is black, which is how a disconnected input looks on the board.
    EXPECT_EQ(selectByte(KVX3_XptFrameBuffer1Input), 0u);
    EXPECT_EQ(countReports("::Disconnect: TAVO-3DLUT - 0: Disconnected KVX3_XptFrameBuffer1Input <== KVX3_XptSDIIn2",
                           ORVU_DebugSeverity_Notice),
              1u)
        << allReports();
    // Disconnecting an input that is already black succeeds without another notice, so the count
    // stays at 1.
    EXPECT_TRUE(card->Disconnect(KVX3_XptFrameBuffer1Input));
    EXPECT_EQ(countReports("Disconnected"), 1u);
    EXPECT_TRUE(card->IsConnected(KVX3_XptFrameBuffer1Input, connected));
    EXPECT_FALSE(connected);

    // No select register.
    clearReports();
    // Set to black so that the change to KVX3_XptRuntimeCalc on failure can be seen. Black would
    // otherwise look like a normal disconnected input.
    output = KVX3_XptBlack;
    EXPECT_FALSE(card->GetConnectedOutput(KVX3_XptProAmpInput, output));
    EXPECT_EQ(output, KVX3_XptRuntimeCalc);
    EXPECT_FALSE(card->Connect(KVX3_XptProAmpInput, KVX3_XptSDIIn1));
    EXPECT_EQ(countReports("::Connect: TAVO-3DLUT - 0: GetCrosspointSelectGroupRegisterInfo failed, inputXpt=122",
                           ORVU_DebugSeverity_Error),
              1u)
        << allReports();
    EXPECT_FALSE(card->Disconnect(KVX3_XptProAmpInput));
    EXPECT_FALSE(card->IsConnected(KVX3_XptProAmpInput, connected));
    // A value a select byte cannot hold is refused, not stored as another source.
    const uint64_t writes = mBoard->RequestCount(kWriteRegisterRequest);
    // The source's number is wider than the eight bits of a lane. Cutting it down would select
    // some other source, so the call fails and the write count must not move.
    EXPECT_FALSE(card->Connect(KVX3_XptFrameBuffer1Input, KVX3_XptDuallinkIn1DS2));
    EXPECT_EQ(mBoard->RequestCount(kWriteRegisterRequest), writes);
    EXPECT_EQ(countReports("does not fit a select byte, inputXpt=1", ORVU_DebugSeverity_Error), 1u);

    // Who takes an output.
    EXPECT_TRUE(card->Connect(KVX3_XptFrameBuffer3Input, KVX3_XptSDIIn1));
    EXPECT_TRUE(card->Connect(KVX3_XptFrameBuffer5Input, KVX3_XptSDIIn1));
    // Two inputs now take SDI input 1, numbers 5 and 9. The single-answer call returns the lower
    // one; GetConnectedInputs is needed to see both.
    KVX3InputCrosspointID input = KVX3_XptLUT1Input;
    EXPECT_TRUE(card->GetConnectedInput(KVX3_XptSDIIn1, input));
    EXPECT_EQ(input, KVX3InputCrosspointID(5));
    // Frame buffer 1 was disconnected above and its last connection refused, so nothing takes SDI
    // input 2. That is still an answer: the call returns true and the input is the invalid marker.
    EXPECT_TRUE(card->GetConnectedInput(KVX3_XptSDIIn2, input));
    EXPECT_EQ(input, KVX3_INPUT_CROSSPOINT_INVALID);
    KVX3InputXptIDSet inputs;
    EXPECT_TRUE(card->GetConnectedInputs(KVX3_XptSDIIn1, inputs));
    EXPECT_EQ(inputs, (KVX3InputXptIDSet{KVX3InputCrosspointID(5), KVX3InputCrosspointID(9)}));
    // Black is not a source that can be searched for, although many inputs may hold it. The call
    // fails and empties the set.
    EXPECT_FALSE(card->GetConnectedInputs(KVX3_XptBlack, inputs));
    EXPECT_TRUE(inputs.empty());
    EXPECT_FALSE(card->GetConnectedInputs(KVX3_XptRuntimeCalc, inputs));
}

TEST_F(RouteTest, PreviousSourceIsReadOnlyForTheLog)
{
    constexpr unsigned long kReadRegisterRequest = 49;
    for (const bool logging : {false, true}) {
        // The routing log unit is switched off for the first pass and on for the second. Each pass
        // ends disconnected, so both start from the same state.
        ORVUDebug::SetDestination(ORVU_DebugUnit_RoutingGeneric, logging ? 1 : 0);
        mBoard->ResetCounters();
        EXPECT_TRUE(card->Connect(KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn1));
        EXPECT_TRUE(card->Disconnect(KVX3_XptFrameBuffer1Input));
        // Logging must not change what is written: one write for the connection and one for the
        // disconnection in both passes.
        EXPECT_EQ(mBoard->RequestCount(kWriteRegisterRequest), 2u) << logging;
        // One masked write each without the log; with it the lane's previous source first.
        if (logging)
            EXPECT_GE(mBoard->RequestCount(kReadRegisterRequest), 2u);
        else
            EXPECT_EQ(mBoard->RequestCount(kReadRegisterRequest), 0u);
    }
}

TEST_F(RouteTest, ClearRoutingWritesEveryRoutingRegister)
{
    // The register list comes from the register expert, so the expected number of writes follows
    // the table instead of being fixed here.
    const KVX3RegNumSet registers = CKVX3RegisterExpert::GetRegistersForClass("kRegClass_Routing");
    ASSERT_FALSE(registers.empty());
    // Gives the first clear something to remove, which separates its "Routing cleared" report from
    // the "already clear" one below.
    ASSERT_TRUE(card->Connect(KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn1));
    mBoard->ResetCounters();
    clearReports();
    EXPECT_TRUE(card->ClearRouting());
    EXPECT_EQ(mBoard->RequestCount(kWriteRegisterRequest), registers.size());
    EXPECT_EQ(selectByte(KVX3_XptFrameBuffer1Input), 0u);
    EXPECT_EQ(countReports("::ClearRouting: TAVO-3DLUT - 0: Routing cleared", ORVU_DebugSeverity_Info), 1u)
        << allReports();
    mBoard->ResetCounters();
    // A second clear writes each register again although all are zero. Only the report changes, so
    // the registers are rewritten whatever the earlier read found.
    EXPECT_TRUE(card->ClearRouting());
    EXPECT_EQ(mBoard->RequestCount(kWriteRegisterRequest), registers.size());
    EXPECT_EQ(countReports(": Routing already clear, nothing changed", ORVU_DebugSeverity_Debug), 1u);

    // The read of the register takes the first failure, its write the second.
    ASSERT_TRUE(mBoard->FailRegister(*registers.begin(), 2, EIO));
    // A failed write makes the result false, and the report gives the number of failed writes,
    // here 1.
    EXPECT_FALSE(card->ClearRouting());
    EXPECT_EQ(countReports(": 1 register write(s) failed", ORVU_DebugSeverity_Error), 1u) << allReports();
}

TEST_F(RouteTest, DefaultRouteROMAllowsTheModelsOutputs)
{
    EXPECT_TRUE(card->HasCanConnectROM());
    KVX3PossibleConnections possible;
    ASSERT_TRUE(card->GetPossibleConnections(possible));
    // Every input of the 132 takes the same 38 outputs of the 3D-LUT design's widgets.
    EXPECT_EQ(possible.size(), 132u * 38u);
    // 132 inputs with 38 outputs each make the 5016 pairs expected above.
    EXPECT_EQ(possible.count(KVX3_XptSDIOut2Input), 38u);
    bool allowed = false;
    struct Case
    {
        uint32_t output;
        bool allowed;
    };
    // 0x3C and 0xBC are the YUV and RGB outputs of converter 4. They differ by 0x80 alone and get
    // the same answer. The four refused outputs are not among the 38 that this model offers.
    const Case cases[] = {
        {0x3C, true},  {0xBC, true},  {0x84, true},  {0xC0, true},  {0x83, true}, {0x01, true},
        {0x1E, true},  {0x27, true},  {0xA2, false}, {0x24, false}, {0x51, false}, {0x04, false},
    };
    for (const Case& c : cases) {
        // The return value says whether the question could be answered, and the last argument
        // holds the answer. A forbidden route is therefore true with allowed false.
        EXPECT_TRUE(card->CanConnect(KVX3_XptSDIOut2Input, KVX3OutputCrosspointID(c.output), allowed)) << c.output;
        EXPECT_EQ(allowed, c.allowed) << std::hex << c.output;
    }
    // The ROM is read-only to the driver.
    EXPECT_TRUE(card->WriteRegister(romRegister(KVX3_XptSDIOut2Input, 1), 0));
    // The write above reported success yet changed nothing, so a true result from WriteRegister
    // does not prove that the value was stored.
    EXPECT_TRUE(card->CanConnect(KVX3_XptSDIOut2Input, KVX3_XptCSC4VidYUV, allowed));
    EXPECT_TRUE(allowed);
}

TEST_F(RouteTest, RestrictiveRouteROM)
{
    // SDI output 2 may take only converter 4 (both forms share the bit).
    ASSERT_TRUE(mBoard->SetRouteROM(KVX3_XptSDIOut2Input, {0x3C}));
    bool allowed = true;
    // The ROM entry was given as 0x3C, the YUV form, and the RGB form 0xBC is asked for. A bit
    // covers both, so it is allowed.
    EXPECT_TRUE(card->CanConnect(KVX3_XptSDIOut2Input, KVX3_XptCSC4VidRGB, allowed));
    EXPECT_TRUE(allowed);
    EXPECT_TRUE(card->CanConnect(KVX3_XptSDIOut2Input, KVX3_XptMixer1VidRGB, allowed));
    EXPECT_FALSE(allowed);
    // Black is allowed although the list for this input holds converter 4 alone; otherwise a
    // validated disconnection would be refused.
    EXPECT_TRUE(card->CanConnect(KVX3_XptSDIOut2Input, KVX3_XptBlack, allowed));
    EXPECT_TRUE(allowed);

    // Makes a permitted connection first, so that the refused one below has a value to leave
    // untouched: the select byte must still be 0x3C.
    ASSERT_TRUE(card->Connect(KVX3_XptSDIOut2Input, KVX3_XptCSC4VidYUV, true));
    clearReports();
    EXPECT_FALSE(card->Connect(KVX3_XptSDIOut2Input, KVX3_XptMixer1VidRGB, true));
    EXPECT_EQ(selectByte(KVX3_XptSDIOut2Input), 0x3Cu);
    uint32_t reg = 0, lane = 0;
    CKVX3RegisterExpert::GetCrosspointSelectGroupRegisterInfo(KVX3_XptSDIOut2Input, reg, lane);
    std::ostringstream expected;
    expected << "::Connect: TAVO-3DLUT - 0: Unsupported route KVX3_XptSDIOut2Input <== KVX3_XptMixer1VidRGB: reg="
             << reg << " val=146 mask=0x00FF0000 shift=16";
    // The expected message has the mask and shift of lane 2 written out, so the lane is checked
    // before the text is compared. The value 146 is 0x92, the RGB output of the mixer.
    ASSERT_EQ(lane, 2u);
    EXPECT_EQ(countReports(expected.str(), ORVU_DebugSeverity_Error), 1u) << allReports();
    // Unvalidated connections are not checked.
    EXPECT_TRUE(card->Connect(KVX3_XptSDIOut2Input, KVX3_XptMixer1VidRGB, false));

    // Out-of-range questions.
    clearReports();
    // Valid inputs run from 1 to 132, which is 0x84. The ids 0 and 133 are the nearest on either
    // side, and each one is printed in its own report.
    EXPECT_FALSE(card->CanConnect(KVX3InputCrosspointID(0), KVX3_XptSDIIn1, allowed));
    EXPECT_FALSE(card->CanConnect(KVX3InputCrosspointID(133), KVX3_XptSDIIn1, allowed));
    EXPECT_FALSE(card->CanConnect(KVX3_XptSDIOut2Input, KVX3_XptRuntimeCalc, allowed));
    EXPECT_FALSE(allowed);
    EXPECT_EQ(countReports("::CanConnect: TAVO-3DLUT - 0: 0x0000 > 0x0084 (out of range)", ORVU_DebugSeverity_Error),
              1u)
        << allReports();
    EXPECT_EQ(countReports(": 0x0085 > 0x0084 (out of range)"), 1u);
    EXPECT_EQ(countReports(":  Bad output xpt 0x00FF >= 0x00FF", ORVU_DebugSeverity_Error), 1u);

    // The whole map: one unsupported connection among five; the other four are written.
    ASSERT_TRUE(mBoard->SetRouteROM(KVX3_XptLUT1Input, {0x3C}));
    // LUT 1 was just limited to converter 4, so its connection to converter 1 is the one refused.
    // ApplySignalRoute carries on with the others and returns false, so a false result can leave a
    // partly applied route on the board.
    const KVX3ConnectionMap map{{KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn1},
                                {KVX3_XptCSC1VidInput, KVX3_XptSDIIn1},
                                {KVX3_XptLUT1Input, KVX3_XptCSC1VidRGB},
                                {KVX3_XptCSC2VidInput, KVX3_XptLUT1Out},
                                {KVX3_XptSDIOut2Input, KVX3_XptCSC4VidRGB}};
    EXPECT_FALSE(card->ApplySignalRoute(map, true));
    KVX3ConnectionMap back;
    ASSERT_TRUE(card->GetConnections(back));
    // The frame buffer, both converter inputs and SDI output 2 must be there. The last one passes
    // through the shared bit of converter 4.
    KVX3ConnectionMap four = map;
    four.erase(KVX3_XptLUT1Input);
    EXPECT_EQ(back, four);
}

TEST_F(RouteTest, WithoutAReadableROMConnectWritesAnyway)
{
    bool allowed = true;
    // Unreadable ROM word: no answer (false), not "not allowed".
    ASSERT_TRUE(mBoard->SetRouteROM(KVX3_XptSDIOut2Input, {}));
    // The failure count of 2 covers the direct question and the check that Connect makes after it,
    // so both meet an unreadable ROM.
    ASSERT_TRUE(mBoard->FailRegister(romRegister(KVX3_XptSDIOut2Input, 2), 2, EIO));
    EXPECT_FALSE(card->CanConnect(KVX3_XptSDIOut2Input, KVX3_XptCSC4VidYUV, allowed));
    // The answer was preset to true, so false here shows that it is reset even when the call gives
    // no answer.
    EXPECT_FALSE(allowed);
    // Only a clear "not allowed" blocks a validated connection. With no answer from the ROM,
    // Connect writes the route.
    EXPECT_TRUE(card->Connect(KVX3_XptSDIOut2Input, KVX3_XptCSC4VidYUV, true));
    EXPECT_EQ(selectByte(KVX3_XptSDIOut2Input), 0x3Cu);

    // No ROM at all.
    ASSERT_TRUE(mBoard->Poke(67, 0, 1, 0));
    // Clearing bit 0 of register 67 tells the card that the device has no route ROM.
    EXPECT_FALSE(card->HasCanConnectROM());
    EXPECT_FALSE(card->CanConnect(KVX3_XptSDIOut2Input, KVX3_XptMixer1VidRGB, allowed));
    EXPECT_FALSE(allowed);
    // The mixer was not in the ROM list, but without a ROM there is nothing to check it against,
    // and the select byte takes 0x92.
    EXPECT_TRUE(card->Connect(KVX3_XptSDIOut2Input, KVX3_XptMixer1VidRGB, true));
    EXPECT_EQ(selectByte(KVX3_XptSDIOut2Input), 0x92u);
    // The preset pair proves that the result is emptied on failure, not just left alone.
    KVX3PossibleConnections possible{{KVX3_XptLUT1Input, KVX3_XptSDIIn1}};
    EXPECT_FALSE(card->GetPossibleConnections(possible));
    EXPECT_TRUE(possible.empty());
}

TEST_F(RouteTest, ALoopEndsTheChannelWalk)
{
    ASSERT_TRUE(card->ClearRouting());
    // Converter 1 feeds converter 2, which feeds converter 1; SDI output 1 shows converter 1.
    ASSERT_TRUE(card->Connect(KVX3_XptCSC1VidInput, KVX3_XptCSC2VidRGB));
    ASSERT_TRUE(card->Connect(KVX3_XptCSC2VidInput, KVX3_XptCSC1VidRGB));
    ASSERT_TRUE(card->Connect(KVX3_XptSDIOut1Input, KVX3_XptCSC1VidYUV));
    CKVX3SignalRouter router;
    // The walk must not follow a widget it has already visited, or the two converters would send
    // it round without end. The loop is not an error: the call succeeds and returns each of the
    // three connections once.
    ASSERT_TRUE(card->GetRoutingForChannel(KVX3_CHANNEL1, router));
    EXPECT_EQ(router.GetConnections(), (KVX3ConnectionMap{{KVX3_XptCSC1VidInput, KVX3_XptCSC2VidRGB},
                                                          {KVX3_XptCSC2VidInput, KVX3_XptCSC1VidRGB},
                                                          {KVX3_XptSDIOut1Input, KVX3_XptCSC1VidYUV}}));
}

TEST_F(RouteTest, ApplySignalRouteAndRemoveConnections)
{
    // A connection outside the pipeline, put there so that the replacing call has something to
    // remove.
    ASSERT_TRUE(card->Connect(KVX3_XptFrameBuffer3Input, KVX3_XptSDIIn2));
    CKVX3SignalRouter router;
    for (const auto& step : kLutPipeline)
        router.AddConnection(step.first, step.second);
    // The second argument asks for the existing routing to be replaced. Validation passes here
    // because the default ROM allows the pipeline's outputs.
    ASSERT_TRUE(card->ApplySignalRoute(router, true));
    KVX3ConnectionMap back;
    ASSERT_TRUE(card->GetConnections(back));
    EXPECT_EQ(back, kLutConnections);
    EXPECT_EQ(selectByte(KVX3_XptFrameBuffer3Input), 0u);  // replaced

    // Without replace the others stay.
    CKVX3SignalRouter extra;
    // Frame buffer 2 has no source in the pipeline, so this adds one connection and overwrites
    // none: 16 become 17.
    extra.AddConnection(KVX3_XptFrameBuffer2Input, KVX3_XptSDIIn2);
    ASSERT_TRUE(card->ApplySignalRoute(extra, false));
    ASSERT_TRUE(card->GetConnections(back));
    EXPECT_EQ(back.size(), kLutConnections.size() + 1);

    // A router with an input that has no select register writes nothing.
    extra.AddConnection(KVX3_XptProAmpInput, KVX3_XptSDIIn1);
    EXPECT_FALSE(card->ApplySignalRoute(extra, true));

    ASSERT_TRUE(card->ApplySignalRoute(router, true));
    // Two links in the middle of the chain. Removing them leaves 14 connections, because the
    // inputs further down keep their own sources although nothing reaches them now.
    KVX3ConnectionMap some{{KVX3_XptLUT1Input, KVX3_XptCSC1VidRGB}, {KVX3_XptCSC2VidInput, KVX3_XptLUT1Out}};
    EXPECT_TRUE(card->RemoveConnections(some));
    ASSERT_TRUE(card->GetConnections(back));
    EXPECT_EQ(back.size(), kLutConnections.size() - 2);
    some[KVX3_XptProAmpInput] = KVX3_XptSDIIn1;
    // The two real inputs are already black, which is no failure. The result turns false because
    // of the input without a select register.
    EXPECT_FALSE(card->RemoveConnections(some));

    // A failed read of the select registers fails the read-back.
    uint32_t reg = 0, lane = 0;
    CKVX3RegisterExpert::GetCrosspointSelectGroupRegisterInfo(KVX3_XptFrameBuffer1Input, reg, lane);
    // A single unreadable select register fails the whole read, so a caller cannot take a partial
    // map for the complete routing.
    ASSERT_TRUE(mBoard->FailRegister(reg, 1, EIO));
    EXPECT_FALSE(card->GetConnections(back));
}

// Has no card of its own, unlike RouteTest, because its test opens a card on a second board with a
// different device id.
class EngineRouteTest : public drivertest::CardRoutingTest
{
};

TEST_F(EngineRouteTest, TheVideoEngineReplacesTheLUTs)
{
    // The board is added at index 1 before the card opens that index. Its device id, 0x10922401,
    // selects the model with the video engine.
    addBoard(1, 0x10922401);
    CKVX3Card engine(1);
    ASSERT_TRUE(engine.IsOpen());
    bool allowed = false;
    // The default ROM follows the model: the engine's output is offered to SDI output 2, while the
    // LUT output allowed on the first board is refused here.
    EXPECT_TRUE(engine.CanConnect(KVX3_XptSDIOut2Input, KVX3_XptVEOutRGB, allowed));
    EXPECT_TRUE(allowed);
    EXPECT_TRUE(engine.CanConnect(KVX3_XptSDIOut2Input, KVX3_XptLUT1Out, allowed));
    EXPECT_FALSE(allowed);
    CKVX3SignalRouter router;
    // These connections are validated, so each one must also be allowed by this model's ROM. They
    // run from converter 1 through the engine and converter 4 to the SDI output.
    ASSERT_TRUE(engine.Connect(KVX3_XptVEInput, KVX3_XptCSC1VidRGB, true));
    ASSERT_TRUE(engine.Connect(KVX3_XptCSC4VidInput, KVX3_XptVEOutRGB, true));
    ASSERT_TRUE(engine.Connect(KVX3_XptSDIOut2Input, KVX3_XptCSC4VidYUV, true));
    ASSERT_TRUE(engine.GetRouting(router));
    // Routing was not cleared first, so the exact count also shows that a new board starts without
    // connections.
    EXPECT_EQ(router.GetNumberOfConnections(), 3u);
}

} // namespace
