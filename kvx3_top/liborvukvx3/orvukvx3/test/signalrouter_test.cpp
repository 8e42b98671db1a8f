// Signal router: the connection set, comparison, printing, the catalogue and model queries, the
// register form and the route-ROM decoding.
#include <gtest/gtest.h>

#include <sstream>

#include "routing_fixture.h"
#include "kvx3registerexpert.h"
#include "kvx3routingexpert.h"
#include "kvx3signalrouter.h"

namespace {

// Short casts from a plain number to a crosspoint ID, used where the numeric value matters, such
// as register bytes and ROM bits, or where any ID will do.
constexpr KVX3InputCrosspointID I(uint32_t v) { return KVX3InputCrosspointID(v); }
constexpr KVX3OutputCrosspointID O(uint32_t v) { return KVX3OutputCrosspointID(v); }

// Adds nothing of its own; it names the suite and brings in the log capture, whose clearReports,
// countReports and allReports let the tests check what the router reports.
class SignalRouterTest : public drivertest::RoutingLogTest
{
};

TEST_F(SignalRouterTest, ConnectionSet)
{
    CKVX3SignalRouter router;
    EXPECT_TRUE(router.IsEmpty());
    // An input without a connection answers black, the same as one connected to black. HasInput
    // and HasConnection tell the two apart: both are false here.
    EXPECT_EQ(router.GetConnectedOutput(KVX3_XptFrameBuffer1Input), KVX3_XptBlack);
    EXPECT_FALSE(router.HasInput(KVX3_XptFrameBuffer1Input));
    EXPECT_FALSE(router.HasConnection(KVX3_XptFrameBuffer1Input, KVX3_XptBlack));

    // Drops earlier reports so that the counts below cover just the two AddConnection calls.
    clearReports();
    EXPECT_TRUE(router.AddConnection(KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn1));
    // The second call on a taken input returns true but leaves the first output in place, so the
    // result can't be used to learn whether the pair was stored. To change an output, remove the
    // old pair first.
    EXPECT_TRUE(router.AddConnection(KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn2));  // kept
    EXPECT_EQ(router.GetConnectedOutput(KVX3_XptFrameBuffer1Input), KVX3_XptSDIIn1);
    EXPECT_EQ(router.GetNumberOfConnections(), 1u);
    // Each call reports, naming the attempted pair and the router as it stands.
    EXPECT_EQ(countReports("::AddConnection: FB1, SDIIn1: FB1 <== SDIIn1\n", ORVU_DebugSeverity_Debug), 1u)
        << allReports();
    EXPECT_EQ(countReports("::AddConnection: FB1, SDIIn2: FB1 <== SDIIn1\n", ORVU_DebugSeverity_Debug), 1u)
        << allReports();

    // Removal needs the exact pair. Naming another output for a connected input fails and leaves
    // the connection alone.
    EXPECT_FALSE(router.RemoveConnection(KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn2));
    EXPECT_TRUE(router.HasConnection(KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn1));
    EXPECT_TRUE(router.RemoveConnection(KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn1));
    EXPECT_TRUE(router.IsEmpty());

    KVX3ConnectionMap map{{KVX3_XptSDIOut1Input, KVX3_XptFrameBuffer1YUV}, {KVX3_XptCSC1VidInput, KVX3_XptSDIIn1}};
    // The router is empty at this point, and afterwards it must hold exactly the given map.
    EXPECT_TRUE(router.ResetFrom(map));
    EXPECT_EQ(router.GetConnections(), map);
    router.Reset();
    EXPECT_EQ(router.GetNumberOfConnections(), 0u);
}

TEST_F(SignalRouterTest, CompareAndEquality)
{
    const KVX3InputCrosspointID i = KVX3_XptCSC1VidInput;
    CKVX3SignalRouter empty, a, b;
    a.AddConnection(i, KVX3_XptSDIIn1);
    b.AddConnection(i, KVX3_XptSDIIn2);
    // The result maps start with a junk entry, so the checks fail if Compare adds to them instead
    // of clearing them first.
    KVX3ConnectionMap added{{I(1), O(1)}}, changed{{I(1), O(1)}}, missing{{I(1), O(1)}};

    EXPECT_TRUE(empty.Compare(CKVX3SignalRouter(), added, changed, missing));
    EXPECT_TRUE(added.empty() && changed.empty() && missing.empty());

    // One comparison seen from self: the three maps are what Compare must hand back for self
    // against other.
    struct Case
    {
        const CKVX3SignalRouter* self;
        const CKVX3SignalRouter* other;
        KVX3ConnectionMap added, changed, missing;
    };
    // Added means self has the input and other doesn't; missing is the reverse. A changed entry
    // carries other's output, not self's: a has SDIIn1, b has SDIIn2, and a compared with b yields
    // SDIIn2. Code that prints "changed from" depends on this direction.
    const Case cases[] = {
        {&a, &b, {}, {{i, KVX3_XptSDIIn2}}, {}},
        {&a, &empty, {{i, KVX3_XptSDIIn1}}, {}, {}},
        {&empty, &a, {}, {}, {{i, KVX3_XptSDIIn1}}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.self->Compare(*c.other, added, changed, missing));
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(missing, c.missing);
        // Equality has to agree with Compare, so both operators are checked on each unequal pair
        // and again on a copy below.
        EXPECT_FALSE(*c.self == *c.other);
        EXPECT_TRUE(*c.self != *c.other);
    }
    CKVX3SignalRouter a2(a);
    EXPECT_TRUE(a == a2);
    EXPECT_FALSE(a != a2);

    KVX3ConnectionMap secondOnly, firstOnly;
    // Input 1 agrees in both maps and is left out. Input 3 differs, so it lands in both results,
    // each with its own side's output. Input 5 exists just in the first map and input 7 just in
    // the second.
    const KVX3ConnectionMap first{{I(1), O(8)}, {I(3), O(15)}, {I(5), O(1)}};
    const KVX3ConnectionMap second{{I(1), O(8)}, {I(3), O(2)}, {I(7), O(5)}};
    EXPECT_FALSE(CKVX3SignalRouter::CompareConnections(first, second, secondOnly, firstOnly));
    EXPECT_EQ(firstOnly, (KVX3ConnectionMap{{I(3), O(15)}, {I(5), O(1)}}));
    EXPECT_EQ(secondOnly, (KVX3ConnectionMap{{I(3), O(2)}, {I(7), O(5)}}));
    EXPECT_TRUE(CKVX3SignalRouter::CompareConnections(first, first, secondOnly, firstOnly));
}

TEST_F(SignalRouterTest, PrintersAndStreamOperators)
{
    CKVX3SignalRouter router;
    // The compact form prints its count line even for an empty router, while the plain form prints
    // nothing at all.
    std::ostringstream compactEmpty, plainEmpty;
    router.Print(compactEmpty, true);
    router.Print(plainEmpty, false);
    EXPECT_EQ(compactEmpty.str(), "0 routing entries:\n");
    EXPECT_EQ(plainEmpty.str(), "");

    // Added in the reverse of the expected order: the printout follows the input IDs, not the
    // order of the calls.
    router.AddConnection(KVX3_XptSDIOut1Input, KVX3_XptFrameBuffer1YUV);
    router.AddConnection(KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn1);
    std::ostringstream compact, plain, streamed;
    router.Print(compact, true);
    router.Print(plain, false);
    streamed << router;
    // The compact form uses spaced display names and spells out the YUV source. The plain form
    // uses short names, in which a frame store's YUV output is just FB1. The stream operator must
    // match the plain form.
    EXPECT_EQ(compact.str(), "2 routing entries:\nFB 1 <== SDI In 1\nSDI Out 1 <== FB 1 YUV\n");
    EXPECT_EQ(plain.str(), "FB1 <== SDIIn1\nSDIOut1 <== FB1\n");
    EXPECT_EQ(streamed.str(), plain.str());

    std::ostringstream map, outputs, inputs, widgets;
    map << router.GetConnections();
    EXPECT_EQ(map.str(), "KVX3_XptFrameBuffer1Input-KVX3_XptSDIIn1, KVX3_XptSDIOut1Input-KVX3_XptFrameBuffer1YUV");
    outputs << KVX3OutputXptIDSet{KVX3_XptSDIIn1, KVX3_XptFrameBuffer1RGB};
    EXPECT_EQ(outputs.str(), "KVX3_XptSDIIn1, KVX3_XptFrameBuffer1RGB");
    // LUT1 is given first but CSC1 prints first, because the set is walked in ID order.
    inputs << KVX3InputXptIDSet{KVX3_XptLUT1Input, KVX3_XptCSC1VidInput};
    EXPECT_EQ(inputs.str(), "KVX3_XptCSC1VidInput, KVX3_XptLUT1Input");
    widgets << KVX3WidgetIDSet{KVX3_WgtFrameBuffer1, KVX3_WgtCSC1};
    // Widget sets are joined by a bare comma, whereas connections and crosspoints use a comma and
    // a blank.
    EXPECT_EQ(widgets.str(), "FB1,CSC1");
    std::ostringstream nothing;
    // Three empty containers go into one stream, so a stray separator from one of them would show.
    nothing << KVX3ConnectionMap() << KVX3WidgetIDSet() << KVX3InputXptIDSet();
    EXPECT_EQ(nothing.str(), "");
}

TEST_F(SignalRouterTest, StaticQueriesAndModelWidgets)
{
    EXPECT_TRUE(CKVX3SignalRouter::Initialize());
    EXPECT_TRUE(CKVX3SignalRouter::IsInitialized());
    EXPECT_EQ(CKVX3SignalRouter::StringToKVX3OutputCrosspointID("FB1RGB"), KVX3_XptFrameBuffer1RGB);
    // The two lookups treat an unknown name differently: an output name falls back to black, an
    // input name gives the invalid ID. A caller that gets black therefore can't tell a wrong name
    // from the real black source without looking at the name itself.
    EXPECT_EQ(CKVX3SignalRouter::StringToKVX3OutputCrosspointID("nonsense"), KVX3_XptBlack);
    EXPECT_EQ(CKVX3SignalRouter::StringToKVX3InputCrosspointID("nonsense"), KVX3_INPUT_CROSSPOINT_INVALID);
    EXPECT_EQ(CKVX3SignalRouter::KVX3InputCrosspointIDToString(KVX3_XptSDIOut2Input), "SDIOut2");
    EXPECT_EQ(CKVX3SignalRouter::KVX3OutputCrosspointIDToString(KVX3_Xpt3DLUT1RGB), "3DLUT1RGB");
    EXPECT_EQ(CKVX3SignalRouter::WidgetIDToType(KVX3_Wgt3DLUT1), KVX3WidgetType_LUT3D);
    EXPECT_TRUE(CKVX3SignalRouter::IsSDIOutputWidgetType(KVX3WidgetType_SDIOut12G));
    EXPECT_TRUE(CKVX3SignalRouter::IsKeyInputXpt(KVX3_XptCSC2KeyInput));

    // The 3D-LUT design's twenty widgets and the engine design's fifteen.
    KVX3WidgetIDSet widgets;
    EXPECT_TRUE(CKVX3SignalRouter::GetWidgetIDs(DEVICE_ID_TAVO_3DLUT, widgets));
    EXPECT_EQ(widgets.size(), 20u);
    EXPECT_TRUE(CKVX3SignalRouter::GetWidgetIDs(DEVICE_ID_TAVO_VE1, widgets));
    EXPECT_EQ(widgets.size(), 15u);
    EXPECT_EQ(widgets.count(KVX3_WgtVE1), 1u);
    // The set starts with a widget in it to prove that an unknown device both fails and empties
    // the caller's set.
    widgets = {KVX3_WgtCSC1};
    EXPECT_FALSE(CKVX3SignalRouter::GetWidgetIDs(KVX3DeviceID(0x12345678), widgets));
    EXPECT_TRUE(widgets.empty());

    KVX3InputXptIDSet inputs;
    EXPECT_TRUE(CKVX3SignalRouter::GetAllWidgetInputs(DEVICE_ID_TAVO_3DLUT, inputs));
    // The model's inputs include its 3D LUT and the fourth HDMI quadrant, but no third frame
    // store.
    EXPECT_EQ(inputs.count(KVX3_Xpt3DLUT1Input), 1u);
    EXPECT_EQ(inputs.count(KVX3_XptHDMIOutQ4Input), 1u);
    EXPECT_EQ(inputs.count(KVX3_XptFrameBuffer3Input), 0u);

    KVX3WidgetID widget = KVX3_WgtCSC1;
    // SDI input 1's output belongs to SDIIn1, 3GSDIIn1 and 12GSDIIn1; the model has only the last.
    EXPECT_TRUE(CKVX3SignalRouter::GetWidgetForOutput(KVX3_XptSDIIn1, widget));
    EXPECT_EQ(widget, KVX3_WgtSDIIn1);
    EXPECT_TRUE(CKVX3SignalRouter::GetWidgetForOutput(KVX3_XptSDIIn1, widget, DEVICE_ID_TAVO_3DLUT));
    EXPECT_EQ(widget, KVX3_Wgt12GSDIIn1);
    // The widget still holds the 12G input from the query above, so the check that follows shows
    // that a failed lookup overwrites it with none.
    EXPECT_FALSE(CKVX3SignalRouter::GetWidgetForOutput(KVX3_XptVEOutRGB, widget, DEVICE_ID_TAVO_3DLUT));
    EXPECT_EQ(widget, KVX3_WgtNone);
    // Black is a source that no widget owns, so the lookup fails even without a device
    // restriction.
    EXPECT_FALSE(CKVX3SignalRouter::GetWidgetForOutput(KVX3_XptBlack, widget));
    // Lookup by input narrows to the model in the same way: SDI output 2 resolves to its 12G
    // widget.
    EXPECT_TRUE(CKVX3SignalRouter::GetWidgetForInput(KVX3_XptSDIOut2Input, widget, DEVICE_ID_TAVO_3DLUT));
    EXPECT_EQ(widget, KVX3_Wgt12GSDIOut2);
}

TEST_F(SignalRouterTest, CatalogueLife)
{
    // Earlier tests may have left the catalogue built, so it is torn down until the call reports
    // that nothing is left. The next checks need that state and confirm that one more call simply
    // returns false.
    while (CKVX3SignalRouter::Deinitialize())
    {
    }
    EXPECT_FALSE(CKVX3SignalRouter::IsInitialized());
    EXPECT_FALSE(CKVX3SignalRouter::Deinitialize());
    // Any query builds the catalogue again.
    EXPECT_EQ(CKVX3SignalRouter::WidgetIDToType(KVX3_WgtNone), KVX3WidgetType_None);
    EXPECT_TRUE(CKVX3SignalRouter::IsInitialized());
}

// ---- Register form ---------------------------------------------------------------------------

uint32_t SelectRegister(KVX3InputCrosspointID input, uint32_t& lane)
{
    // Stays 0 if the lookup fails. The failed expectation doesn't end the test, so the caller
    // carries on with that 0; the lane comes back through the reference.
    uint32_t reg = 0;
    EXPECT_TRUE(CKVX3RegisterExpert::GetCrosspointSelectGroupRegisterInfo(input, reg, lane)) << input;
    return reg;
}

TEST_F(SignalRouterTest, RegisterWrites)
{
    // LUT 5's input is lane 2 of its register.
    uint32_t lane = 0;
    const uint32_t reg = SelectRegister(KVX3_XptLUT5Input, lane);
    ASSERT_EQ(lane, 2u);
    CKVX3SignalRouter router;
    router.AddConnection(KVX3_XptLUT5Input, O(5));
    // The stale entry must be gone after the call: the list is replaced, not extended.
    KVX3RegisterWrites writes{KVX3RegInfo(1, 2, 3, 4)};
    clearReports();
    EXPECT_TRUE(router.GetRegisterWrites(writes));
    ASSERT_EQ(writes.size(), 1u);
    // The value is the output number as it stands, with the lane given separately: lane 2 is shift
    // 2 * 8 = 16 and mask 0xFF << 16 = 0x00FF0000. Whoever writes the register has to apply the
    // shift.
    EXPECT_EQ(writes[0], KVX3RegInfo(reg, 5, 0x00FF0000, 16));
    EXPECT_EQ(countReports("::GetRegisterWrites: 1 regs:\n", ORVU_DebugSeverity_Debug), 1u) << allReports();

    // A black source writes 0; entries stay one per connection in input order.
    router.AddConnection(KVX3_XptLUT3Input, KVX3_XptBlack);
    EXPECT_TRUE(router.GetRegisterWrites(writes));
    ASSERT_EQ(writes.size(), 2u);
    // LUT 3 is lane 0 of the same register as LUT 5, and its ID is lower, so it comes first. The
    // two lanes aren't merged: there are two writes with the same register number and different
    // masks.
    EXPECT_EQ(writes[0].registerValue, 0u);
    EXPECT_EQ(writes[0].registerNumber, reg);
    EXPECT_EQ(writes[0].registerMask, 0x000000FFu);

    // An input without a select register spoils the whole list.
    router.AddConnection(KVX3_XptProAmpInput, KVX3_XptSDIIn1);
    clearReports();
    EXPECT_FALSE(router.GetRegisterWrites(writes));
    EXPECT_TRUE(writes.empty());
    // The failing call leaves no report, so its return value is the sign to watch.
    EXPECT_EQ(countReports("GetRegisterWrites"), 0u);

    clearReports();
    // An empty router is not a failure: it returns true with no writes and still reports a count
    // of 0.
    EXPECT_TRUE(CKVX3SignalRouter().GetRegisterWrites(writes));
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(countReports("::GetRegisterWrites: 0 regs:\n"), 1u) << allReports();
}

TEST_F(SignalRouterTest, ReadingSelectRegisters)
{
    // A register whose four lanes feed four inputs.
    uint32_t lanes[4];
    // Listed in lane order, so the index in this array is also the expected lane number, which the
    // loop below confirms.
    const KVX3InputCrosspointID quad[4] = {KVX3_XptLUT3Input, KVX3_XptLUT4Input, KVX3_XptLUT5Input,
                                           KVX3_Xpt3DLUT1Input};
    const uint32_t reg = SelectRegister(quad[0], lanes[0]);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(SelectRegister(quad[k], lanes[k]), reg);
        EXPECT_EQ(lanes[k], uint32_t(k));
    }
    const KVX3InputXptIDSet inputs(quad, quad + 4);
    // Read by lane from the low byte, 0x12003400 holds 0x00, 0x34, 0x00, 0x12. Lanes 1 and 3
    // become connections; the zero lanes mean black and give none.
    const KVX3RegisterReads values{KVX3RegInfo(reg, 0x12003400)};

    CKVX3SignalRouter router;
    // This connection is not among the inputs read back, so its absence afterwards shows that the
    // reset drops everything the router held.
    router.AddConnection(KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn1);
    EXPECT_TRUE(router.ResetFromRegisters(inputs, values));
    EXPECT_EQ(router.GetConnections(), (KVX3ConnectionMap{{quad[1], O(0x34)}, {quad[3], O(0x12)}}));

    KVX3ConnectionMap connections{{I(1), O(1)}};
    EXPECT_TRUE(CKVX3SignalRouter::GetConnectionsFromRegs(inputs, values, connections));
    EXPECT_EQ(connections, router.GetConnections());
    // A value that covers just part of the register, here mask 0xFF, makes the call fail, since
    // the other three lanes are not known.
    EXPECT_FALSE(CKVX3SignalRouter::GetConnectionsFromRegs(inputs, {KVX3RegInfo(reg, 0x12003400, 0xFF)},
                                                          connections));
    // A register the values do not hold gives no connection.
    EXPECT_TRUE(CKVX3SignalRouter::GetConnectionsFromRegs(inputs, {KVX3RegInfo(reg + 1000, 7)}, connections));
    EXPECT_TRUE(connections.empty());

    KVX3RegisterReads infos{KVX3RegInfo(9, 9)};
    EXPECT_TRUE(CKVX3SignalRouter::GetAllRoutingRegInfos(inputs, infos));
    // Four inputs share one register, so it is listed once, with value 0, the full mask and no
    // shift. The earlier junk entry is gone.
    EXPECT_EQ(infos, (KVX3RegisterReads{KVX3RegInfo(reg, 0, 0xFFFFFFFF, 0)}));

    EXPECT_TRUE(CKVX3SignalRouter::MakeRouteROMRegisters(infos));
    // The route ROM spans registers 3072 to 4095, that is 4095 - 3072 + 1 = 1024 entries.
    ASSERT_EQ(infos.size(), 1024u);
    EXPECT_EQ(infos.front(), KVX3RegInfo(3072, 0, 0xFFFFFFFF, 0));
    EXPECT_EQ(infos.back(), KVX3RegInfo(4095, 0, 0xFFFFFFFF, 0));

    KVX3RoutingEntry entry;
    // Register info is built as number, value, mask, shift. Four different numbers make a swapped
    // field show up.
    entry = KVX3RegInfo(137, 0x42, 0xFF00, 8);
    EXPECT_EQ(entry.registerNum, 137u);
    EXPECT_EQ(entry.mask, 0xFF00u);
    EXPECT_EQ(entry.shift, 8u);
    EXPECT_EQ(entry.value, 0x42u);
}

TEST_F(SignalRouterTest, RouteROMDecoding)
{
    // One ROM word and what it must decode to; ok is the return value, and input and outputs are
    // checked even when it is false.
    struct Case
    {
        uint32_t reg, value;
        bool ok;
        uint32_t input;
        KVX3OutputXptIDSet outputs;
    };
    // Each input owns four words: with n = reg - 3072, the input is n / 4 + 1 and the word is n %
    // 4. Bit b of the word stands for output word * 32 + b and for its RGB form, 0x80 higher; IDs
    // without a widget are dropped. Register 3077 gives n = 5, so input 2, word 1, and bits 0 and
    // 1 are outputs 32 and 33.
    const Case cases[] = {
        // Word 1 of input 2: outputs 32 and 33 (mixer 2); mixer 2's RGB form has no widget.
        {3077, 0x00000003, true, 2, {O(0x20), O(0x21)}},
        // Word 0 of input 1, bit 8: frame store 1 YUV and RGB.
        {3072, 0x00000100, true, 1, {O(0x08), O(0x88)}},
        // Bit 3: no output 3, but its RGB form, dual-link in 1.
        {3072, 0x00000008, true, 1, {O(0x83)}},
        // Bit 4: LUT 1's YUV form has no widget; its RGB form does.
        {3072, 0x00000010, true, 1, {O(0x84)}},
        // Last word of input 256, bit 31: outputs 127 and 255 are no crosspoints.
        {4095, 0x80000000, true, 256, {}},
        {3100, 0, true, 8, {}},
        {3071, 0xFFFFFFFF, false, 0xFFFFFFFF, {}},
        {4096, 0xFFFFFFFF, false, 0xFFFFFFFF, {}},
    };
    for (const Case& c : cases) {
        // Both results start with junk, so the cases outside the ROM range show that a refused
        // register also sets the input to 0xFFFFFFFF and empties the outputs.
        KVX3InputCrosspointID input = I(12345);
        KVX3OutputXptIDSet outputs{O(0x99)};
        EXPECT_EQ(CKVX3SignalRouter::GetRouteROMInfoFromReg(c.reg, c.value, input, outputs, false), c.ok)
            << c.reg;
        EXPECT_EQ(uint32_t(input), c.input) << c.reg;
        EXPECT_EQ(outputs, c.outputs) << c.reg;
    }
    // Appending keeps what the set held.
    KVX3InputCrosspointID input = I(0);
    KVX3OutputXptIDSet outputs{O(0x01)};
    // The last argument asks for appending: bit 8 adds 0x08 and 0x88 to the 0x01 already there,
    // where false would have cleared it.
    EXPECT_TRUE(CKVX3SignalRouter::GetRouteROMInfoFromReg(3072, 0x100, input, outputs, true));
    EXPECT_EQ(outputs, (KVX3OutputXptIDSet{O(0x01), O(0x08), O(0x88)}));

    KVX3ConnectionMultimap possible{{I(1), O(1)}};
    EXPECT_FALSE(CKVX3SignalRouter::GetPossibleConnections({}, possible));
    EXPECT_TRUE(possible.empty());
    // A list that holds a ROM word but yields no connection is reported as false, the same as an
    // empty list.
    EXPECT_FALSE(CKVX3SignalRouter::GetPossibleConnections({KVX3RegInfo(3072, 0)}, possible));
    // Register 3073 is input 1, word 1, so bit 1 is output 33, or 0x21. Register 3076 is input 2,
    // word 0, so bit 8 is outputs 0x08 and 0x88. Register 100 lies outside the ROM and is skipped
    // without failing the call, even with all its bits set.
    const KVX3RegisterReads rom{KVX3RegInfo(3073, 0x2), KVX3RegInfo(100, 0xFFFFFFFF),
                                KVX3RegInfo(3076, 0x100)};
    EXPECT_TRUE(CKVX3SignalRouter::GetPossibleConnections(rom, possible));
    const KVX3ConnectionMultimap expected{{I(1), O(0x21)}, {I(2), O(0x08)}, {I(2), O(0x88)}};
    EXPECT_EQ(possible, expected);
}

} // namespace
