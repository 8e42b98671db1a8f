// Register catalogue: register facts, class sets, crosspoint-select maps, name lookups,
// display names and per-device register lists. Expected values are typed from the register
// descriptions, not taken from the row tables.
#include "kvx3devicefeatures.h"
#include "kvx3registerexpert.h"

#include <gtest/gtest.h>

#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace registerexperttest {

using RE = RegisterExpert;

// Both ends are inclusive, so Range(512, 2047) has 1536 members, and first above last gives an
// empty set. Keep last below 0xFFFFFFFF, because the counter would wrap to 0 and the loop would
// not end.
KVX3RegNumSet Range(uint32_t first, uint32_t last)
{
    KVX3RegNumSet regs;
    for (uint32_t r = first; r <= last; ++r)
        regs.insert(r);
    return regs;
}

// Parts may overlap, as a number present in several of them is kept once. A braced list of single
// registers can stand beside a Range, which is how scattered registers are added to a block.
KVX3RegNumSet Union(std::initializer_list<KVX3RegNumSet> parts)
{
    KVX3RegNumSet all;
    for (const KVX3RegNumSet& part : parts)
        all.insert(part.begin(), part.end());
    return all;
}

// Also serves as a subset check: when the result equals one of the operands, that operand lies
// wholly inside the other.
KVX3RegNumSet Intersection(const KVX3RegNumSet& a, const KVX3RegNumSet& b)
{
    KVX3RegNumSet both;
    for (uint32_t r : a)
        if (b.count(r))
            both.insert(r);
    return both;
}

// The dynamic type of the decoder bound to a register; void when none is bound.
std::type_index BoundDecoder(uint32_t reg)
{
    // The reference is held in a local for the whole function because the decoder is reached
    // through a raw pointer obtained from the expert.
    const ORVURefPtr<RegisterExpert> expert = RegisterExpert::GetInstance(true);
    const RegisterExpert::Decoder* decoder = expert->GetDecoder(reg);
    // The pointer is dereferenced inside typeid to get the type of the object rather than of the
    // pointer. The null test has to come first, since typeid on a dereferenced null pointer throws
    // std::bad_typeid.
    return decoder ? std::type_index(typeid(*decoder)) : std::type_index(typeid(void));
}

// Matches what BoundDecoder returns for a register without a decoder, so a table row can state
// that absence like any other type.
const std::type_index kNone = typeid(void);
// Kept apart from kNone although both render an empty value: a register with the default decoder
// does have a decoder object bound to it.
const std::type_index kDefault = typeid(KVX3RegDecoderSet::DefaultDecoder);

// One expected row of the catalogue. std::type_index has no default constructor, so a row has to
// state its decoder, with kNone where there is none.
struct RegisterFact
{
    uint32_t reg;
    const char* name;
    std::type_index decoder;
    // Full kRegClass_ names, compared as a whole set: a class too many fails the row just as a
    // missing one does.
    KVX3RegClassSet classes;
};

// Asks the catalogue three independent questions about each listed register: its display name, its
// bound decoder and its classes.
TEST(RegisterCatalogue, RegisterFacts)
{
    // Name, decoder and classes do not imply each other. Register 343 has a name but no decoder or
    // class, 310 has a decoder but no class, and 5952 has both but no name, so it shows as Reg
    // 0x1740. Many rows sit at the first or last register of a repeated block: 5584 is 5120 + 64 *
    // 7 + 16, the last register of the eighth enhanced converter.
    const std::vector<RegisterFact> facts = {
        {0, "kRegGlobalControl", typeid(RE::DecodeGlobalControlReg), {"kRegClass_Channel1"}},
        {12, "kRegSplitControl", typeid(RE::DecodeSplitControl),
         {"kRegClass_Mixer", "kRegClass_Channel1"}},
        {22, "kRegInputStatus", typeid(RE::DecodeInputStatusReg),
         {"kRegClass_Input", "kRegClass_Channel1", "kRegClass_Channel2", "kRegClass_Audio",
          "kRegClass_ReadOnly"}},
        {24, "kRegAud1Control", typeid(RE::DecodeAudControlReg),
         {"kRegClass_Audio", "kRegClass_Channel1"}},
        {48, "kRegDMAControl", typeid(RE::DecodeDMAControl), {"kRegClass_DMA"}},
        {68, "kRegCh1ColorCorrectionControl", typeid(RE::DecodeLUTV1ControlReg), {"kRegClass_LUT"}},
        {100, "kRegDMA1HostAddrHigh", kDefault, {"kRegClass_DMA"}},
        {119, "kRegSysmonVccIntDieTemp", typeid(RE::DecodeSysmonVccIntDieTemp),
         {"kRegClass_ReadOnly"}},
        {233, "kRegLTCStatusControl", typeid(RE::DecodeLTCStatusControlReg), {"kRegClass_Timecode"}},
        {254, "kRegLTC2AnalogBits0_31", kDefault, {"kRegClass_Timecode", "kRegClass_ReadOnly"}},
        {310, "kRegSDIWatchdogControlStatus", typeid(RE::DecodeRelayCtrlStat), {}},
        {342, "kRegRP188InOut5DBB", typeid(RE::DecodeRP188InOutDBB),
         {"kRegClass_Timecode", "kRegClass_Channel5"}},
        {343, "kRegReserved343", kNone, {}},
        {359, "kRegHDMIV2I2C1Control", kDefault, {"kRegClass_HDMI", "kRegClass_Input"}},
        {376, "kRegLUTV2Control", typeid(RE::DecodeLUTV2ControlReg), {"kRegClass_LUT"}},
        {402, "kRegXptSelectGroup30", typeid(RE::DecodeXptGroupReg), {"kRegClass_Routing"}},
        {439, "kRegXptSelectGroup31", kNone, {}},
        {460, "kRegCS6Coefficients1_2", typeid(RE::DecodeCSCoeff1234),
         {"kRegClass_CSC", "kRegClass_Channel6"}},
        {512, "kRegLUTRed000", typeid(RE::DecodeLUT), {"kRegClass_LUT"}},
        {1535, "kRegLUTGreen511", typeid(RE::DecodeLUT), {"kRegClass_LUT"}},
        {2047, "kRegLUTBlue511", typeid(RE::DecodeLUT), {"kRegClass_LUT"}},
        {2048, "kRegRXSDI1Status", typeid(RE::DecodeSDIErrorStatus),
         {"kRegClass_SDIError", "kRegClass_Channel1", "kRegClass_Input"}},
        {2049, "kRegRXSDI1CRCErrorCount", typeid(RE::DecodeSDIErrorCount),
         {"kRegClass_SDIError", "kRegClass_Channel1", "kRegClass_Input"}},
        {2052, "kRegRXSDI1FrameRefCountLow", kDefault,
         {"kRegClass_SDIError", "kRegClass_Channel1", "kRegClass_Input", "kRegClass_ReadOnly"}},
        {2054, "Reg 0x0806", kNone, {}},
        {2109, "kRegRXSDI8FrameRefCountHigh", kDefault,
         {"kRegClass_SDIError", "kRegClass_Channel8", "kRegClass_Input", "kRegClass_ReadOnly"}},
        {2112, "kRegRXSDIFreeRunningClockLow", kDefault, {"kRegClass_SDIError", "kRegClass_ReadOnly"}},
        {2309, "kRegAudioMixerMutes", typeid(RE::DecodeAudioMixerMutesReg), {"kRegClass_Audio"}},
        {2327, "kRegAudioMixerMainInputLevelsPair7", typeid(RE::DecodeAudioMixerLevelsReg),
         {"kRegClass_Audio", "kRegClass_ReadOnly"}},
        {3072, "kRegXptValidFrameBuffer1Input0", typeid(RE::DecodeXptValidReg),
         {"kRegClass_XptROM", "kRegClass_ReadOnly"}},
        {3576, "kRegXptValidVEInput0", typeid(RE::DecodeXptValidReg),
         {"kRegClass_XptROM", "kRegClass_ReadOnly"}},
        {3599, "kRegXptValidFrameSync1Input3", typeid(RE::DecodeXptValidReg),
         {"kRegClass_XptROM", "kRegClass_ReadOnly"}},
        {3600, "kRegXptValue0E10", typeid(RE::DecodeXptValidReg),
         {"kRegClass_XptROM", "kRegClass_ReadOnly"}},
        {4095, "kRegXptValue0FFF", typeid(RE::DecodeXptValidReg),
         {"kRegClass_XptROM", "kRegClass_ReadOnly"}},
        {4096, "Extract 1 Control", typeid(RE::DecodeAncExtControlReg),
         {"kRegClass_Anc", "kRegClass_Input", "kRegClass_Channel1"}},
        {4118, "Reg 0x1016", kNone, {}},
        {4123, "Extract 1 Analog Act Line Len", kDefault,
         {"kRegClass_Anc", "kRegClass_Input", "kRegClass_Channel1"}},
        {4544, "Extract 8 Control", typeid(RE::DecodeAncExtControlReg),
         {"kRegClass_Anc", "kRegClass_Input", "kRegClass_Channel8"}},
        {4623, "Insert 1 Reserved 15", kNone, {}},
        {4626, "Insert 1 IP Channel", kDefault,
         {"kRegClass_Anc", "kRegClass_Output", "kRegClass_Channel1"}},
        {4736, "Insert 3 Field Bytes", typeid(RE::DecodeAncInsValuePairReg),
         {"kRegClass_Anc", "kRegClass_Output", "kRegClass_Channel3"}},
        {5120, "kRegEnhancedCSC1Mode", typeid(RE::DecodeEnhancedCSCMode),
         {"kRegClass_CSC", "kRegClass_Channel1"}},
        {5137, "Reg 0x1411", kNone, {}},
        {5584, "kRegEnhancedCSC8KeyGain", typeid(RE::DecodeEnhancedCSCCoefficient),
         {"kRegClass_CSC", "kRegClass_Channel8"}},
        {5952, "Reg 0x1740", typeid(RE::DecodeHDMIOutMRControl),
         {"kRegClass_HDMI", "kRegClass_Output", "kRegClass_Channel1"}},
        {7424, "reg_hdmiin4_videocontrol", kDefault,
         {"kRegClass_HDMI", "kRegClass_Input", "kRegClass_Channel1"}},
        {9472, "reg_hdmiin4_videocontrol", kDefault,
         {"kRegClass_HDMI", "kRegClass_Input", "kRegClass_Channel2"}},
        {12308, "reg_hdmiin_control", kDefault,
         {"kRegClass_HDMI", "kRegClass_Input", "kRegClass_Channel4"}},
        {7521, "reg_hdmiout4_i2cedid", kDefault,
         {"kRegClass_HDMI", "kRegClass_Output", "kRegClass_Channel1"}},
        {10000, "kVRegDriverVersion", typeid(RE::DecodeDriverVersion), {"kRegClass_Virtual"}},
        {10001, "kVRegAudioRecordPinDelay", kDefault, {"kRegClass_Virtual"}},
        {10006, "VIRTUALREG_START+6", kDefault, {"kRegClass_Virtual"}},
        {10010, "kVRegDriverType", typeid(RE::DecodeDriverType), {"kRegClass_Virtual"}},
        {10081, "kVRegSyncChannel", kDefault, {"kRegClass_Virtual"}},
        {10185, "kVRegApplicationCode", typeid(RE::DecodeFourCC), {"kRegClass_Virtual"}},
        {10352, "kVRegTimeStampLastInput8VerticalHi", kDefault, {"kRegClass_Virtual"}},
        {10376, "kVRegTimeStampLastOutput8VerticalHi", kDefault, {"kRegClass_Virtual"}},
        {10381, "VIRTUALREG_START+381", kDefault, {"kRegClass_Virtual"}},
        {10389, "kVRegMonAncField1Offset", kDefault, {"kRegClass_Virtual", "kRegClass_Anc"}},
        {10444, "kVRegRxcPlayoutDelay2", kDefault,
         {"kRegClass_IP", "kRegClass_Input", "kRegClass_Virtual"}},
        {10492, "kVRegTxc_2EncodeAudio1Pid2", kDefault,
         {"kRegClass_IP", "kRegClass_Output", "kRegClass_Virtual"}},
        {10530, "kVRegKVX3VPIDTransferCharacteristics1", kDefault,
         {"kRegClass_HDR", "kRegClass_VPID", "kRegClass_Channel1", "kRegClass_Virtual"}},
        {10553, "kVRegKVX3VPIDLuminance8", kDefault,
         {"kRegClass_HDR", "kRegClass_VPID", "kRegClass_Channel8", "kRegClass_Virtual"}},
        {10571, "kVRegHdrMaxFALLCh1", kDefault, {"kRegClass_HDR", "kRegClass_Virtual"}},
        {10600, "kVRegKVX3VPIDRGBRange8", kDefault, {"kRegClass_VPID", "kRegClass_Virtual"}},
        {10623, "kVRegDmaHardwareRateH2C4", typeid(RE::DecodeDMAXferRate),
         {"kRegClass_DMA", "kRegClass_ReadOnly", "kRegClass_Virtual"}},
        {10625, "kVRegHDMIInDrmInfo1", kDefault,
         {"kRegClass_HDMI", "kRegClass_Input", "kRegClass_Virtual"}},
        {10633, "kVRegHDMIInDrmInfo2", kDefault,
         {"kRegClass_HDMI", "kRegClass_Input", "kRegClass_HDR", "kRegClass_Virtual"}},
        {10640, "kVRegBaseFirmwareDeviceID", typeid(RE::DecodeBoardID), {"kRegClass_Virtual"}},
        {10643, "kVRegDynFirmwareUpdateCounts", typeid(RE::DecodeDynFWUpdateCounts),
         {"kRegClass_Virtual"}},
        {11023, "VIRTUALREG_START+1023", kDefault, {"kRegClass_Virtual"}},
        {11024, "Reg 0x2B10", kNone, {}},
    };
    for (const RegisterFact& fact : facts) {
        // The three checks below are shared by all rows, so without the trace a failure would not
        // always say which register it came from.
        SCOPED_TRACE("register " + std::to_string(fact.reg));
        // For a register without a name this is the fallback text built from the number, for
        // example Reg 0x0806 for 2054.
        EXPECT_EQ(CKVX3RegisterExpert::GetDisplayName(fact.reg), fact.name);
        EXPECT_EQ(BoundDecoder(fact.reg), fact.decoder);
        EXPECT_EQ(CKVX3RegisterExpert::GetRegisterClasses(fact.reg), fact.classes);
    }
}

// Covers the optional prefix stripping, exact class matching, empty display values and the set of
// classes that are in use.
TEST(RegisterCatalogue, StrippedClassNamesAndEmptyDefaultValues)
{
    // The second argument drops the kRegClass_ prefix from the returned names. Without it the same
    // register gives the full names listed in RegisterFacts.
    EXPECT_EQ(CKVX3RegisterExpert::GetRegisterClasses(2048, true),
              (KVX3RegClassSet{"Channel1", "Input", "SDIError"}));
    // Registers 2048 and 2052 belong to the same channel block, yet only the frame reference count
    // is read-only, so the class is decided per register and not per block.
    EXPECT_TRUE(CKVX3RegisterExpert::IsRegisterInClass(2052, "kRegClass_ReadOnly"));
    EXPECT_FALSE(CKVX3RegisterExpert::IsRegisterInClass(2048, "kRegClass_ReadOnly"));
    // Class names are matched with regard to case, unlike the register names in NameLookups.
    EXPECT_FALSE(CKVX3RegisterExpert::IsRegisterInClass(2048, "kregclass_sdierror"));
    // An empty class name matches nothing. It does not act as a wildcard.
    EXPECT_FALSE(CKVX3RegisterExpert::IsRegisterInClass(2048, ""));
    // Default decoder and no decoder both render nothing.
    for (uint32_t reg : {2u, 2050u, 343u, 11024u})
        EXPECT_EQ(CKVX3RegisterExpert::GetDisplayValue(reg, 0x12345678), "") << reg;
    // The select-register decoder may call back into the facade on the same thread.
    EXPECT_EQ(CKVX3RegisterExpert::GetDisplayValue(137, 0x01010101),
              "KVX3_XptFrameBuffer1Input <== KVX3_XptSDIIn1\n"
              "KVX3_XptFrameSync1Input <== KVX3_XptSDIIn1\n"
              "KVX3_XptFrameSync2Input <== KVX3_XptSDIIn1\n"
              "KVX3_XptDualLinkOut1Input <== KVX3_XptSDIIn1");
    // No row is write-only, so 29 of the 30 classes have registers.
    const KVX3RegClassSet classes = CKVX3RegisterExpert::GetAllRegisterClasses();
    // The returned set holds only classes that at least one register belongs to, so giving a first
    // register to an unused class changes this number.
    EXPECT_EQ(classes.size(), 29u);
    EXPECT_EQ(classes.count("kRegClass_WriteOnly"), 0u);
    EXPECT_EQ(classes.count("kRegClass_XptROM"), 1u);
}

// Compares whole class and channel sets, so a register that gains or loses a class by mistake
// shows up even when RegisterFacts has no row for it.
TEST(RegisterCatalogue, ClassSets)
{
    // Starts with the two free-running clock registers, which belong to no channel. The loops then
    // add eight blocks spaced 8 apart with six registers each, 50 in total. Offsets 6 and 7 stay
    // out: 2054 is 2048 + 6 and has neither name nor class.
    KVX3RegNumSet sdiError = {2112, 2113};
    for (uint32_t c = 0; c < 8; ++c)
        for (uint32_t k = 0; k < 6; ++k)
            sdiError.insert(2048 + 8 * c + k);
    EXPECT_EQ(CKVX3RegisterExpert::GetRegistersForClass("kRegClass_SDIError"), sdiError);

    // Register 439 is left out on purpose: its name reads like a select group, but it carries no
    // class and no decoder.
    const KVX3RegNumSet routing = {136, 137, 138, 139, 140, 141, 163, 164, 250, 251, 191, 193,
                                   263, 264, 302, 303, 301, 352, 356, 357, 400, 401, 403, 404,
                                   405, 406, 407, 408, 409, 402, 506, 507, 508, 509, 174};
    // A number typed twice would silently collapse in the set, so the size confirms that the list
    // above holds 35 distinct registers.
    EXPECT_EQ(routing.size(), 35u);
    EXPECT_EQ(CKVX3RegisterExpert::GetRegistersForClass("kRegClass_Routing"), routing);

    EXPECT_EQ(CKVX3RegisterExpert::GetRegistersForClass("kRegClass_Mixer"),
              (KVX3RegNumSet{9, 247, 485, 488, 12, 13, 249, 487, 490, 11, 248, 486, 489}));
    EXPECT_EQ(CKVX3RegisterExpert::GetRegistersForClass("kRegClass_Info"),
              (KVX3RegNumSet{50, 195, 67, 88, 89, 63}));
    // The block 512 to 2047 is three tables of 512 entries, red, green and blue in that order:
    // green ends at 1535 and blue at 2047. The other three are control registers.
    EXPECT_EQ(CKVX3RegisterExpert::GetRegistersForClass("kRegClass_LUT"),
              Union({Range(512, 2047), {68, 69, 376}}));

    // Row counts of the register groups: 144 HDMI rows (and the audio output source map),
    // 17 registers of each enhanced converter and five of each plain one.
    const KVX3RegNumSet hdmi = CKVX3RegisterExpert::GetRegistersForClass("kRegClass_HDMI");
    // The ranges leave out the virtual registers 10000 to 11023, because some of those, such as
    // 10625, are in the HDMI class too and would spoil the hardware count.
    EXPECT_EQ(Intersection(hdmi, Union({Range(0, 9999), Range(11024, 0xFFFF)})).size(), 145u);
    // That is 136 registers of the enhanced converters plus 40 of the plain ones, 176 in total.
    EXPECT_EQ(CKVX3RegisterExpert::GetRegistersForClass("kRegClass_CSC").size(), 8u * 17 + 8 * 5);
    // The 61 timecode rows, and registers 21 and 95 of the basic rows.
    EXPECT_EQ(CKVX3RegisterExpert::GetRegistersForClass("kRegClass_Timecode").size(), 63u);

    const KVX3RegNumSet readOnly = CKVX3RegisterExpert::GetRegistersForClass("kRegClass_ReadOnly");
    // Being virtual depends on the number alone: all 1024 registers of the range carry the class,
    // including those without a specific name.
    EXPECT_EQ(CKVX3RegisterExpert::GetRegistersForClass("kRegClass_Virtual"), Range(10000, 11023));
    // Within the virtual range just these 16 registers are read-only. Register 10623, the last of
    // them, is a DMA hardware rate.
    EXPECT_EQ(Intersection(readOnly, Range(10000, 11023)), Range(10608, 10623));

    const KVX3RegNumSet rom = CKVX3RegisterExpert::GetRegistersForClass("kRegClass_XptROM");
    EXPECT_EQ(rom, Range(3072, 4095));
    // Intersecting with the whole ROM set and getting it back shows that each ROM register is
    // read-only as well.
    EXPECT_EQ(Intersection(readOnly, rom), rom);
    // The registers that select a crosspoint and those that tell which selections are valid must
    // stay separate, since the inverse-map test below walks the routing class and expects select
    // registers only.
    EXPECT_TRUE(Intersection(routing, rom).empty());

    // Mixer/keyer 3 and 4 registers among the channel classes; none above eight channels.
    const KVX3RegNumSet ch5 = CKVX3RegisterExpert::GetRegistersForChannel(KVX3_CHANNEL5);
    // Registers 485 to 487 are also in the channel 6 list below, so one register can belong to two
    // channels. 2084 is 2048 + 8 * 4 + 4, the fifth register of the channel 5 error block.
    for (uint32_t reg : {485u, 487u, 486u, 2084u})
        EXPECT_EQ(ch5.count(reg), 1u) << reg;
    const KVX3RegNumSet ch3 = CKVX3RegisterExpert::GetRegistersForChannel(KVX3_CHANNEL3);
    // Channel 3 owns one block, starting at 2048 + 8 * 2 = 2064. The range reaches up to 2113 to
    // show that the clock registers are not counted for the channel.
    EXPECT_EQ(Intersection(ch3, Range(2048, 2113)), Range(2064, 2069));

    // Channel 6 below 512, from every builder: basic, audio, VPID, timecode, mixer/keyer 3
    // and the sixth plain converter.
    const KVX3RegNumSet ch6Hardware = {
        381, 388, 391, 390, 389, 475, 266, 265, 457, 458, 256,  // basic
        444, 456, 445, 493, 446, 447, 497,                      // audio
        412, 413, 414, 415,                                     // VPID
        212, 213, 416, 417, 418, 419, 420,                      // timecode
        485, 487, 486,                                          // mixer/keyer 3
        460, 461, 462, 463, 464};                               // converter 6
    // Cutting at 511 drops the channel 6 registers of the higher blocks, such as SDI errors and
    // enhanced converters, and leaves a list short enough to type by hand.
    EXPECT_EQ(Intersection(CKVX3RegisterExpert::GetRegistersForChannel(KVX3_CHANNEL6),
                           Range(0, 511)),
              ch6Hardware);
    // KVX3Channel(8) is one past the eighth channel. It yields an empty set and not the registers
    // of another class.
    EXPECT_TRUE(CKVX3RegisterExpert::GetRegistersForChannel(KVX3Channel(8)).empty());
    // A known class without registers and an unknown class name give the same empty result, so a
    // caller cannot tell them apart from this call.
    EXPECT_TRUE(CKVX3RegisterExpert::GetRegistersForClass("kRegClass_WriteOnly").empty());
    EXPECT_TRUE(CKVX3RegisterExpert::GetRegistersForClass("kRegClass_Nothing").empty());
}

// Walks the mapping in both directions. Each crosspoint must come back from its register and lane,
// each used lane must come back from its crosspoint, and both walks must count 124 pairs, so
// neither map holds an entry the other lacks.
TEST(RegisterCatalogue, CrosspointSelectMapsAreInverse)
{
    uint32_t withRegister = 0;
    // Valid crosspoint numbers run from 1 to 132. Eight of them have no select register and take
    // the failure branch.
    for (uint32_t x = 1; x <= 132; ++x) {
        uint32_t reg = 0, lane = 0;
        if (!CKVX3RegisterExpert::GetCrosspointSelectGroupRegisterInfo(KVX3InputCrosspointID(x),
                                                                       reg, lane)) {
            // Both outputs start at 0, so reading 0xFFFFFFFF proves that the failing lookup wrote
            // them and did not leave the old values.
            EXPECT_EQ(reg, 0xFFFFFFFFu);
            EXPECT_EQ(lane, 0xFFFFFFFFu);
            continue;
        }
        ++withRegister;
        // A select register packs four crosspoints, one in each byte, so a lane lies between 0 and
        // 3.
        EXPECT_LE(lane, 3u);
        EXPECT_EQ(CKVX3RegisterExpert::GetInputCrosspointID(reg, lane), KVX3InputCrosspointID(x));
    }
    // Without this count the loop would also pass if every lookup failed.
    EXPECT_EQ(withRegister, 124u);

    uint32_t lanes = 0;
    // 35 registers with four lanes each give 140 positions. 124 of them are used, so 16 are
    // skipped as invalid.
    for (uint32_t reg : CKVX3RegisterExpert::GetRegistersForClass("kRegClass_Routing"))
        for (uint32_t lane = 0; lane < 4; ++lane) {
            const KVX3InputCrosspointID x = CKVX3RegisterExpert::GetInputCrosspointID(reg, lane);
            if (x == KVX3_INPUT_CROSSPOINT_INVALID)
                continue;
            ++lanes;
            uint32_t r = 0, l = 0;
            EXPECT_TRUE(CKVX3RegisterExpert::GetCrosspointSelectGroupRegisterInfo(x, r, l));
            EXPECT_EQ(r, reg);
            EXPECT_EQ(l, lane);
        }
    EXPECT_EQ(lanes, 124u);
}

// Pins individual pairs by value, which the inverse test cannot do: two maps with the same wrong
// entry would still be inverse to each other.
TEST(RegisterCatalogue, CrosspointLookups)
{
    struct Case
    {
        KVX3InputCrosspointID input;
        bool found;
        uint32_t reg, lane;
    };
    // The failing rows cover crosspoints that exist but have no select register, the numbers just
    // outside 1 to 132, and the invalid marker.
    const Case cases[] = {
        {KVX3_XptFrameBuffer1Input, true, 137, 0},
        {KVX3_XptHDMIOutInput, true, 141, 2},
        {KVX3_XptMultiLinkOut1InputDS2, true, 174, 1},
        {KVX3_XptCSC6KeyInput, true, 402, 3},
        {KVX3_XptMultiLinkOut2Input, false, 0xFFFFFFFF, 0xFFFFFFFF},
        {KVX3_XptProAmpInput, false, 0xFFFFFFFF, 0xFFFFFFFF},
        {KVX3InputCrosspointID(0), false, 0xFFFFFFFF, 0xFFFFFFFF},
        {KVX3InputCrosspointID(133), false, 0xFFFFFFFF, 0xFFFFFFFF},
        {KVX3_INPUT_CROSSPOINT_INVALID, false, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        // 7 appears in no expected result, so an output left unwritten fails on success rows and
        // on failure rows alike.
        uint32_t reg = 7, lane = 7;
        EXPECT_EQ(CKVX3RegisterExpert::GetCrosspointSelectGroupRegisterInfo(c.input, reg, lane),
                  c.found)
            << c.input;
        EXPECT_EQ(reg, c.reg) << c.input;
        EXPECT_EQ(lane, c.lane) << c.input;
    }
    // Covers unused lanes of real select registers, such as 163 lane 1, then 439, which is not in
    // the routing class, the unrelated register 0, and lane 4, one past the last lane.
    for (auto [reg, lane] : std::vector<std::pair<uint32_t, uint32_t>>{
             {163, 1}, {163, 3}, {264, 0}, {357, 0}, {439, 0}, {0, 0}, {137, 4}})
        EXPECT_EQ(CKVX3RegisterExpert::GetInputCrosspointID(reg, lane),
                  KVX3_INPUT_CROSSPOINT_INVALID)
            << reg << "/" << lane;
    EXPECT_EQ(CKVX3RegisterExpert::GetInputCrosspointID(402, 2), KVX3_XptCSC6VidInput);
}

// Checks the four match modes (contains, starts with, ends with, exact), including shared names,
// empty text and mode values that select no matching rule.
TEST(RegisterCatalogue, NameLookups)
{
    using F = CKVX3RegisterExpert;
    // The text is lower case while the names contain RXSDI, so this result depends on matching
    // without regard to case.
    const KVX3RegNumSet rxsdi = F::GetRegistersWithName("rxsdi", kKVX3RegNameContains);
    EXPECT_EQ(rxsdi, F::GetRegistersForClass("kRegClass_SDIError"));
    // The digit in the prefix narrows the search to the six registers of channel 3.
    EXPECT_EQ(F::GetRegistersWithName("KREGRXSDI3", kKVX3RegNameStartsWith), Range(2064, 2069));
    // The key gain is the seventeenth register of each enhanced converter, 5120 + 16 = 5136, and
    // the converters are 64 apart, so the last one is 5584.
    KVX3RegNumSet keyGains;
    for (uint32_t c = 0; c < 8; ++c)
        keyGains.insert(5136 + 64 * c);
    EXPECT_EQ(F::GetRegistersWithName("KeyGain", kKVX3RegNameEndsWith), keyGains);
    // Two HDMI inputs share this name, and a search by substring returns both registers.
    EXPECT_EQ(F::GetRegistersWithName("hdmiin4_videocontrol", kKVX3RegNameContains),
              (KVX3RegNumSet{7424, 9472}));

    struct Exact
    {
        const char* text;
        KVX3RegNumSet regs;
    };
    // An exact lookup gives at most one register. For the shared name reg_hdmiin4_videocontrol
    // that is 7424 and not 9472, and for reg_hdmiin_control it is 11284 although 12308 has that
    // name too. Text that is one letter too long or only the start of a name finds nothing.
    const Exact exact[] = {
        {"reg_hdmiin4_videocontrol", {7424}},
        {"reg_hdmiin_control", {11284}},
        {"kVRegSyncChannel", {10081}},
        {"KVREGSYNCCHANNEL", {10081}},
        {"kVRegSyncChannels", {}},
        {"kVRegKVX3VPIDColorimetry", {}},
        {"kVRegKVX3VPIDColorimetry1", {10531}},
        {"Insert 3 FIELD bytes", {4736}},
        {"kregxptvalue0e10", {3600}},
        {"kRegReserved343", {343}},
        {"kRegLUTRed", {}},
        {"", {}},
    };
    for (const Exact& e : exact)
        EXPECT_EQ(F::GetRegistersWithName(e.text, kKVX3RegNameExact), e.regs) << e.text;

    // Each name contains the empty text, so this is the set of all named registers, and the checks
    // below use it as such.
    const KVX3RegNumSet all = F::GetRegistersWithName("", kKVX3RegNameContains);
    EXPECT_EQ(F::GetRegistersWithName("", kKVX3RegNameStartsWith), all);
    // Empty text as a suffix matches nothing, in contrast to the two modes above.
    EXPECT_TRUE(F::GetRegistersWithName("", kKVX3RegNameEndsWith).empty());
    // The mode can be passed as a plain integer, so values that stand for no mode must give an
    // empty set.
    EXPECT_TRUE(F::GetRegistersWithName("kReg", 4).empty());
    EXPECT_TRUE(F::GetRegistersWithName("kReg", -1).empty());
    // Every hardware register up to 511 and every virtual register is named.
    EXPECT_EQ(Intersection(all, Range(0, 511)), Range(0, 511));
    EXPECT_EQ(Intersection(all, Range(10000, 11023)), Range(10000, 11023));
    // The explicit virtual rows name 496 numbers, the closing pass the other 528.
    uint32_t passNamed = 0;
    // rfind with position 0 can only match at the start of the string, which makes it a prefix
    // test. 496 + 528 covers the 1024 virtual registers.
    for (uint32_t reg = 10000; reg <= 11023; ++reg)
        passNamed += F::GetDisplayName(reg).rfind("VIRTUALREG_START+", 0) == 0 ? 1 : 0;
    EXPECT_EQ(passNamed, 528u);
    // Register 5952 has a decoder and classes but no name, and 4118 has none of the three. Neither
    // may be found by name, although GetDisplayName returns text for both.
    EXPECT_EQ(all.count(5952), 0u);
    EXPECT_EQ(all.count(4118), 0u);
}

TEST(RegisterCatalogue, DisplayNamesOfUnnamedNumbers)
{
    // The fallback uses four hexadecimal digits up to 65535 and eight above that, so the names
    // have one width within each range.
    EXPECT_EQ(CKVX3RegisterExpert::GetDisplayName(2054), "Reg 0x0806");
    EXPECT_EQ(CKVX3RegisterExpert::GetDisplayName(65535), "Reg 0xFFFF");
    EXPECT_EQ(CKVX3RegisterExpert::GetDisplayName(65536), "Reg 0x00010000");
    EXPECT_EQ(CKVX3RegisterExpert::GetDisplayName(0xFFFFFFFF), "Reg 0xFFFFFFFF");
    // Every number up to 512 is named on a full catalogue: the decimal branch on its own.
    EXPECT_EQ(KVX3RegisterNumberDisplayName(0), "Reg 0");
    EXPECT_EQ(KVX3RegisterNumberDisplayName(512), "Reg 512");
    // 512 is the last number written in decimal. From 513 on the text is hexadecimal, here 0x0201.
    EXPECT_EQ(KVX3RegisterNumberDisplayName(513), "Reg 0x0201");
}

// Expected ancillary registers for two extractors and two inserters, 2 * 23 + 2 * 18 = 82 in
// total.
KVX3RegNumSet AncOfChannels12()
{
    KVX3RegNumSet regs;
    // Extractors are 64 apart. Offsets 22 to 26 are a gap without names (4118 is 4096 + 22), after
    // which offset 27 holds one more register, 4123.
    for (uint32_t base : {4096u, 4160u}) {
        regs.merge(Range(base, base + 21));
        regs.insert(base + 27);
    }
    // Offset 15 is skipped: 4623 is 4608 + 15, a reserved register that has a name but no class
    // and no decoder.
    for (uint32_t base : {4608u, 4672u}) {
        regs.merge(Range(base, base + 14));
        regs.merge(Range(base + 16, base + 18));
    }
    return regs;
}

// Each converter takes 17 registers out of a spacing of 64, so the fourth covers 5312 to 5328.
// Register 5137, one past the first converter, is not part of the list.
KVX3RegNumSet EnhancedCSCOfChannels1To4()
{
    KVX3RegNumSet regs;
    for (uint32_t c = 0; c < 4; ++c)
        regs.merge(Range(5120 + 64 * c, 5120 + 64 * c + 16));
    return regs;
}

// Device lists are built from groups that depend on the model, and the second argument is a bit
// mask that adds further groups on top.
TEST(RegisterCatalogue, RegistersForDevice)
{
    const KVX3RegNumSet common =
        Union({Range(0, 511), AncOfChannels12(), EnhancedCSCOfChannels1To4(), Range(7424, 7455),
               Range(7488, 7519), Range(15360, 15370)});
    // The lookup table block is the only difference between the two model groups checked below.
    const KVX3RegNumSet withLUTs = Union({common, Range(512, 2047)});

    // These three models include the lookup table block. std::hex makes a failure print the device
    // number in the notation such numbers are usually written in.
    for (KVX3DeviceID id : {DEVICE_ID_TAVO_3DLUT, DEVICE_ID_TAVO_DIAGS, DEVICE_ID_PEXA5_3DLUT})
        EXPECT_EQ(CKVX3RegisterExpert::GetRegistersForDevice(id, 0), withLUTs) << std::hex << id;
    // These five get the common list without 512 to 2047, even though the control registers 68, 69
    // and 376 remain in it through Range(0, 511).
    for (KVX3DeviceID id : {DEVICE_ID_TAVO_VE1, DEVICE_ID_TAVO_VE4, DEVICE_ID_TAVO_VE7,
                            DEVICE_ID_PEXA5_VE1, DEVICE_ID_PEXA5_VE7})
        EXPECT_EQ(CKVX3RegisterExpert::GetRegistersForDevice(id, 0), common) << std::hex << id;

    // Bit 0 adds the virtual registers, and bit 1, checked next, adds the crosspoint ROM.
    EXPECT_EQ(CKVX3RegisterExpert::GetRegistersForDevice(DEVICE_ID_TAVO_VE1, 1),
              Union({common, Range(10000, 11023)}));
    EXPECT_EQ(CKVX3RegisterExpert::GetRegistersForDevice(DEVICE_ID_TAVO_VE1, 2),
              Union({common, Range(3072, 4095)}));
    // Bits 0 and 1 combine, and bit 2 adds nothing for this model.
    EXPECT_EQ(CKVX3RegisterExpert::GetRegistersForDevice(DEVICE_ID_TAVO_VE1, 0x7),
              Union({common, Range(10000, 11023), Range(3072, 4095)}));
    // An unknown model has no capabilities: its hardware register range only.
    const KVX3DeviceID unknown = KVX3DeviceID(0x12345678);
    // The upper end is asked from the device library, so this checks that the list runs from 0 to
    // that maximum without a gap and without any group beyond it.
    EXPECT_EQ(CKVX3RegisterExpert::GetRegistersForDevice(unknown, 0),
              Range(0, KVX3DeviceGetMaxRegisterNumber(unknown)));
}

// The mask has one bit for each channel class, and the count passed in must be capped at eight.
TEST(RegisterCatalogue, ChannelClassesStopAtEightChannels)
{
    // A device may report more inputs, outputs or converters than there are channel classes.
    const uint32_t all = KVX3RegChannelClassMask(8);
    EXPECT_EQ(KVX3RegChannelClassMask(0), 0u);
    // Class enumerators map to bits one position lower, so channel 1 uses bit kRegClassChannel1 -
    // 1.
    EXPECT_EQ(KVX3RegChannelClassMask(1), 1u << (kRegClassChannel1 - 1));
    EXPECT_EQ(__builtin_popcount(all), 8);
    // Nine is the first count above the limit. The huge values matter because shifting a 32-bit
    // value by 32 or more is undefined in C++, so the count has to be capped before it is used in
    // a shift.
    for (uint32_t n : {9u, 16u, 0xFFFFu, 0xFFFFFFFFu})
        EXPECT_EQ(KVX3RegChannelClassMask(n), all) << n;
}

} // namespace registerexperttest
