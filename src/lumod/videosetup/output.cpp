// Output set-up: the description of what SDI output 2 and HDMI carry, the plan derived from it
// (standard, link rate, level A/B, VPID words, HDMI properties, HDR metadata) and its
// application; the description becomes the reported output status when it changed.
#include "videosetup.h"

#include "enumvalues.h"
#include "kvx3vpid.h"
#include "tavosupport.h"
#include "tavosupportcard.h"

namespace videosetup {

namespace {

using OpenAPI::OAIBitDepth;
using OpenAPI::OAIColorimetry;
using OpenAPI::OAIConnection;
using OpenAPI::OAICrop4k2k;
using OpenAPI::OAIRgbRange;
using OpenAPI::OAITransfer;
using TavoSupport::oaiEnum;

// Replaces the mastering peak that setHDRDefaultsForBT2020() fills in, for HLG and PQ alike.
constexpr uint16_t kMaxMasteringHdr = 4000;
// Codes of the HDMI HDR metadata, not REST numbers: PQ is 2 here but 4 in the configuration, so
// the setting cannot simply be cast.
constexpr uint8_t kEotfPq = 2;
constexpr uint8_t kEotfHlg = 3;

// Register 127 bit 27: set by the LUT family's output set-up.
constexpr uint32_t kRegister127 = 127;
constexpr uint32_t kBit27 = 0x8000000;

// Builds the word from the specification, then replaces its two lowest bits with the depth code. A
// word ending in 0x6 with a depth of 1 ends in 0x5. The specification is a copy, so the caller can
// go on using its own.
uint32_t vpidWord(VPIDSpec spec, const OAIOutputConfig& c, bool hd)
{
    uint32_t word = 0;
    SetVPIDFromSpec(&word, &spec);
    const uint32_t depth = TavoSupport::convertToKVX3VPID(c.getBitDepth(), c.getRgbRange(), hd);
    return (word & ~3u) | (depth & 3u);
}

} // namespace

// Merges the input status, the user's settings and the down-conversion into one description
// without touching the card. Optional fields that are unset at their source are mostly left unset
// here too, so that they do not appear as chosen values.
OAIOutputConfig describeOutput(const TavoVideoSetupView& v, const TavoVideoPolicy& policy, const DownConversion& dc)
{
    const OAISDI& status = v.sdiInputStatus;
    const bool bypass = bypassEnabled(v.routing);
    OAIOutputConfig d;
    d.setFormat(TavoSupport::convertToOAI(dc.sdiFormat));
    d.setSdiFormat(TavoSupport::convertToOAI(dc.sdiActive ? dc.sdiOutFormat : dc.sdiFormat));
    d.setHdmiFormat(TavoSupport::convertToOAI(dc.hdmiActive ? dc.hdmiOutFormat : dc.sdiFormat));
    if (v.outputConfig.is_sdi_down_convert_Set())
        d.setSdiDownConvert(v.outputConfig.getSdiDownConvert());
    if (v.outputConfig.is_hdmi_down_convert_Set())
        d.setHdmiDownConvert(v.outputConfig.getHdmiDownConvert());
    if (status.is_scan_mode_Set())
        d.setScanMode(status.getScanMode());
    if (status.is_color_space_Set())
        d.setColorSpace(status.getColorSpace());
    // In bypass the output is described as the input is, and the user's range and bit depth are
    // not consulted.
    if (bypass) {
        if (status.is_rgb_range_Set())
            d.setRgbRange(status.getRgbRange());
        if (status.is_bit_depth_Set())
            d.setBitDepth(status.getBitDepth());
        if (status.is_colorimetry_Set())
            d.setColorimetry(status.getColorimetry());
        if (status.is_transfer_Set())
            d.setTransfer(status.getTransfer());
    } else {
        // Unset and Auto both follow the input; a set bit depth of "12 Bit" (3) wins over a
        // detected "10 Bit" (2).
        const int range = overrideOr(v.outputConfig.is_rgb_range_Set(), v.outputConfig.getRgbRange(),
                                     num(status.getRgbRange()));
        const int depth = overrideOr(v.outputConfig.is_bit_depth_Set(), v.outputConfig.getBitDepth(),
                                     num(status.getBitDepth()));
        d.setRgbRange(oaiEnum<OAIRgbRange>(range));
        d.setBitDepth(oaiEnum<OAIBitDepth>(depth));
        OutputColour colour;
        // Only the colour is wanted, so the matrix is dropped. Asking the function that also
        // chooses the converter's matrix keeps the description in step with the converter.
        chooseOutputCsc(v, policy, &colour);
        d.setColorimetry(oaiEnum<OAIColorimetry>(colour.colorimetry));
        d.setTransfer(oaiEnum<OAITransfer>(colour.transfer));
    }
    if (status.is_sdi_mode3g_Set())
        d.setSdiMode3g(status.getSdiMode3g());
    if (v.outputConfig.is_hdmi_crop4k2k_Set())
        d.setHdmiCrop4k2k(v.outputConfig.getHdmiCrop4k2k());
    // Unset or Auto becomes HDMI, so the planned protocol is DVI only when another connection is
    // chosen.
    d.setHdmiConnection(oaiEnum<OAIConnection>(
        overrideOr(v.outputConfig.is_hdmi_connection_Set(), v.outputConfig.getHdmiConnection(), kConnectionHdmi)));
    return d;
}

// Derives every card setting from the description alone, so the same description gives the same
// plan. setupOutput() then writes it out.
OutputPlan planOutput(const OAIOutputConfig& c)
{
    OutputPlan p;
    const KVX3VideoFormat f = TavoSupport::convertToKVX3(c.getSdiFormat());
    // This is the configured 3G mode and says nothing about the link rate. It has to be combined
    // with g3: in mode B with a format that is not 3G, levelB stays false and no second VPID word
    // is built.
    p.is3Gb = TavoSupport::is3GbMode(c.getSdiMode3g());
    const bool rgb = num(c.getColorSpace()) == kColorSpaceRgb;
    p.g3 = TavoSupport::isSdi3g(f, rgb);
    p.g6 = TavoSupport::isSdi6g(f, rgb);
    p.g12 = TavoSupport::isSdi12g(f, rgb);
    p.sdiFormat = TavoSupport::convertToSDI(f, p.is3Gb);

    VPIDSpec spec{};
    spec.videoFormat = p.sdiFormat;
    // Only 12-bit RGB names a pixel format; the other combinations pass the invalid one.
    spec.pixelFormat = rgb && num(c.getBitDepth()) == kBitDepth12 ? KVX3_FBF_48BIT_RGB : KVX3_FBF_INVALID;
    spec.rgbOnWire = rgb;
    spec.levelA = p.g3 && !p.is3Gb;
    spec.levelB = p.g3 && p.is3Gb;
    // RGB counts as dual link at 6G and 12G as well, YCbCr only on level B.
    spec.dualLink = rgb ? (spec.levelB || p.g6 || p.g12) : spec.levelB;
    spec.stampChannel = p.is3Gb;
    spec.channel = VPIDChannel_1;
    spec.sdi6G = p.g6;
    spec.sdi12G = p.g12;
    spec.transfer = TavoSupport::convertToKVX3VPID(c.getTransfer());
    spec.colorimetry = TavoSupport::convertToKVX3VPID(c.getColorimetry());
    spec.luminance = static_cast<KVX3VPIDLuminance>(0);
    spec.rgbRange = TavoSupport::convertToKVX3VPID(c.getRgbRange());
    const bool hd = TavoSupport::isSdiHD(p.sdiFormat, rgb);
    p.vpidA = vpidWord(spec, c, hd);
    // Level B carries two streams, each with its own VPID. The second word differs only in the
    // channel, so the first must be built before the channel is changed.
    if (spec.levelB) {
        spec.channel = VPIDChannel_2;
        p.vpidB = vpidWord(spec, c, hd);
    }
    p.sdiStandard = TavoSupport::getSDIVideoStandard(p.sdiFormat, p.is3Gb);
    // RGB at 12G converts whatever the 3G mode; RGB at 3G converts only in level A and when the 6G
    // flag is off.
    p.rgbLevelAConversion = rgb && (p.g12 || (p.g3 && !p.is3Gb && !p.g6));

    p.reported = c;
    const KVX3VideoFormat h = TavoSupport::convertToKVX3(c.getHdmiFormat());
    const int crop = num(c.getHdmiCrop4k2k());
    // centreCrop is the switch sent to the card, while cropped also requires that the format has a
    // cropped counterpart. Only then does the reported format change; standard and rate are still
    // taken from the uncropped format.
    p.centreCrop = crop == kCropAuto || crop == kCropOn;
    KVX3VideoFormat croppedFormat = KVX3_FORMAT_UNKNOWN;
    p.cropped = TavoSupport::Get2k4kCrop(h, croppedFormat) && p.centreCrop;
    if (p.cropped)
        p.reported.setHdmiFormat(TavoSupport::convertToOAI(croppedFormat));
    p.hdmiStandard = TavoSupport::getHDMIVideoStandard(h);
    p.hdmiRate = TavoSupport::getHDMIFrameRate(h);
    p.hdmiRange = num(c.getRgbRange()) == kRangeFull ? KVX3_HDMIRangeSMPTE : KVX3_HDMIRangeFull;
    p.hdmiDepth = num(c.getBitDepth()) == kBitDepth12 ? KVX3_HDMI12Bit : KVX3_HDMI10Bit;
    p.hdmiProtocol = num(c.getHdmiConnection()) == kConnectionHdmi ? KVX3_HDMIProtocolHDMI : KVX3_HDMIProtocolDVI;

    const int transfer = num(c.getTransfer());
    // HLG and PQ send metadata with their own transfer code. BT.2020 with another transfer sends
    // it with code 0, and in the remaining cases this function does not enable it.
    if (transfer == kTransferHLG || transfer == kTransferPQ) {
        setHDRDefaultsForBT2020(p.hdr);
        p.hdr.maxMasteringLuminance = kMaxMasteringHdr;
        p.hdr.electroOpticalTransferFunction = transfer == kTransferHLG ? kEotfHlg : kEotfPq;
        p.hdrEnabled = true;
    } else if (num(c.getColorimetry()) == kColorimetryBT2020) {
        setHDRDefaultsForBT2020(p.hdr);
        p.hdr.electroOpticalTransferFunction = 0;
        p.hdrEnabled = true;
    }
    return p;
}

// Applies the plan to SDI, then HDMI, and finally updates the reported status. The caller must
// have checked that the card is open.
void setupOutput(TavoVideoSetupView& v, const TavoVideoPolicy& policy, OAIOutputConfig config, bool ancPassthrough)
{
    CKVX3Card& card = v.card;
    const OutputPlan p = planOutput(config);
    // The same channel number, in the integer type that some of the calls take.
    const auto spigot = static_cast<uint16_t>(v.outputChannel);
    const KVX3Channel out = v.outputChannel;

    card.SetSDIOutVPID(p.vpidA, p.vpidB, spigot);
    card.SetSDIOutputStandard(spigot, p.sdiStandard);
    card.SetSDIOut3GEnable(out, p.g3);
    card.SetSDIOut6GEnable(out, p.g6);
    card.SetSDIOut12GEnable(out, p.g12);
    card.SetSDIOut3GbEnable(out, p.is3Gb);
    card.SetSDIOutRGBLevelAConversion(spigot, p.rgbLevelAConversion);
    card.SetSDIOutLevelAtoLevelBConversion(spigot, false);
    TavoSupport::setAncPassthrough(card, ancPassthrough);
    TavoSupport::setSdiRgbBlank(card, true);
    // Comes after the SDI settings because setupDevice() switches the transmitter off on a format
    // change; it goes live again with the new standard and VPID in place.
    card.SetSDITransmitEnable(out, true);

    card.SetHDMIOutVideoStandard(p.hdmiStandard);
    card.SetHDMIOutVideoFPS(p.hdmiRate);
    card.EnableHDMIOutCenterCrop(p.centreCrop);
    card.SetHDMIOutRange(p.hdmiRange);
    card.SetHDMIOutBitDepth(p.hdmiDepth);
    card.SetHDMIOutProtocol(p.hdmiProtocol);
    if (policy.hdmiPrefer420AndRegister127)
        card.SetHDMIOutPrefer420(false);
    card.SetHDMIOutAudioChannels(KVX3_HDMIAudio8Channels);
    card.SetHDMIOutAudioChannel34Swap(true, KVX3_CHANNEL1);
    // The bit is passed both as value and as mask, so the register's other bits keep their state.
    if (policy.hdmiPrefer420AndRegister127)
        card.WriteRegister(kRegister127, kBit27, kBit27, 0);

    card.EnableHDMIHDR(p.hdrEnabled);
    card.SetHDRData(p.hdr);
    card.SetHDMIHDRConstantLuminance(false);

    // The description still carries the configured crop; the status says what was done.
    if (p.reported.asJson() != v.outputStatus.asJson()) {
        v.outputStatus = p.reported;
        v.outputStatus.setHdmiCrop4k2k(oaiEnum<OAICrop4k2k>(p.cropped ? kCropOn : kCropOff));
        if (v.hooks.outputStatusChanged)
            v.hooks.outputStatusChanged(v.outputStatus);
    }
}

} // namespace videosetup
