// The overlay the preview paints into the board's output frame, from the packets the input's
// anc extractor writes into the captured frame: the first of two VPID packets, LTC, VITC and
// captions; embedded audio is kept out by the extractor's ignore list. The expected overlay is
// the literal text of each row painted with the overlay's font, placement, shadow and level.
#include "preview_bench.h"

#include "ancillarydata_timecode.h"
#include "ancillarylist.h"

#include <QPainter>

using namespace OpenAPI;

namespace previewbench {
namespace {

constexpr uint32_t kOverlayOutputFrame = 7; // channel 2's output-frame register
constexpr uint32_t kVpidSdr = 0x844A0001;   // 720p59.94, YCbCr 4:2:2, SDR, 10 bits
constexpr uint32_t kVpidHlg = 0x845A0001;   // the same with HLG transfer

ORVUAncillaryData framePacket(uint8_t did, uint8_t sid, std::vector<uint8_t> payload, ORVUAncDataChannel channel,
                         ORVUAncDataSpace space = ORVUAncDataSpace_VANC)
{
    ORVUAncillaryData p;
    p.SetDID(did);
    p.SetSID(sid);
    p.SetLocationDataChannel(channel);
    p.SetLocationHorizOffset(space == ORVUAncDataSpace_HANC ? ORVU_ANCHOFF_ANYHANC : ORVU_ANCHOFF_ANYVANC);
    p.SetLocationLineNumber(9);
    p.SetPayloadData(payload.data(), uint32_t(payload.size()));
    return p;
}

ORVUAncillaryData vpidPacket(uint32_t word)
{
    return framePacket(0x41, 0x01, {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)},
                  ORVUAncDataChannel_Y);
}

ORVUAncillaryData timecodePacket(uint8_t dbb1)
{
    ORVUAncillaryData_Timecode_ATC tc;
    tc.SetTime(ORVUAncillaryData_Timecode_Format_60fps, 10, 20, 30, 4);
    tc.SetDBB1(dbb1);
    tc.GeneratePayloadData();
    return tc;
}

ORVUAncillaryData captionPacket() { return framePacket(0x61, 0x01, {0x96, 0x69, 0x10, 0x4F, 0x43}, ORVUAncDataChannel_Y); }

// An embedded-audio data packet (ST 299-1, group 1) in the chroma HANC.
ORVUAncillaryData audioPacket()
{
    return framePacket(0xE7, 0x01, std::vector<uint8_t>(24, 0x5A), ORVUAncDataChannel_C, ORVUAncDataSpace_HANC);
}

// The overlay frame of `lines` at the top left: bold "DejaVu Sans Mono" of 12 points at this
// raster width, inside the picture shrunk by a twentieth on every side, a grey (100) shadow one
// pixel right and down under the text at level 220 (no output VPID on the card).
QImage expectedOverlay(const QStringList& lines)
{
    QImage image(int(kWidth), int(kHeight), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSize(12);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    const QRect box(64, 36, int(kWidth) - 128, int(kHeight) - 72);
    const QString text = lines.join('\n') + '\n';
    painter.setPen(QColor(100, 100, 100));
    painter.drawText(box.translated(1, 1), Qt::AlignTop | Qt::AlignLeft, text);
    painter.setPen(QColor(220, 220, 220));
    painter.drawText(box, Qt::AlignTop | Qt::AlignLeft, text);
    return image;
}

class OverlayAnc : public PreviewBench
{
protected:
    // The input carries `packets` in every field.
    void carry(const std::vector<ORVUAncillaryData>& packets)
    {
        ORVUAncillaryList list;
        for (const ORVUAncillaryData& p : packets)
            list.AddAncillaryData(p);
        std::vector<uint8_t> field1(TavoPreview::kAncBytes), field2(TavoPreview::kAncBytes);
        KVX3Buffer f1(field1.data(), uint32_t(field1.size())), f2(field2.data(), uint32_t(field2.size()));
        ASSERT_GE(list.GetTransmitData(f1, f2, true, 0), 0);
        std::string error;
        ASSERT_TRUE(kvx3sim::SetInputAnc(folder_, 0, 0, field1, {}, &error)) << error;
    }

    // Pixels of the overlay frame on air that differ from `expected`.
    int differingPixels(const QImage& expected)
    {
        uint32_t frame = 0;
        EXPECT_TRUE(board_->Peek(kOverlayOutputFrame, frame));
        std::vector<uint32_t> shown(size_t(kWidth) * kHeight);
        EXPECT_TRUE(board_->ReadMemory(frame * board_->FrameBytes(), shown.data(), shown.size() * 4));
        int differ = 0;
        for (uint32_t y = 0; y < kHeight; ++y) {
            const auto* line = reinterpret_cast<const uint32_t*>(expected.constScanLine(int(y)));
            for (uint32_t x = 0; x < kWidth; ++x)
                differ += shown[size_t(y) * kWidth + x] != line[x];
        }
        return differ;
    }

    // The packets of the frame the last live picture came from (previewAncEnable).
    void lastPreviewPackets(ORVUAncillaryList& found)
    {
        ASSERT_FALSE(previews.isEmpty());
        const QByteArray anc = previews.last().getAncData();
        ASSERT_EQ(anc.size(), 32768);
        KVX3Buffer f1(anc.constData(), 16384), f2(anc.constData() + 16384, 0);
        ASSERT_GE(ORVUAncillaryList::SetFromDeviceAncBuffers(f1, f2, found), 0);
    }
};

TEST_F(OverlayAnc, OverlayNamesTheFirstVpidPacketTimecodesAndCaptions)
{
    routeAsPersonality(false);
    OAIOverlay overlay;
    overlay.setEnabled(true);
    overlay.setInVpidFormat(true);
    overlay.setInVpidHdr(true);
    overlay.setTimeCode(true);
    overlay.setClosedCaption(true);
    overlay.setLocation(TavoSupport::oaiEnum<OAILocations>(1)); // "Top Left"
    preview->setOverlay(overlay);
    preview->setSdiInputStatus(personality.sdiInputStatus);
    OAISystemConfig config;
    config.setPreviewAncEnable(true);
    preview->updateSystemConfig(config);
    startLive();

    struct Row {
        const char* what;
        std::vector<ORVUAncillaryData> packets;
        QStringList lines;
    };
    const Row rows[] = {
        {"SDR packet first, LTC, VITC 1, captions",
         {audioPacket(), vpidPacket(kVpidSdr), vpidPacket(kVpidHlg), timecodePacket(0), timecodePacket(1), captionPacket()},
         {"< Input  Format:    720p59.94  YCbCr 4:2:2  0x844a0001 >",
          "< Input  HDR:       SDR  Rec709  YCbCr                 >",
          "< Timecode LTC:     Yes                                >",
          "< Timecode VITC:    Yes                                >",
          "< Captions:         Yes                                >"}},
        {"HLG packet first, VITC 2 only",
         {audioPacket(), vpidPacket(kVpidHlg), vpidPacket(kVpidSdr), timecodePacket(2)},
         {"< Input  Format:    720p59.94  YCbCr 4:2:2  0x845a0001 >",
          "< Input  HDR:       HLG  Rec709  YCbCr                 >",
          "< Timecode LTC:     No                                 >",
          "< Timecode VITC:    Yes                                >",
          "< Captions:         No                                 >"}},
    };
    // The rows' pictures differ enough for the comparison to tell them apart.
    ASSERT_TRUE(expectedOverlay(rows[0].lines) != expectedOverlay(rows[1].lines));

    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        carry(r.packets);
        const QImage expected = expectedOverlay(r.lines);
        // The new packets reach the frame read two ticks after they are captured.
        int differ = -1;
        for (int i = 0; i < 60 && differ != 0; ++i) {
            ticks(1);
            differ = differingPixels(expected);
        }
        EXPECT_EQ(differ, 0) << "pixels of the overlay frame";

        // The frame carries every packet of the input but the audio one, which the extractor drops.
        previews.clear();
        ticks(2);
        ORVUAncillaryList found;
        lastPreviewPackets(found);
        EXPECT_EQ(found.CountAncillaryData(), uint32_t(r.packets.size() - 1));
        EXPECT_EQ(found.CountAncillaryDataWithID(0xE7, 0x01), 0u);
    }
}

} // namespace
} // namespace previewbench
