// The library against peers written from the published formats: Python for ST 291 parity and
// checksums, GUMP field buffers and RFC 8331 payloads; ffmpeg for v210 rows.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ancillarylist.h"
#include "kvx3buffer.h"
#include "kvx3formatdescriptor.h"
#include "kvx3utilspixels.h"

#include "peer_tools.h"

namespace {

using ancpeer::peer;
using ancpeer::readFile;
using ancpeer::run;

// Text that is not valid JSON, such as the empty output of a peer that did not run, becomes an
// empty array and then shows up as a wrong size in the tests.
QJsonArray json(const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)).array(); }

// Each expected row: DID, SID, line, channel, stream, DC.
void expectPackets(const ORVUAncillaryList& list, const QJsonArray& expected)
{
    // A wrong count ends the helper here, before the loop could index past the end of the list.
    // ASSERT needs a function returning void, so the helper cannot return a value.
    ASSERT_EQ(list.CountAncillaryData(), uint32_t(expected.size()));
    for (int i = 0; i < expected.size(); ++i)
    {
        const QJsonArray row = expected[i].toArray();
        const ORVUAncillaryData* p = list.GetAncillaryDataAtIndex(uint32_t(i));
        EXPECT_EQ(p->GetDID(), row[0].toInt()) << i;
        EXPECT_EQ(p->GetSID(), row[1].toInt()) << i;
        EXPECT_EQ(p->GetLocationLineNumber(), row[2].toInt()) << i;
        // Channel and stream come from the peer as plain numbers, so the numeric values of these
        // enumerators are part of what is checked.
        EXPECT_EQ(int(p->GetLocationDataChannel()), row[3].toInt()) << i;
        EXPECT_EQ(int(p->GetLocationDataStream()), row[4].toInt()) << i;
        EXPECT_EQ(int(p->GetDC()), row[5].toInt()) << i;
    }
}

} // namespace

TEST(AncPeer, ParityWordsAndChecksums)
{
    std::istringstream parity(peer("parity"));
    for (int b = 0; b < 256; ++b)
    {
        // Once the peer's output has run out, the extraction leaves word at -1, which no parity
        // word can equal, so short output fails the comparison.
        int word = -1;
        parity >> word;
        EXPECT_EQ(ORVUAncillaryData::AddEvenParity(uint8_t(b)), word) << b;
    }
    std::istringstream packets(peer("checksums 291 200"));
    std::string line;
    int count = 0;
    // One packet per line: DID, SID, the data bytes joined by commas, and the expected checksum.
    while (std::getline(packets, line))
    {
        std::istringstream fields(line);
        int did = 0, sid = 0, expected = 0;
        std::string bytes;
        fields >> did >> sid;
        std::vector<uint8_t> udw;
        fields >> bytes;
        // A dash stands for no data bytes. It keeps the field count constant, so the checksum is
        // still read from the right place.
        if (bytes != "-")
        {
            std::istringstream list(bytes);
            std::string b;
            while (std::getline(list, b, ','))
                udw.push_back(uint8_t(std::stoi(b)));
        }
        fields >> expected;
        ORVUAncillaryData p;
        p.SetDID(uint8_t(did));
        p.SetSID(uint8_t(sid));
        if (!udw.empty())
            p.SetPayloadData(udw.data(), uint32_t(udw.size()));
        EXPECT_EQ(p.Calculate9BitChecksum(), expected) << line.substr(0, 40);
        ++count;
    }
    // Without this count, a peer that printed nothing would let the test pass with no checksum
    // compared.
    EXPECT_EQ(count, 200);
}

TEST(AncPeer, GumpFieldBuffersFromPython)
{
    // Removes itself and the files in it when the test ends.
    QTemporaryDir dir;
    const std::string f1 = dir.filePath("f1").toStdString(), f2 = dir.filePath("f2").toStdString();
    // The peer writes both field files and prints the packets it put in them, so it has to run
    // before the files are read.
    const QJsonArray expected = json(peer("gump " + f1 + " " + f2));
    std::vector<uint8_t> b1 = readFile(f1), b2 = readFile(f2);
    ORVUAncillaryList list;
    // The KVX3Buffer temporaries are built over b1 and b2, which stay alive throughout the test.
    ASSERT_EQ(ORVUAncillaryList::SetFromDeviceAncBuffers(KVX3Buffer(b1.data(), uint32_t(b1.size())),
                                                         KVX3Buffer(b2.data(), uint32_t(b2.size())), list),
              ORVU_STATUS_SUCCESS);
    expectPackets(list, expected);
    // The types are not in the peer's rows, so they are checked here by position; these indexes
    // follow the order in which the peer lists its packets.
    EXPECT_EQ(list.GetAncillaryDataAtIndex(1)->GetAncillaryDataType(), ORVUAncDataType_Cea708);
    EXPECT_EQ(list.GetAncillaryDataAtIndex(2)->GetAncillaryDataType(), ORVUAncDataType_FrameStatusInfo5251);
    EXPECT_EQ(list.GetAncillaryDataAtIndex(3)->GetAncillaryDataType(), ORVUAncDataType_Cea608_Line21);
    EXPECT_TRUE(list.GetAncillaryDataAtIndex(4)->IsHanc());
    EXPECT_EQ(list.GetAncillaryDataAtIndex(5)->GetAncillaryDataType(), ORVUAncDataType_Cea608_Vanc);
    for (uint32_t i = 0; i < list.CountAncillaryData(); ++i)
    {
        // The ST 291 checksum belongs to digital packets, so raw ones are passed over.
        if (list.GetAncillaryDataAtIndex(i)->IsDigital())
        {
            EXPECT_TRUE(list.GetAncillaryDataAtIndex(i)->ChecksumOK()) << i;
        }
    }
}

TEST(AncPeer, RtpPayloadBothWays)
{
    QTemporaryDir dir;
    const std::string in = dir.filePath("in").toStdString();
    const QJsonArray expected = json(peer("rtp " + in));
    std::vector<uint8_t> bytes = readFile(in);
    // Only whole 32-bit words are taken; up to three trailing bytes would be dropped.
    std::vector<uint32_t> words(bytes.size() / 4);
    // Copied without swapping: the words keep the byte order of the stream, which is what
    // AddReceivedAncillaryData is given here.
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    ORVUAncillaryList list;
    ASSERT_EQ(list.AddReceivedAncillaryData(words), ORVU_STATUS_SUCCESS);
    expectPackets(list, expected);
    // Frame ID and link are not among the six values of a peer row, so expectPackets cannot cover
    // them.
    EXPECT_EQ(list.GetAncillaryDataAtIndex(0)->GetFrameID(), 4321u);
    EXPECT_EQ(list.GetAncillaryDataAtIndex(1)->GetLocationVideoLink(), ORVUAncDataLink_B);

    // What the library writes, parsed by the peer: field 1 with lines 9, 13, 20 and field 2
    // with the one packet moved there.
    list.GetAncillaryDataAtIndex(2)->SetLocationLineNumber(600);
    std::vector<uint8_t> f1(1024), f2(1024);
    KVX3Buffer b1(f1.data(), 1024), b2(f2.data(), 1024);
    ASSERT_EQ(list.GetIPTransmitData(b1, b2, false, 564), ORVU_STATUS_SUCCESS);
    const std::string p1 = dir.filePath("f1").toStdString(), p2 = dir.filePath("f2").toStdString();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the peer opens it. The whole 1024 bytes are written, unused tail included, and
    // the peer must still find exactly one RTP packet.
    std::ofstream(p1, std::ios::binary).write(reinterpret_cast<const char*>(f1.data()), long(f1.size()));
    std::ofstream(p2, std::ios::binary).write(reinterpret_cast<const char*>(f2.data()), long(f2.size()));
    const QJsonArray field1 = json(peer("parse-rtp " + p1));
    const QJsonArray field2 = json(peer("parse-rtp " + p2));
    ASSERT_EQ(field1.size(), 1);
    ASSERT_EQ(field2.size(), 1);
    const QJsonObject rtp1 = field1[0].toObject(), rtp2 = field2[0].toObject();
    // RFC 8331 codes the field in two bits: 2 is the first field of an interlaced picture and 3
    // the second.
    EXPECT_EQ(rtp1["field"].toInt(), 2);
    EXPECT_EQ(rtp1["marker"].toInt(), 1);
    EXPECT_EQ(rtp1["count"].toInt(), 2);
    EXPECT_EQ(rtp2["field"].toInt(), 3);
    const QJsonArray packets = rtp1["packets"].toArray();
    EXPECT_EQ(packets[0].toArray()[1].toInt(), 9);
    EXPECT_EQ(packets[0].toArray()[0].toInt(), 0); // luma: C bit clear
    EXPECT_EQ(packets[1].toArray()[0].toInt(), 1); // chroma
    for (const QJsonValue& p : packets)
        EXPECT_TRUE(p.toArray()[5].toBool());
    EXPECT_EQ(rtp2["packets"].toArray()[0].toArray()[4].toInt(), 200);
    EXPECT_TRUE(rtp2["packets"].toArray()[0].toArray()[5].toBool());
}

// ffmpeg's v210 encoder clips samples to 4..1019, which removes the 0x000/0x3FF flag words, so
// rows go one way through ffmpeg: our v210 rows are decoded by ffmpeg and compared with the
// planes the peer builds from the standard; the library then reads its own rows back.
TEST(AncPeer, FfmpegDecodesOurV210Rows)
{
    QTemporaryDir dir;
    const std::string yuv = dir.filePath("peer.yuv").toStdString();
    // Here the output text is ignored; the result is the planar file at yuv.
    peer("v210 " + yuv);
    const KVX3FormatDescriptor fd(KVX3_STANDARD_1080, KVX3_FBF_10BIT_YCBCR, KVX3_VANCMODE_TALL);
    ORVUAncillaryList list;
    ORVUAncillaryData atc, cc;
    atc.SetDID(0x60);
    atc.SetSID(0x60);
    atc.SetLocationLineNumber(9);
    std::vector<uint8_t> counting(16);
    for (uint8_t i = 0; i < 16; ++i)
        counting[i] = i;
    atc.SetPayloadData(counting.data(), 16);
    cc.SetDID(0x61);
    cc.SetSID(0x02);
    cc.SetLocationLineNumber(9);
    cc.SetLocationDataChannel(ORVUAncDataChannel_C);
    const uint8_t bytes[] = {0x89, 0x94, 0x2C};
    cc.SetPayloadData(bytes, 3);
    list.AddAncillaryData(atc);
    list.AddAncillaryData(cc);
    // The rest of the frame as the peer's planes have it: Y 64, Cb and Cr 512.
    std::vector<uint16_t> blank(size_t(fd.GetLinePitch()) * 3, 512);
    for (size_t i = 1; i < blank.size(); i += 2)
        blank[i] = 64;
    std::vector<uint8_t> ours(size_t(fd.GetBytesPerRow(0)) * fd.GetRasterHeight(), 0);
    KVX3Buffer out(ours.data(), uint32_t(ours.size()));
    // The rows have to be blanked before the packets go in; packing them afterwards would
    // overwrite the packets.
    for (uint32_t row = 0; row < fd.GetRasterHeight(); ++row)
        ASSERT_TRUE(YUVComponentsTo10BitYUVPackedBuffer(blank, out, fd, row));
    ASSERT_EQ(list.GetVANCTransmitData(out, fd), ORVU_STATUS_SUCCESS);
    const std::string oursPath = dir.filePath("ours.v210").toStdString(), back = dir.filePath("back.yuv").toStdString();
    std::ofstream(oursPath, std::ios::binary).write(reinterpret_cast<const char*>(ours.data()), long(ours.size()));
    // The 1112 lines are 1080 active ones plus 32 VANC rows. If ffmpeg fails, nothing stops here;
    // the size comparison below catches it.
    run("ffmpeg -loglevel error -y -f v210 -s 1920x1112 -i " + oursPath +
        " -f rawvideo -pix_fmt yuv422p10le " + back);
    const std::vector<uint8_t> planes = readFile(back), peerPlanes = readFile(yuv);
    // Also keeps the std::equal calls below within both vectors.
    ASSERT_EQ(planes.size(), peerPlanes.size());
    // The decoded file holds three planes of two-byte samples: all luma, then Cb, then Cr, with
    // chroma half as wide. That makes 4270080 bytes of luma and 2135040 for each chroma plane.
    const size_t yPlane = 1920 * 2 * 1112, cPlane = 960 * 2 * 1112;
    // Offsets of row 8, the packet row, within a plane: 30720 bytes in luma and 15360 in chroma.
    const size_t rowY = 8 * 1920 * 2, rowC = 8 * 960 * 2;
    // The packet row, and a row without packets, match the peer's planes exactly.
    for (size_t rowOffset : {size_t(0), size_t(1920 * 2)})
    {
        EXPECT_TRUE(std::equal(planes.begin() + long(rowY + rowOffset), planes.begin() + long(rowY + rowOffset + 3840),
                               peerPlanes.begin() + long(rowY + rowOffset)));
        // Cb begins right after the luma plane; the Cr comparison that follows skips one chroma
        // plane more.
        EXPECT_TRUE(std::equal(planes.begin() + long(yPlane + rowC + rowOffset / 2),
                               planes.begin() + long(yPlane + rowC + rowOffset / 2 + 1920),
                               peerPlanes.begin() + long(yPlane + rowC + rowOffset / 2)));
        EXPECT_TRUE(std::equal(planes.begin() + long(yPlane + cPlane + rowC + rowOffset / 2),
                               planes.begin() + long(yPlane + cPlane + rowC + rowOffset / 2 + 1920),
                               peerPlanes.begin() + long(yPlane + cPlane + rowC + rowOffset / 2)));
    }
    ORVUAncillaryList read;
    // Reads from the v210 buffer itself, not from ffmpeg's output.
    ASSERT_EQ(ORVUAncillaryList::SetFromVANCData(out, fd, read), ORVU_STATUS_SUCCESS);
    ASSERT_EQ(read.CountAncillaryData(), 2u);
    EXPECT_EQ(read.GetAncillaryDataAtIndex(0)->GetLocationDataChannel(), ORVUAncDataChannel_Y);
    EXPECT_EQ(read.GetAncillaryDataAtIndex(1)->GetAncillaryDataType(), ORVUAncDataType_Cea608_Vanc);
}
