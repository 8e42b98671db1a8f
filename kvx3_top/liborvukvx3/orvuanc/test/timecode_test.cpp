// Time code packets: digits and flags, ATC payloads against the peer, VITC lines.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <memory>

#include "ancillarydata_timecode.h"
#include "ancillarydatafactory.h"

#include "peer_tools.h"

namespace {

using ancpeer::peer;
using ancpeer::readFile;
using ancpeer::run;

using Format = ORVUAncillaryData_Timecode_Format;

// Writes the payload in the form the peer prints, with single spaces and a closing line feed, so
// that whole outputs can be compared. The buffer holds exactly a space, two digits and the
// terminator. An empty payload gives just the line feed.
std::string hexBytes(const ORVUAncillaryData& p)
{
    std::string text;
    char b[4];
    for (uint32_t i = 0; i < p.GetDC(); ++i)
    {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p.GetPayloadByteAtIndex(i));
        text += b;
    }
    return text + "\n";
}

} // namespace

TEST(AncTimecode, SetTimeRangesAndFieldPairs)
{
    ORVUAncillaryData_Timecode tc;
    // The formats are given by number here; FormatFromTimeBase shows which rate each stands for,
    // for instance 4 for 30000/1001.
    ASSERT_EQ(tc.SetTime(Format(4), 23, 59, 59, 29), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(tc.TimecodeString(), "23:59:59:29");
    EXPECT_EQ(tc.SetTime(Format(4), 24, 0, 0, 0), ORVU_STATUS_RANGE);
    EXPECT_EQ(tc.SetTime(Format(4), 0, 0, 0, 30), ORVU_STATUS_RANGE);
    EXPECT_EQ(tc.SetTime(Format(0), 0, 0, 0, 0), ORVU_STATUS_RANGE);
    // Three refused calls must leave the earlier time in place, not a partly written one.
    EXPECT_EQ(tc.TimecodeString(), "23:59:59:29");

    // Frame 59 is too large for the frame digits, so it is kept as pair 29 plus a field mark, 2 *
    // 29 + 1. At this rate the mark is bit 3 of digit 3, the tens of seconds, which need three
    // bits at most.
    ASSERT_EQ(tc.SetTime(Format(1), 10, 0, 0, 59), ORVU_STATUS_SUCCESS);
    uint8_t secondTens = 0, hourTens = 0;
    tc.GetTimeHexValue(3, secondTens);
    EXPECT_EQ(secondTens & 0x8, 0x8);
    uint32_t h = 0, m = 0, s = 0, f = 0;
    // Reading with the same format has to join the pair and the mark again to get 59.
    tc.GetTime(Format(1), h, m, s, f);
    EXPECT_EQ(f, 59u);
    ORVUAncillaryData_Timecode fifty;
    // At 50 fps the mark sits in digit 7, the tens of hours, instead: 49 = 2 * 24 + 1.
    fifty.SetTime(Format(2), 1, 2, 3, 49);
    fifty.GetTimeHexValue(7, hourTens);
    EXPECT_EQ(hourTens & 0x8, 0x8);

    ORVUAncillaryData_Timecode bgf;
    // Sets bit 2 of the hour tens beforehand, so the test also sees that writing the flags clears
    // a bit whose flag is 0.
    bgf.SetTimeHexValue(7, 0x4, 0x4);
    // The value 5 is binary 101. In format 4 its lowest bit goes to bit 3 of digit 5, the middle
    // one to bit 2 of digit 7 and the highest to bit 3 of digit 7, hence 0x8 in both digits.
    bgf.SetBinaryGroupFlag(5, Format(4));
    uint8_t minuteTens = 0;
    bgf.GetTimeHexValue(5, minuteTens);
    bgf.GetTimeHexValue(7, hourTens);
    EXPECT_EQ(minuteTens, 0x8);
    EXPECT_EQ(hourTens, 0x8);
    ORVUAncillaryData_Timecode bgf25;
    // Format 5 places the same flags elsewhere: the lowest bit in digit 3 and the highest in digit
    // 5.
    bgf25.SetBinaryGroupFlag(5, Format(5));
    bgf25.GetTimeHexValue(3, secondTens);
    bgf25.GetTimeHexValue(5, minuteTens);
    EXPECT_EQ(secondTens, 0x8);
    EXPECT_EQ(minuteTens, 0x8);
    EXPECT_EQ(bgf25.SetBinaryGroupFlag(1, Format(7)), ORVU_STATUS_RANGE);
}

TEST(AncTimecode, FormatFromTimeBase)
{
    struct Case
    {
        int64_t scale, duration;
        int format;
    };
    // Fractional rates such as 24000/1001 sit next to whole ones because the format depends on the
    // nominal rate, so 23.976 fps counts as 24.
    for (const Case& c : {Case{30000, 1001, 4}, Case{60000, 1001, 1}, Case{24000, 1001, 6}, Case{50, 1, 2}, Case{25, 1, 5},
                          Case{48, 1, 3}})
        EXPECT_EQ(ORVUAncillaryData_Timecode::GetTimecodeFormatFromTimeBase(ORVUTimeBase(c.scale, c.duration)), c.format);
}

TEST(AncTimecode, SetTimecodeRefusesWhatTheFormatCannotHold)
{
    ORVUAncillaryData_Timecode tc;
    const ORVUTimeBase tb(30, 1);
    ORVUTimeCode code;
    code.SetHmsf(1, 2, 3, 4, tb, false);
    ASSERT_EQ(tc.SetTimecode(code, tb, false), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(tc.TimecodeString(), "01:02:03:04");
    ORVUTimeCode back;
    tc.GetTimecode(back, tb);
    // Compares frame counts, so the digits must convert back to the same position: 3723 seconds *
    // 30 + 4 = 111694.
    EXPECT_EQ(back.QueryFrame(), code.QueryFrame());
    // 32 fps falls in the 30 fps family, whose digits cannot hold frame 31: refused, digits
    // unchanged.
    ORVUTimeCode fast(uint32_t(31));
    EXPECT_EQ(tc.SetTimecode(fast, ORVUTimeBase(32, 1), false), ORVU_STATUS_RANGE);
    EXPECT_EQ(tc.TimecodeString(), "01:02:03:04");
}

TEST(AncTimecode, AtcPayloadMatchesThePeer)
{
    ORVUAncillaryData_Timecode_ATC atc;
    atc.SetTime(Format(4), 12, 34, 56, 7);
    ASSERT_EQ(atc.GeneratePayloadData(), ORVU_STATUS_SUCCESS);
    // Even bytes carry the time digits in their high four bits, lowest digit first: 7 and 0 for
    // the frames, 6 and 5 for the seconds, 4 and 3 for the minutes, 2 and 1 for the hours. The odd
    // bytes between them carry the binary groups, which are zero here.
    EXPECT_EQ(hexBytes(atc), "70 00 00 00 60 00 50 00 40 00 30 00 20 00 10 00\n");
    EXPECT_TRUE(atc.IsHanc());
    EXPECT_TRUE(atc.ChecksumOK());
    atc.SetDBB1(0x01);
    // The payload is a snapshot of the fields, so a changed DBB1 shows up after generating again.
    // Its bit 0 lands in bit 3 of byte 0: 0x70 + 0x08 = 0x78.
    atc.GeneratePayloadData();
    EXPECT_EQ(atc.GetPayloadByteAtIndex(0), 0x78);

    struct Case
    {
        uint32_t h, m, s, f, fps;
        bool drop;
        uint32_t groups;
        uint8_t dbb1, dbb2;
    };
    // The frames include the highest number of each rate, 29, 59, 49, 24 and 23, which exercises
    // the field mark at 60 and 50 fps. The groups and DBB values mix full, empty and alternating
    // bit patterns.
    const Case cases[] = {{0, 0, 0, 0, 30, false, 0, 0, 0},         {23, 59, 59, 29, 30, true, 0x12345678, 0x81, 0x7E},
                          {10, 20, 30, 59, 60, false, 0xFFFFFFFF, 2, 0}, {1, 2, 3, 49, 50, false, 0xA5A5A5A5, 0xFF, 0xFF},
                          {9, 8, 7, 24, 25, false, 0, 0x10, 0x01},       {5, 5, 5, 23, 24, false, 0x0F0F0F0F, 0, 0x80}};
    for (const Case& c : cases)
    {
        const ORVUTimeBase tb(c.fps, 1);
        const Format format = ORVUAncillaryData_Timecode::GetTimecodeFormatFromTimeBase(tb);
        ORVUAncillaryData_Timecode_ATC p;
        ASSERT_EQ(p.SetTime(format, c.h, c.m, c.s, c.f), ORVU_STATUS_SUCCESS);
        p.SetDropFrameFlag(c.drop, format);
        // Group g takes bits 4g to 4g + 3. The cast keeps eight bits, so for 0x12345678 group 0 is
        // handed 0x78 and has to store the low four, 8.
        for (uint8_t g = 0; g < 8; ++g)
            p.SetBinaryGroupHexValue(g, uint8_t(c.groups >> (4 * g)));
        p.SetDBB(c.dbb1, c.dbb2);
        p.GeneratePayloadData();
        // The peer takes its arguments by position. to_string prints the flag as 0 or 1 and the
        // bytes as decimal numbers, not as characters.
        const std::string args = std::to_string(c.h) + " " + std::to_string(c.m) + " " + std::to_string(c.s) + " " +
                                 std::to_string(c.f) + " " + std::to_string(c.fps) + " " + std::to_string(c.drop) + " " +
                                 std::to_string(c.groups) + " " + std::to_string(c.dbb1) + " " + std::to_string(c.dbb2);
        EXPECT_EQ(hexBytes(p), peer("atc " + args)) << args;

        // Goes the way of a received packet: the type is guessed from the packet, then a typed
        // object is built from it. The test never calls ParsePayloadData here, so the object from
        // Create must already be decoded. The pointer used below is a view into this owner.
        std::unique_ptr<ORVUAncillaryData> typed(
            ORVUAncillaryDataFactory::Create(ORVUAncillaryDataFactory::GuessAncillaryDataType(p), p));
        auto* back = dynamic_cast<ORVUAncillaryData_Timecode_ATC*>(typed.get());
        ASSERT_NE(back, nullptr);
        uint32_t h = 0, m = 0, s = 0, f = 0;
        back->GetTime(format, h, m, s, f);
        EXPECT_EQ(f, c.f);
        uint8_t d1 = 0, d2 = 0;
        back->GetDBB(d1, d2);
        EXPECT_EQ(d1, c.dbb1);
        EXPECT_EQ(d2, c.dbb2);
    }
}

TEST(AncTimecode, AtcRecognitionAndPayloadTypes)
{
    ORVUAncillaryData p;
    p.SetDID(0x60);
    p.SetSID(0x60);
    // DID and SID alone do not make a time code packet. One byte fewer or more than 16 leaves the
    // type unknown.
    for (uint32_t dc : {15u, 17u})
    {
        std::vector<uint8_t> bytes(dc);
        p.SetPayloadData(bytes.data(), dc);
        EXPECT_EQ(ORVUAncillaryDataFactory::GuessAncillaryDataType(p), ORVUAncDataType_Unknown);
    }
    ORVUAncillaryData_Timecode_ATC atc;
    atc.SetLocationLineNumber(500);
    atc.SetDBB1PayloadType(ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_VITC2);
    EXPECT_EQ(atc.GetLocationLineNumber(), 500);
    atc.SetDBB1PayloadType(ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_LTC);
    EXPECT_EQ(atc.GetLocationLineNumber(), 9);
    ORVUAncillaryData_Timecode_ATC_DBB1PayloadType type;
    // Bytes without a payload type of their own read back as Unknown and are not cast to the
    // enumeration as they are.
    for (uint8_t value : {uint8_t(4), uint8_t(200)})
    {
        atc.SetDBB1(value);
        atc.GetDBB1PayloadType(type);
        EXPECT_EQ(type, ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_Unknown);
    }
    std::vector<uint8_t> fifteen(15);
    p.SetPayloadData(fifteen.data(), 15);
    // Building the object from a short packet works; the wrong length is reported by the parse.
    ORVUAncillaryData_Timecode_ATC shortOne(&p);
    EXPECT_EQ(shortOne.ParsePayloadData(), ORVU_STATUS_FAIL);
}

TEST(AncTimecode, VitcLinesDecodeByThePeerAndBack)
{
    QTemporaryDir dir;
    for (auto type : {ORVUAncillaryData_Timecode_VITC_Type_Timecode, ORVUAncillaryData_Timecode_VITC_Type_FilmData,
                      ORVUAncillaryData_Timecode_VITC_Type_ProdData})
    {
        ORVUAncillaryData_Timecode_VITC vitc;
        vitc.SetTime(Format(4), 12, 34, 56, 7);
        vitc.SetBinaryGroups(1, 2, 3, 4, 5, 6, 7, 8);
        ASSERT_EQ(vitc.SetVITCDataType(type), ORVU_STATUS_SUCCESS);
        ASSERT_EQ(vitc.GeneratePayloadData(), ORVU_STATUS_SUCCESS);
        ASSERT_EQ(vitc.GetDC(), 720u);
        // Near the end of the 720 samples the line must be at 16, the video black level.
        EXPECT_EQ(vitc.GetPayloadByteAtIndex(705), 16);
        const std::string path = dir.filePath("vitc").toStdString();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the peer opens it. Each pass overwrites the same file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(vitc.GetPayloadData()), 720);
        const QJsonObject decoded = QJsonDocument::fromJson(QByteArray::fromStdString(peer("vitc-decode " + path))).object();
        // Indexed by the numeric value of the type, so the entries must stay in the order of the
        // enumeration. The data type shows in the line through this CRC value.
        const int crc[] = {0, 0x00, 0xFF, 0x0F};
        EXPECT_EQ(decoded["crc"].toInt(), crc[type]);
        // Digits run from the frame units to the hour tens, so 12:34:56:07 starts with 7 and ends
        // with 1.
        EXPECT_EQ(decoded["digits"].toArray()[0].toInt(), 7);
        EXPECT_EQ(decoded["digits"].toArray()[7].toInt(), 1);
        // SetBinaryGroups takes the highest group first, so its last argument, 8, becomes group 0.
        EXPECT_EQ(decoded["groups"].toArray()[0].toInt(), 8);

        // The cast selects the constructor for a plain packet. The copy carries samples but no
        // time code fields, so what is read back below has to come from the waveform.
        ORVUAncillaryData received(static_cast<const ORVUAncillaryData*>(&vitc));
        received.SetLocationLineNumber(277);
        ASSERT_EQ(ORVUAncillaryDataFactory::GuessAncillaryDataType(received), ORVUAncDataType_Timecode_VITC);
        std::unique_ptr<ORVUAncillaryData> typed(ORVUAncillaryDataFactory::Create(ORVUAncDataType_Timecode_VITC, received));
        auto* back = dynamic_cast<ORVUAncillaryData_Timecode_VITC*>(typed.get());
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->GotValidReceiveData());
        EXPECT_EQ(back->GetVITCDataType(), type);
        EXPECT_EQ(back->TimecodeString(), "12:34:56:07");
        EXPECT_EQ(back->GetLocationLineNumber(), 277); // a received field-2 line stays

        // One flipped data sample: the CRC no longer fits.
        std::vector<uint8_t> samples(vitc.GetPayloadData(), vitc.GetPayloadData() + 720);
        // Moves the sample across the middle between the two levels whatever it was: a high 192
        // becomes 16, a low 16 becomes 192.
        samples[46] = samples[46] > 102 ? 16 : 192;
        received.SetPayloadData(samples.data(), 720);
        ORVUAncillaryData_Timecode_VITC broken(&received);
        // A damaged line still parses with success. Validity has to be asked for separately, and
        // without a fitting CRC the data type is unknown too.
        EXPECT_EQ(broken.ParsePayloadData(), ORVU_STATUS_SUCCESS);
        EXPECT_FALSE(broken.GotValidReceiveData());
        EXPECT_EQ(broken.GetVITCDataType(), ORVUAncillaryData_Timecode_VITC_Type_Unknown);
    }
    ORVUAncillaryData shortLine;
    shortLine.SetDataCoding(ORVUAncDataCoding_Raw);
    // One sample less than a full line of 720.
    std::vector<uint8_t> samples(719, 16);
    shortLine.SetPayloadData(samples.data(), 719);
    shortLine.SetLocationLineNumber(277);
    ORVUAncillaryData_Timecode_VITC vitc(&shortLine);
    EXPECT_EQ(vitc.ParsePayloadData(), ORVU_STATUS_FAIL);
    EXPECT_EQ(vitc.GetLocationLineNumber(), 14);
    EXPECT_EQ(vitc.SetVITCDataType(ORVUAncillaryData_Timecode_VITC_Type(4)), ORVU_STATUS_RANGE);
}
