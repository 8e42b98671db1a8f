// Driver messages: layouts checked by a Python struct decoder written from the documented
// tables, register-list readers with untrusted counts, records, status rows and printers.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>

#include "driver_fixture.h"
#include "kvx3driverrequests.h"
#include "kvx3publicinterface.h"
#include "kvx3registerexpert.h"

namespace {

// Gives the text that operator<< writes, so the printers can be compared with plain strings.
template <typename T> std::string printed(const T& value)
{
    std::ostringstream oss;
    oss << value;
    return oss.str();
}

// Writes the bytes of a message and the blocks its buffers point to, then runs a decoder.
std::string decodeWithPython(const std::string& decoder, const std::vector<std::pair<const void*, size_t>>& blobs)
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/orvukvx3-struct-XXXXXX";
    // An empty result fails the callers' comparison, so a missing folder cannot pass unnoticed.
    if (!::mkdtemp(folder))
        return "";
    std::string args;
    // The blobs reach the decoder as sys.argv[1] onwards, in the order given.
    for (size_t i = 0; i < blobs.size(); ++i)
    {
        const std::string path = std::string(folder) + "/blob" + std::to_string(i);
        std::ofstream(path, std::ios::binary).write(static_cast<const char*>(blobs[i].first),
                                                     std::streamsize(blobs[i].second));
        args += " " + path;
    }
    std::ofstream(std::string(folder) + "/decode.py") << decoder;
    // The script and blob streams were temporaries and are closed by now, so Python reads complete
    // files. The folder is removed after the output has been collected.
    const std::string out =
        drivertest::runCommand(std::string(ORVU_TEST_PYTHON) + " " + folder + "/decode.py" + args);
    std::system((std::string("rm -rf ") + folder).c_str());
    return out;
}

}  // namespace

TEST(DriverMessagesTest, RegisterReadMessageDecodesAsDocumented)
{
    // The set sorts its numbers, so 3, 1, 2 reach the register list as 1, 2, 3.
    KVX3GetRegisters message(KVX3RegNumSet{3, 1, 2});
    // The message is a 32-byte header, the register count at 32, buffer descriptors of 24 bytes at
    // 40, 72 and 96, the count of good registers at 64 and an 8-byte trailer at 120, 128 bytes in
    // total. Each buffer holds 12 bytes, which is three registers of four bytes. Repacking the
    // tags as big-endian words makes their letters readable.
    const std::string decoder = R"(import struct,sys
m=open(sys.argv[1],'rb').read()
tag,typ,hv,v,size,ptr,r1,r2=struct.unpack_from('<8I',m,0)
print(struct.pack('>I',tag).decode(),struct.pack('>I',typ).decode(),hv,v,size,ptr)
num,=struct.unpack_from('<I',m,32)
for off in (40,72,96):
    addr,count,flags,res=struct.unpack_from('<QIIQ',m,off)
    print(count,flags&1)
good,=struct.unpack_from('<I',m,64)
print(num,good)
print(list(struct.unpack('<3I',open(sys.argv[2],'rb').read())))
vers,ttag=struct.unpack_from('<II',m,120)
print(hex(vers),struct.pack('>I',ttag).decode())
)";
    // A pointer inside the message means nothing in another process, so the 12 bytes of the
    // register list are passed as a second blob.
    const std::string out = decodeWithPython(
        decoder, {{&message, sizeof(message)}, {message.mInRegisters.GetHostPointer(), 12}});
    EXPECT_EQ(out, "KVX3 regR 0 0 128 8\n12 1\n12 1\n12 1\n3 0\n[1, 2, 3]\n0x4400000 kvx3\n");
    std::vector<uint8_t> good, values;
    message.mOutGoodRegisters.AppendU8s(good);
    message.mOutValues.AppendU8s(values);
    // Both output buffers are zero before a driver has filled them.
    EXPECT_EQ(good, std::vector<uint8_t>(12, 0));
    EXPECT_EQ(values, std::vector<uint8_t>(12, 0));
    EXPECT_FALSE(KVX3GetRegisters(KVX3RegNumSet()).ResetUsing(KVX3RegNumSet()));
    // Register 5 is asked for twice and counted once.
    EXPECT_EQ(KVX3GetRegisters(KVX3RegisterReads{KVX3RegInfo(5), KVX3RegInfo(3), KVX3RegInfo(5)}).mInNumRegisters, 2u);
}

TEST(DriverMessagesTest, BitstreamHeaderAndTrailerBytes)
{
    // The second argument is found at offset 56 of the message, ahead of the trailer that takes
    // the last 8 of its 264 bytes.
    KVX3Bitstream message(KVX3Buffer(), 192);
    const std::string decoder = R"(import struct,sys
m=open(sys.argv[1],'rb').read()
print(m[0:8].hex())
print(struct.unpack_from('<6I',m,8))
print(struct.unpack_from('<I',m,56)[0])
vers,ttag=struct.unpack_from('<II',m,256)
print(hex(vers),hex(ttag),len(m))
)";
    const std::string out = decodeWithPython(decoder, {{&message, sizeof(message)}});
    // The raw bytes show the tags reversed: 33 58 56 4b spell 3XVK, because a little-endian word
    // stores the last letter of KVX3 first.
    EXPECT_EQ(out, "3358564b74737462\n(0, 0, 264, 8, 0, 0)\n192\n0x4400000 0x6b767833 264\n");
}

TEST(DriverMessagesTest, RegisterReadersBoundTheirCountsByTheBuffers)
{
    KVX3GetRegisters message(KVX3RegNumSet{1, 2, 3});
    // Writing through the host pointers plays the part of the driver, which here returns registers
    // 1 and 3 out of the three requested.
    uint32_t* good = static_cast<uint32_t*>(message.mOutGoodRegisters.GetHostPointer());
    uint32_t* values = static_cast<uint32_t*>(message.mOutValues.GetHostPointer());
    good[0] = 1, good[1] = 3, values[0] = 10, values[1] = 30;
    message.mOutNumRegisters = 2;
    KVX3RegNumSet bad;
    ASSERT_TRUE(message.GetBadRegisters(bad));
    // The bad registers are the requested ones missing from the good list: 1, 2, 3 without 1 and 3
    // leaves 2.
    EXPECT_EQ(bad, KVX3RegNumSet{2});
    KVX3RegisterReads list;
    ASSERT_TRUE(message.GetRegisterValues(list));
    ASSERT_EQ(list.size(), 2u);
    // Numbers and values are paired by position, so good[1] = 3 goes with values[1] = 30.
    EXPECT_EQ(list[1], KVX3RegInfo(3, 30, 0xFFFFFFFF, 0));
    KVX3RegisterReads asked = {KVX3RegInfo(1), KVX3RegInfo(2)};
    // The call reports failure for the missing register but still fills in those that came back.
    EXPECT_FALSE(message.GetRegisterValues(asked));  // 2 did not come back
    EXPECT_EQ(asked[0].registerValue, 10u);

    // Counts from the driver or the wire that exceed the buffers are refused.
    KVX3RegNumSet set;
    KVX3RegisterValueMap map;
    // With nothing returned, both the good and the bad list are refused, rather than all the
    // requested registers being listed as bad.
    message.mOutNumRegisters = 0;
    EXPECT_FALSE(message.GetGoodRegisters(set));
    EXPECT_FALSE(message.GetBadRegisters(set));
    // The buffers have room for three registers, so trusting either count would read far past
    // their end.
    message.mInNumRegisters = 1000;
    message.mOutNumRegisters = 900;
    EXPECT_FALSE(message.GetRequestedRegisterNumbers(set));
    EXPECT_FALSE(message.GetGoodRegisters(set));
    EXPECT_FALSE(message.GetRegisterValues(map));
    EXPECT_TRUE(map.empty());

    KVX3SetRegisters writes({KVX3RegInfo(1, 1), KVX3RegInfo(2, 2)});
    KVX3RegisterWrites requested;
    ASSERT_TRUE(writes.GetRequestedRegisterWrites(requested));
    EXPECT_EQ(requested.size(), 2u);
    writes.mInNumRegisters = 5000;
    EXPECT_FALSE(writes.GetRequestedRegisterWrites(requested));
    writes.mInNumRegisters = 2;
    writes.mOutNumFailures = 1;
    // The entries are 16-bit indexes into the requested writes, not register numbers. Index 1
    // selects the second write, register 2 with value 2.
    static_cast<uint16_t*>(writes.mOutBadRegIndexes.GetHostPointer())[0] = 1;
    KVX3RegisterWrites failed;
    ASSERT_TRUE(writes.GetFailedRegisterWrites(failed));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0], KVX3RegInfo(2, 2));
    // Nine failures cannot come from two writes, so the count is refused.
    writes.mOutNumFailures = 9;
    EXPECT_FALSE(writes.GetFailedRegisterWrites(failed));
}

TEST(DriverMessagesTest, HeaderTrailerAndFourCCText)
{
    EXPECT_EQ(printed(KVX3GetRegisters(KVX3RegNumSet{1}).mHeader), "[KVX3regR v0 vers=0 sz=128]");
    KVX3_HEADER bad(0, 0);
    bad.fHeaderTag = 0;
    EXPECT_EQ(printed(bad), "[BAD-00000000|BAD-00000000 v0 vers=0 sz=0]");
    // The type consists of four printable letters but is not a known message type, so it is still
    // shown as BAD while the header tag passes.
    KVX3_HEADER unknownType(0x41414141, 8);
    EXPECT_EQ(printed(unknownType).substr(0, 14), "[KVX3|BAD-4141");
    KVX3_TRAILER trailer;
    // The packed value is 17 << 22, plus 1 << 16, plus 3 << 10, plus 5, which gives 0x04410C05.
    // The printer has to take the same fields apart again.
    trailer.fTrailerVersion = KVX3_PACK_VERSION(17, 1, 3, 5);
    EXPECT_EQ(printed(trailer), "[kvx3 rawVers=0x04410C05 clientSDK=17.1.3.5]");
    trailer.fTrailerTag = 1;
    EXPECT_EQ(printed(trailer).substr(0, 23), "[BAD-00000001 rawVers=0");
    EXPECT_EQ(KVX3_HEADER::FourCCToString(0x73746174), "'stat'");
    // A byte that cannot be printed becomes a dot, and the hexadecimal value is then added because
    // the letters no longer identify the code. In the next case this happens to the 0x0A alone.
    EXPECT_EQ(KVX3_HEADER::FourCCToString(1), "'....' (0x00000001)");
    EXPECT_EQ(KVX3_HEADER::FourCCToString(0x41420A44), "'AB.D' (0x41420A44)");
}

TEST(DriverMessagesTest, MessagePrinters)
{
    KVX3BankSelGetSetRegs bank(KVX3RegInfo(10, 1), KVX3RegInfo(11, 2, 0xFF, 4), true);
    // A full mask and a zero shift are left out of the text, so the bank register shows its value
    // alone while the second register shows all three fields.
    EXPECT_EQ(printed(bank), "[KVX3bnkS v0 vers=0 sz=96] WRIT bankReg=[" + std::string(KVX3RegisterNameString(10)) +
                                 "|10: val=0x00000001] regInfos=[" + KVX3RegisterNameString(11) +
                                 "|11: val=0x00000002 msk=0x000000FF shf=4]");
    // The message carries one register, so index 1 is out of range and gives a default record with
    // a full mask.
    EXPECT_EQ(bank.GetRegInfo(1), KVX3RegInfo(0, 0, 0xFFFFFFFF, 0));
    // Less than one whole record prints "-".
    bank.mInRegInfos.Set(bank.mInRegInfos.GetHostPointer(), 8);
    EXPECT_NE(printed(bank).find("regInfos=-"), std::string::npos);
    bank.mInRegInfos.Set(nullptr, 0);

    KVX3SetRegisters writes({KVX3RegInfo(1, 1), KVX3RegInfo(2, 2)});
    // The index is in place but the failure count is still 0. The printer goes by the count, so no
    // failure line may appear yet.
    static_cast<uint16_t*>(writes.mOutBadRegIndexes.GetHostPointer())[0] = 1;
    EXPECT_EQ(printed(writes).find("\nFailure"), std::string::npos);  // no failure count
    writes.mOutNumFailures = 1;
    EXPECT_NE(printed(writes).find("\nFailure 0:\t[" + std::string(KVX3RegisterNameString(2)) + "|2: val=0x00000002]"),
              std::string::npos)
        << printed(writes);

    // The mask is not the full one, so it becomes a third argument of the call. The zero shift is
    // left out.
    KVX3RegInfo code(12, 5, 0xFF, 0);
    std::ostringstream oss;
    code.PrintCode(oss, 16);
    EXPECT_EQ(oss.str(), "theDevice.WriteRegister (" + std::string(KVX3RegisterNameString(12)) +
                             ", 0x00000005, 0x000000FF);\t// Reg 12"
                             "  // Split Start: 0000 0005, Split Slope: 0000 0000, "
                             "Split Type: Horizontal");
    oss.str("");
    // Base 2 writes the value as four binary groups, one for each byte, so 0x01 to 0x04 can be
    // read off in order.
    KVX3RegInfo(12, 0x01020304).PrintCode(oss, 2);
    EXPECT_NE(oss.str().find("00000001.00000010.00000011.00000100"), std::string::npos);
}

TEST(DriverMessagesTest, PrintCodeCommentsOutReadOnlyRegisters)
{
    struct Row
    {
        uint32_t reg;
        bool readOnly;
    };
    const Row rows[] = {{12, false}, {50, true}, {188, true}};
    for (const Row& row : rows)
    {
        // Checks the register's class first, so that a changed register table stops the test here
        // and not in a puzzling text comparison.
        ASSERT_EQ(CKVX3RegisterExpert::IsRegisterInClass(row.reg, "kRegClass_ReadOnly"), row.readOnly) << row.reg;
        const std::string name = CKVX3RegisterExpert::GetDisplayName(row.reg);
        // A name with a space cannot stand in code as an identifier. The call then uses the
        // register number and the comment carries the name; otherwise the name is in the call and
        // the number in the comment.
        const bool descriptive = name.find(' ') != std::string::npos;
        std::string expected = std::string(row.readOnly ? "//\t" : "") + "theDevice.WriteRegister (" +
                               (descriptive ? std::to_string(row.reg) : name) + ", 0x00000005);\t// " +
                               (descriptive ? name : "Reg " + std::to_string(row.reg));
        std::string value = CKVX3RegisterExpert::GetDisplayValue(row.reg, 5);
        // A decoded value can span several lines, which would break out of the trailing comment,
        // so each newline becomes a comma and a space. The replacement contains no newline, so
        // searching on from the same position ends.
        for (size_t at = value.find('\n'); at != std::string::npos; at = value.find('\n', at))
            value.replace(at, 1, ", ");
        if (!value.empty())
            expected += "  // " + value;
        std::ostringstream oss;
        KVX3RegInfo(row.reg, 5).PrintCode(oss, 16);
        EXPECT_EQ(oss.str(), expected) << row.reg;
        // The as-code form of Print writes the same line.
        std::ostringstream asCode;
        KVX3RegInfo(row.reg, 5).Print(asCode, true);
        EXPECT_EQ(asCode.str(), expected) << row.reg;
    }
}

TEST(DriverMessagesTest, SDIStatisticsNeverHandOutASharedRecord)
{
    KVX3SDIInStatistics a, b;
    // The driver's 64 bytes, then the scratch record in memory only.
    EXPECT_EQ(a.mHeader.fSizeInBytes, 64u);
    // The scratch record starts where the driver's part stops. The size in the header stays at 64
    // although the object takes 96 bytes.
    EXPECT_EQ(offsetof(KVX3SDIInStatistics, mScratch), 64u);
    EXPECT_EQ(sizeof(KVX3SDIInStatistics), 96u);
    KVX3SDIInputStatus out;
    // Set beforehand to show that a refused index also clears the caller's record.
    out.mLocked = 1;
    EXPECT_FALSE(a.GetSDIInputStatus(out, 8));
    EXPECT_EQ(out.mLocked, 0);
    // An index out of range yields a reference to a record inside the object itself. The value
    // written here must not be visible through b.
    KVX3SDIInputStatus& scratchA = a[8];
    scratchA.mUnlockTally = 77;
    EXPECT_NE(&scratchA, &b[8]);
    EXPECT_EQ(b[8].mUnlockTally, 0u);
    EXPECT_EQ(a[9].mUnlockTally, 0u);  // cleared on every out-of-range call
    // A valid index refers to the real record, so the write is seen by the later read of the same
    // index.
    a[2].mCRCTallyA = 5;
    ASSERT_TRUE(a.GetSDIInputStatus(out, 2));
    EXPECT_EQ(out.mCRCTallyA, 5);
    EXPECT_EQ(printed(out), "[CRCA=5 CRCB=0 unlk=0x00000000 frmRefClkCnt=0x0000000000000000 "
                            "globalClkCnt=0x0000000000000000 frmTRS=N locked=N VPIDA=N VPIDB=N]");
}

TEST(DriverMessagesTest, AutoCirculateRecords)
{
    AUTOCIRCULATE_TRANSFER transfer;
    std::vector<uint8_t> tc;
    transfer.acOutputTimeCodes.AppendU8s(tc);
    // 324 bytes are 27 timecodes of 12 bytes, all set to ones to mark them as not given. Index 27,
    // tried below, is the first one past the end.
    EXPECT_EQ(tc, std::vector<uint8_t>(324, 0xFF));
    EXPECT_EQ(transfer.acFrameRepeatCount, 1u);
    EXPECT_EQ(transfer.acDesiredFrame, -1);
    EXPECT_EQ(transfer.acCrosspoint, 18);
    EXPECT_EQ(transfer.acColorCorrection.ccMode, 4u);
    EXPECT_FALSE(transfer.SetOutputTimeCode(KVX3_RP188(1, 2, 3), 27));
    EXPECT_FALSE(transfer.SetFrameBufferFormat(32));
    // A single segment is an ordinary transfer: the call is accepted, but segmented mode stays
    // off.
    EXPECT_TRUE(transfer.EnableSegmentedDMAs(1, 10, 20, 30));
    EXPECT_FALSE(transfer.SegmentedDMAsEnabled());
    const KVX3_RP188 tcValue(1, 2, 3);
    ASSERT_TRUE(transfer.SetAllOutputTimeCodes(tcValue, false));
    // This pointer is still used after the second SetAllOutputTimeCodes, so that call has to fill
    // the existing buffer and not replace it.
    const KVX3_RP188* slots = static_cast<const KVX3_RP188*>(transfer.acOutputTimeCodes.GetHostPointer());
    // With false as the second argument slot 18 is set while slots 19 and 26 remain invalid.
    // Passing true fills slot 26 as well.
    EXPECT_EQ(slots[18], tcValue);
    EXPECT_FALSE(slots[19].IsValid());
    EXPECT_FALSE(slots[26].IsValid());
    ASSERT_TRUE(transfer.SetAllOutputTimeCodes(tcValue, true));
    EXPECT_EQ(slots[26], tcValue);

    KVX3ColorCorrectionData cc;
    std::vector<uint8_t> tables(6144, 1);
    EXPECT_TRUE(cc.Set(3, 50, tables.data()));
    EXPECT_EQ(cc.ccSaturationValue, 50u);
    // Mode 2 stores a saturation of 0 although 50 is passed, while mode 3 keeps the 50. Mode 4 is
    // refused.
    EXPECT_TRUE(cc.Set(2, 50, tables.data()));
    EXPECT_EQ(cc.ccSaturationValue, 0u);
    EXPECT_FALSE(cc.Set(4, 0, nullptr));

    AUTOCIRCULATE_STATUS status(0);
    AUTOCIRCULATE_STATUS_STRUCT legacy;
    ASSERT_TRUE(status.CopyTo(legacy));
    EXPECT_EQ(legacy.bWithAudio, 0);
    legacy.bWithRP188 = 1;
    legacy.bWithCustomAncData = 1;
    ASSERT_TRUE(status.CopyFrom(legacy));
    // The two options give one bit each, 0x40 and 0x01. The legacy record has no audio, which
    // comes back as audio system 8.
    EXPECT_EQ(status.acOptionFlags, 0x41u);
    EXPECT_EQ(status.acAudioSystem, 8u);

    FRAME_STAMP stamp;
    ASSERT_TRUE(stamp.SetInputTimecode(5, tcValue));
    FRAME_STAMP copy(stamp);
    KVX3_RP188 got;
    ASSERT_TRUE(copy.GetInputTimeCode(got, 5));
    EXPECT_EQ(got, tcValue);
    // The copy has its own buffer with the same timecodes, so changing or freeing one stamp leaves
    // the other intact.
    EXPECT_NE(copy.acTimeCodes.GetHostPointer(), stamp.acTimeCodes.GetHostPointer());
    KVX3SDIInputStatus sdi;
    EXPECT_FALSE(stamp.GetSDIInputStatus(sdi, 0));
    KVX3TimeCodes perInput;
    EXPECT_FALSE(stamp.GetInputTimeCodes(perInput, KVX3Channel(9)));
    EXPECT_TRUE(perInput.empty());

    // Timecode buffers of unusual sizes yield only whole records.
    struct Size
    {
        uint32_t bytes;
        size_t entries;
    };
    // Whole records are counted and capped at 27: 400 bytes would hold 33 records of 12 bytes, 20
    // bytes hold one and 11 hold none. An empty list still counts as success.
    for (Size s : {Size{400, 27}, Size{20, 1}, Size{11, 0}})
    {
        std::vector<uint8_t> block(s.bytes, 0xFF);
        stamp.acTimeCodes.Set(block.data(), s.bytes);
        KVX3TimeCodeList list;
        EXPECT_TRUE(stamp.GetInputTimeCodes(list));
        EXPECT_EQ(list.size(), s.entries);
        // The block lives for one pass of the loop, so the stamp lets go of it before the vector
        // is destroyed.
        stamp.acTimeCodes.Set(nullptr, 0);
    }
}

TEST(DriverMessagesTest, StatusAndTimecodeRows)
{
    AUTOCIRCULATE_STATUS status(0);
    EXPECT_EQ(status[0], "Disabled");
    EXPECT_EQ(status[1], "---");
    status.acState = 5;
    // The frame count includes both ends: 10 to 9 gives 0, and 10 to 12 gives 3.
    status.acStartFrame = 10;
    status.acEndFrame = 9;
    EXPECT_EQ(status[3], "0");
    status.acEndFrame = 12;
    EXPECT_EQ(status[3], "3");
    status.acFramesProcessed = 1234567;
    EXPECT_EQ(status[9], "1,234,567");
    EXPECT_EQ(status[5].size(), 18u);
    // A row past the last one is an empty string, unlike the dashes of a row that has no value to
    // show.
    EXPECT_EQ(status[22], "");
    status.acOptionFlags = 0x200;
    EXPECT_EQ(status[20], "Yes");
    EXPECT_EQ(status[21], "No");

    FRAME_STAMP stamp;
    EXPECT_EQ(stamp[27], "");
    EXPECT_EQ(stamp[3], "00:00:00:00");  // zero-filled when built
    // An invalid timecode and, further down, a missing buffer both print dashes, whereas a zero
    // timecode is a valid time.
    ASSERT_TRUE(stamp.SetInputTimecode(3, INVALID_TIMECODE_VALUE));
    EXPECT_EQ(stamp[3], "---");
    stamp.acTimeCodes.Deallocate();
    EXPECT_EQ(stamp[3], "---");
    EXPECT_EQ(KVX3AutoCirculateStateToString(7), "<invalid>");
}

TEST(DriverMessagesTest, StatusRecordsAndDescriptors)
{
    KVX3HDMIOutputStatus hdmi;
    // The two register values differ in bit 4, which is the enable bit. Without it the colour
    // space reads 3, whatever the other bits say; with it the same 0x1000 decodes to 1.
    ASSERT_TRUE(hdmi.SetFromRegValue(0x00001000));
    EXPECT_FALSE(hdmi.mEnabled);
    EXPECT_EQ(hdmi.mColorSpace, 3u);
    ASSERT_TRUE(hdmi.SetFromRegValue(0x00001010));
    EXPECT_TRUE(hdmi.mEnabled);
    EXPECT_EQ(hdmi.mColorSpace, 1u);
    hdmi.Clear();
    std::ostringstream oss;
    hdmi.Print(oss);
    EXPECT_EQ(oss.str().substr(0, 12), "Enabled: N\nP");

    KVX3SegmentedXferInfo info;
    EXPECT_EQ(printed(info), "(invalid)");
    EXPECT_EQ(info.getSourceCode(), "");
    // Five elements from offset 10 cover 10 to 14, so 15 is the first one outside.
    info.setSegmentCount(1).setSegmentLength(5).setSourceOffset(10);
    EXPECT_TRUE(info.containsElementAtOffset(10));
    EXPECT_TRUE(info.containsElementAtOffset(14));
    EXPECT_FALSE(info.containsElementAtOffset(15));
    EXPECT_FALSE(info.containsElementAtOffset(9));
    KVX3SegmentedXferInfo swapped(info);
    // Swapping twice restores the original, so the pitch of 7 is back on the destination side.
    // setDestPitch in the comparison changes info itself before the two are compared.
    swapped.setDestPitch(7).swapSourceAndDestination().swapSourceAndDestination();
    EXPECT_FALSE(swapped != info.setDestPitch(7));

    KVX3SegmentedXferInfo code;
    code.setSegmentCount(4).setSegmentLength(16).setSourcePitch(32);
    EXPECT_EQ(code.getSourceCode(false), "segInfo.setSegmentCount(4);\nsegInfo.setSegmentLength(16);\t// bytes\n"
                                         "segInfo.setSourcePitch(32);\t// bytes\n");
    // The element length changes the unit in the generated remarks from bytes to U32s, while the
    // segment length stays at 16 elements.
    code.setElementLength(4);
    EXPECT_NE(code.getSourceCode(false).find("segInfo.setElementLength(4);\n"), std::string::npos);
    EXPECT_NE(code.getSourceCode(false).find("setSegmentLength(16);\t//  U32s\n"), std::string::npos);
    // 4 segments of 16 elements are 64 elements, and at 4 bytes each they make 256 bytes, or
    // 0x100.
    EXPECT_EQ(printed(code), "4 x 16 U32 segs srcSpan=0x00000020 dstSpan=0x00000000 totElm=64 totByt=0x00000100");

    // Four are asked for from index 6, but the set stops at index 7 instead of holding invalid
    // values.
    EXPECT_EQ(KVX3MakeAudioSystemSet(KVX3AudioSystem(6), 4), (KVX3AudioSystemSet{KVX3AudioSystem(6), KVX3AudioSystem(7)}));
    EXPECT_EQ(KVX3MakeChannelSet(KVX3Channel(6), 4), (KVX3ChannelSet{KVX3Channel(6), KVX3Channel(7)}));
    EXPECT_TRUE(KVX3MakeChannelList(KVX3Channel(0), 0).empty());
    // Channel values count from 0 and the text counts from 1.
    EXPECT_EQ(KVX3ChannelSetToStr(KVX3MakeChannelSet(KVX3Channel(0), 3), true), "Ch{1|2|3}");
    KVX3FrameRateSet rates;
    EXPECT_EQ(printed(rates), "0 rates:  ");
}

TEST(DriverMessagesTest, HDMIStatusTextAndSupportedGeometries)
{
    KVX3HDMIOutputStatus hdmi;
    // Rate 1, standard 1, 10-bit, RGB, full range.
    ASSERT_TRUE(hdmi.SetFromRegValue(0x00003111));
    std::ostringstream oss;
    hdmi.Print(oss);
    const std::string text = oss.str();
    EXPECT_EQ(text.substr(0, 11), "Enabled: Y\n");
    EXPECT_NE(text.find("\nColor Space: " + KVX3HDMIColorSpaceToString(KVX3_HDMIColorSpaceRGB, true) + "\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nRGB Range: " + KVX3HDMIRangeToString(KVX3HDMIRange(1), true) + "\n"), std::string::npos);
    // The last line has no newline, so the caller decides what follows the text.
    EXPECT_EQ(text.back() == '\n', false);

    KVX3GeometrySet geometries;
    ASSERT_TRUE(KVX3DeviceGetSupportedGeometries(DEVICE_ID_TAVO_3DLUT, geometries));
    KVX3VideoFormatSet formats;
    KVX3DeviceGetSupportedVideoFormats(DEVICE_ID_TAVO_3DLUT, formats);
    KVX3GeometrySet expected;
    // Builds the expected set from the device's video formats, so the two device queries are
    // checked against each other. Formats whose geometry value is 20 or more contribute nothing.
    for (KVX3VideoFormat f : formats)
    {
        const KVX3FrameGeometry g = GetKVX3FrameGeometryFromVideoFormat(f);
        if (uint32_t(g) < 20)
            expected += GetRelatedGeometries(g);
    }
    EXPECT_EQ(geometries, expected);
    EXPECT_FALSE(geometries.empty());
    // An unknown device is no error. The set still holds the geometries from the first call, so
    // finding it empty shows that the function clears it.
    ASSERT_TRUE(KVX3DeviceGetSupportedGeometries(KVX3DeviceID(0x12345678), geometries));
    EXPECT_TRUE(geometries.empty());
}
