// The device set-up on the simulated board: what a closed card still emits, input lost and
// found, a new input format, the frame store's "Auto" and fixed formats, repeated input states,
// configuration kept while stopped, and the FPGA design check with its one reload.
#include "videoboard.h"

#include "TavoFirmware.h"
#include "tavosupportcard.h"

#include <algorithm>
#include <cerrno>
#include <memory>

using namespace videosetup;
using namespace OpenAPI;

namespace {

constexpr uint32_t kBoardId = 50;
constexpr uint32_t kLutDesign = 0x10922400;
constexpr uint32_t kVelia1 = 0x10922401;

class DeviceSetup : public VideoBoard
{
protected:
    // A running rig with its card open and the loader knowing the board's design.
    void bringUp(Rig& rig)
    {
        open(rig);
        _firmware = std::make_unique<TavoFirmware>(QMap<QString, QVariant>{{"device", 0}});
        _firmware->initialize();
        rig.firmware = _firmware.get();
        rig.running = true;
    }

    KVX3ReferenceSource reference(Rig& rig)
    {
        KVX3ReferenceSource r = KVX3_REFERENCE_INPUT1;
        EXPECT_TRUE(rig.card.GetReference(r));
        return r;
    }

    KVX3OutputCrosspointID source(Rig& rig, KVX3InputCrosspointID in)
    {
        KVX3OutputCrosspointID out = KVX3_XptBlack;
        EXPECT_TRUE(rig.card.GetConnectedOutput(in, out));
        return out;
    }

    void frameStore(Rig& rig, bool enabled, KVX3VideoFormat format, bool automatic)
    {
        rig.frameStore.setEnabled(enabled);
        rig.frameStore.setFormat(automatic ? oaiEnum<OAIVideoFormat>(1) : TavoSupport::convertToOAI(format));
    }

    std::unique_ptr<TavoFirmware> _firmware;
};

OAISDI noInput()
{
    OAISDI s;
    s.setFormat(oaiEnum<OAIVideoFormat>(2)); // "Unknown"
    return s;
}

} // namespace

TEST(DeviceSetupClosed, OnlyDisablesThePreview)
{
    Rig lut(*kLut), cf(*kCf), ve(*kVe);
    for (Rig* rig : {&lut, &cf, &ve}) {
        TavoVideoSetupView v = rig->view();
        setupDevice(v, rig->policy);
    }
    EXPECT_EQ(lut.events, (std::vector<std::string>{"preview 0", "luma"}));
    EXPECT_EQ(cf.events, (std::vector<std::string>{"preview 0"}));
    EXPECT_EQ(ve.events, (std::vector<std::string>{"preview 0", "luma"}));
}

TEST_F(DeviceSetup, InputFoundLostAndChanged)
{
    Rig rig;
    bringUp(rig);
    TavoVideoSetupView v = rig.view();

    const OAISDI hd = input(KVX3_FORMAT_1080p_2500, kYcbcr, kFull);
    setSdiInputState(v, rig.policy, hd);
    EXPECT_EQ(rig.count("setup"), 1);
    EXPECT_EQ(rig.videoFormat, KVX3_FORMAT_1080p_2500);
    EXPECT_TRUE(rig.inputPresent);
    EXPECT_EQ(reference(rig), KVX3_REFERENCE_INPUT1);
    ASSERT_EQ(rig.inputReports.size(), 1u);
    EXPECT_EQ(rig.inputReports.back().asJson(), hd.asJson());
    EXPECT_EQ(source(rig, KVX3_XptLUT1Input), KVX3_XptCSC1VidRGB);
    EXPECT_EQ(rig.events.back(), "preview 1");
    EXPECT_EQ(rig.count("playout 1"), 1);
    EXPECT_EQ(logged("Reference = SDI input"), 1);

    // The same state again does nothing.
    setSdiInputState(v, rig.policy, hd);
    EXPECT_EQ(rig.count("setup"), 1);

    // Lost: free run, the format kept, the default description, frame buffer 2 at the head.
    setSdiInputState(v, rig.policy, noInput());
    EXPECT_EQ(logged("SDI input state changed"), 2);
    EXPECT_EQ(logged("No input detected"), 1);
    EXPECT_EQ(reference(rig), KVX3_REFERENCE_FREERUN);
    EXPECT_EQ(rig.videoFormat, KVX3_FORMAT_1080p_2500);
    EXPECT_FALSE(rig.inputPresent);
    ASSERT_EQ(rig.inputReports.size(), 2u);
    EXPECT_EQ(rig.inputReports.back().asJson(), defaultInputDescription().asJson());
    EXPECT_EQ(value(rig.inputReports.back().getColorSpace()), kYcbcr);
    EXPECT_EQ(value(rig.inputReports.back().getSdiMode3g()), kA);
    EXPECT_EQ(source(rig, KVX3_XptLUT1Input), KVX3_XptFrameBuffer2RGB);
    KVX3MixerKeyerMode mode = KVX3MIXERMODE_INVALID;
    EXPECT_TRUE(rig.card.GetMixerMode(0, mode));
    EXPECT_EQ(mode, KVX3MIXERMODE_FOREGROUND_OFF);

    // Lost with the format kept: the output was never switched off.
    EXPECT_EQ(rig.count("transmit 0"), 1); // the first set-up's new format only

    // Another format: the output off, the format set, ten frames waited for, everything set up
    // again and the output on; the board holds the format, the status reports it.
    rig.events.clear();
    const OAISDI fast = input(KVX3_FORMAT_1080p_5000_A, kRgb, kFull);
    setSdiInputState(v, rig.policy, fast);
    // (The library's own HDMI calls may wait for frames later on: only the set-up's are listed.)
    std::vector<std::string> settled;
    for (const std::string& e : rig.events) {
        if (e != "vertical" || std::find(settled.begin(), settled.end(), "status") == settled.end())
            settled.push_back(e);
    }
    const std::vector<std::string> expected = {"setup", "preview 0", "luma", "transmit 0", "format",
                                               "vertical", "vertical", "vertical", "vertical", "vertical",
                                               "vertical", "vertical", "vertical", "vertical", "vertical",
                                               "status", "transmit 1", "output", "playout 1", "preview 1"};
    EXPECT_EQ(settled, expected);
    EXPECT_EQ(rig.videoFormat, KVX3_FORMAT_1080p_5000_A);
    KVX3VideoFormat onBoard = KVX3_FORMAT_UNKNOWN;
    EXPECT_TRUE(TavoSupport::GetVideoFormat(rig.card, onBoard, KVX3_CHANNEL1));
    EXPECT_EQ(onBoard, KVX3_FORMAT_1080p_5000_A);
    bool transmit = false;
    EXPECT_TRUE(rig.card.GetSDITransmitEnable(KVX3_CHANNEL2, transmit));
    EXPECT_TRUE(transmit);
    EXPECT_EQ(logged("board format is 1080p50a"), 1);
    EXPECT_EQ(rig.inputReports.back().asJson(), fast.asJson());
    EXPECT_EQ(value(rig.outputReports.back().getColorSpace()), kRgb);
    EXPECT_EQ(source(rig, KVX3_XptCSC1VidInput), KVX3_XptDuallinkIn1);
}

TEST_F(DeviceSetup, FrameStoreFormats)
{
    struct Row
    {
        const char* name;
        const TavoVideoPolicy* policy;
        bool input, automatic;
        KVX3VideoFormat expected;
        KVX3ReferenceSource reference;
        const char* line;
    };
    const Row rows[] = {
        {"Auto with an input", kLut, true, true, KVX3_FORMAT_1080p_5000_A, KVX3_REFERENCE_INPUT1, "Reference = SDI input"},
        {"Velia, Auto with an input", kVe, true, true, KVX3_FORMAT_1080p_5000_A, KVX3_REFERENCE_INPUT1, "Reference = SDI Input"},
        {"fixed with an input", kLut, true, false, KVX3_FORMAT_1080p_2400, KVX3_REFERENCE_FREERUN, "Reference = Free Run"},
        {"Auto without an input", kCf, false, true, KVX3_FORMAT_1080p_2400, KVX3_REFERENCE_FREERUN, "Unknown format using default"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        clearLines();
        Rig rig(*r.policy);
        bringUp(rig);
        rig.needed = kLutDesignId;
        frameStore(rig, true, KVX3_FORMAT_1080p_2400, r.automatic);
        rig.sdiInputState = r.input ? input(KVX3_FORMAT_1080p_5000_A, kYcbcr, kFull) : noInput();
        TavoVideoSetupView v = rig.view();
        setupDevice(v, rig.policy);
        EXPECT_EQ(rig.videoFormat, r.expected);
        EXPECT_EQ(reference(rig), r.reference);
        EXPECT_EQ(rig.inputPresent, r.input);
        EXPECT_EQ(logged(r.line), 1);
        EXPECT_EQ(logged("Frame Store Enabled"), 1);
        EXPECT_EQ(logged("No input detected"), 0);
        KVX3FrameBufferFormat fb2 = KVX3_FBF_INVALID;
        EXPECT_TRUE(rig.card.GetFrameBufferFormat(KVX3_CHANNEL2, fb2));
        EXPECT_EQ(fb2, KVX3_FBF_48BIT_RGB);
        EXPECT_EQ(rig.count("transform"), r.policy == kLut ? 0 : 1);
        EXPECT_FALSE(TavoSupport::getAncPassthrough(rig.card));
    }
}

// Configuration slots keep what arrives while stopped; the next set-up uses it.
TEST_F(DeviceSetup, ConfigurationKeptWhileStopped)
{
    Rig rig;
    bringUp(rig);
    rig.running = false;
    TavoVideoSetupView v = rig.view();
    OAIOutputConfig config;
    config.setHdmiConnection(oaiEnum<OAIConnection>(3)); // "DVI"
    setOutputConfig(v, rig.policy, config);
    OAIRouting routing;
    routing.setPipelineBypassUser(true);
    setRouting(v, rig.policy, routing);
    setSdiInputState(v, rig.policy, input(KVX3_FORMAT_1080p_2500, kYcbcr, kFull));
    EXPECT_TRUE(rig.events.empty());
    EXPECT_EQ(rig.outputConfig.asJson(), config.asJson());

    rig.running = true;
    setupDevice(v, rig.policy);
    ASSERT_EQ(rig.outputReports.size(), 1u);
    EXPECT_EQ(value(rig.outputReports[0].getHdmiConnection()), 3);
    KVX3HDMIProtocol protocol = KVX3_HDMIProtocolHDMI;
    EXPECT_TRUE(rig.card.GetHDMIOutProtocol(protocol));
    EXPECT_EQ(protocol, KVX3_HDMIProtocolDVI);
    EXPECT_EQ(source(rig, KVX3_XptSDIOut2Input), KVX3_XptSDIIn1); // bypassed

    // Running: an output configuration redoes the converters and the routing at once.
    rig.outputReports.clear();
    config.setHdmiConnection(oaiEnum<OAIConnection>(2));
    setOutputConfig(v, rig.policy, config);
    ASSERT_EQ(rig.outputReports.size(), 1u);
    EXPECT_EQ(value(rig.outputReports[0].getHdmiConnection()), 2);
}

// Another design on the board: the workers and the personality stop, the design is loaded, the
// card reopened with its routing cleared, and the restarted personality makes the one set-up;
// the set-up that met the other design programs nothing on it.
TEST_F(DeviceSetup, AnotherDesignIsLoadedOnce)
{
    struct Row
    {
        const TavoVideoPolicy* policy;
        uint32_t boardDesign, needed;
    };
    for (const Row& r : {Row{kLut, kVelia1, kLutDesign}, Row{kVe, kLutDesign, 0x10922403},
                         Row{kCf, kVelia1, kLutDesign}}) {
        SCOPED_TRACE(r.needed + (r.policy == kCf ? 1000 : 0));
        clearLines();
        makeBoard(r.boardDesign);
        _board->SetClockMode(kvx3sim::ClockMode::Virtual);
        Rig rig(*r.policy);
        bringUp(rig);
        rig.needed = static_cast<KVX3DeviceID>(r.needed);
        rig.sdiInputState = input(KVX3_FORMAT_1080p_2500, kYcbcr, kFull);
        TavoVideoSetupView v = rig.view();
        setupDevice(v, rig.policy);
        EXPECT_EQ(peek(kBoardId), r.needed);
        EXPECT_EQ(logged("bitfile load complete"), 1);
        EXPECT_EQ(logged("update firmware"), 1);
        EXPECT_EQ(logged("Changing Bitfile"), r.policy == kCf ? 1 : 0);
        EXPECT_EQ(rig.count("stop threads"), 1);
        EXPECT_EQ(rig.count("start threads"), 1);
        EXPECT_EQ(rig.count("start"), 1);
        EXPECT_EQ(rig.count("format"), 1); // the restarted set-up only: one set-up per change
        EXPECT_TRUE(rig.running);
        EXPECT_TRUE(rig.card.IsOpen());
        EXPECT_EQ(source(rig, KVX3_XptCSC1VidInput), KVX3_XptSDIIn1);
    }
}

// Reads of the design that fail a few times in a row are read again, not taken for another
// design: the personality keeps running on its card.
TEST_F(DeviceSetup, UnreadableDesignIsReadAgain)
{
    for (uint32_t failures : {1u, 2u}) {
        SCOPED_TRACE(failures);
        clearLines();
        Rig rig;
        bringUp(rig);
        ASSERT_TRUE(_board->FailRegister(kBoardId, failures, EIO));
        TavoVideoSetupView v = rig.view();
        EXPECT_TRUE(checkFirmware(v, rig.policy));
        EXPECT_EQ(logged("update firmware"), 0);
        EXPECT_EQ(rig.count("stop"), 0);
        EXPECT_TRUE(rig.running);
        EXPECT_TRUE(rig.card.IsOpen());
    }
}

// The loader remembers the design it loaded, but the card shows another (changed behind it, or
// a load that ended late): the needed design is loaded again, not skipped on the memory.
TEST_F(DeviceSetup, DesignChangedBehindTheLoaderIsLoadedAgain)
{
    Rig rig;
    bringUp(rig); // the loader learnt the 3D-LUT design
    ASSERT_TRUE(_board->Poke(kBoardId, kVelia1));
    rig.sdiInputState = input(KVX3_FORMAT_1080p_2500, kYcbcr, kFull);
    TavoVideoSetupView v = rig.view();
    EXPECT_TRUE(checkFirmware(v, rig.policy));
    EXPECT_EQ(peek(kBoardId), kLutDesign);
    EXPECT_EQ(logged("update firmware"), 1);
    EXPECT_EQ(logged("bitfile load complete"), 1);
    EXPECT_EQ(logged("bitfile load failed"), 0);
    EXPECT_EQ(rig.count("start"), 1);
    EXPECT_TRUE(rig.running);
    EXPECT_TRUE(rig.card.IsOpen());
}

// The configuration slots while running, per personality: which converters are redone, and
// Colorfront's and Velia's transform first on a routing change.
TEST_F(DeviceSetup, SlotsRedoWhatTheirPersonalityNeeds)
{
    struct Row
    {
        const TavoVideoPolicy* policy;
        const char* inputText;
        int inputOnOutputConfig;
    };
    for (const Row& r : {Row{kLut, "Input MatrixType = ", 0}, Row{kCf, "Input Matrix Type ", 1},
                         Row{kVe, "Input MatrixType = ", 1}}) {
        SCOPED_TRACE(r.inputText + std::to_string(r.inputOnOutputConfig));
        clearLines();
        Rig rig(*r.policy);
        bringUp(rig);
        rig.sdiInputStatus = input(KVX3_FORMAT_1080p_2500, kYcbcr, kFull);
        rig.inputPresent = true;
        TavoVideoSetupView v = rig.view();

        OAIOutputConfig out;
        out.setRgbRange(oaiEnum<OAIRgbRange>(kNarrow));
        setOutputConfig(v, rig.policy, out);
        EXPECT_EQ(logged(r.inputText), r.inputOnOutputConfig);
        EXPECT_EQ(logged("Output Matrix Type "), 1);
        EXPECT_EQ(rig.count("transform"), 0);

        OAISDI in;
        in.setRgbRange(oaiEnum<OAIRgbRange>(kNarrow));
        setSdiInputConfig(v, rig.policy, in);
        EXPECT_EQ(logged(r.inputText), r.inputOnOutputConfig + 1);

        rig.events.clear();
        OAIRouting routing;
        routing.setPreviewTap(oaiEnum<OAIPreviewTap>(1));
        setRouting(v, rig.policy, routing);
        EXPECT_EQ(logged(r.inputText), r.inputOnOutputConfig + 2);
        if (r.policy == kLut) {
            EXPECT_EQ(rig.count("transform"), 0);
        } else {
            ASSERT_FALSE(rig.events.empty());
            EXPECT_EQ(rig.events.front(), "transform");
        }
        EXPECT_EQ(source(rig, KVX3_XptFrameBuffer1Input), KVX3_XptCSC1VidRGB);
    }
}

// A load that fails leaves the personality stopped with the card closed; the set-up ends there,
// the preview left off, and nothing is retried.
TEST_F(DeviceSetup, FailedLoadIsTriedAgainUntilTheDesignLoads)
{
    makeBoard(kVelia1);
    _board->SetClockMode(kvx3sim::ClockMode::Virtual);
    kvx3sim::FpgaManagerBehaviour behaviour;
    behaviour.mode = kvx3sim::FpgaManagerMode::NeverOperating;
    ASSERT_TRUE(kvx3sim::SetFpgaManagerBehaviour(_sim, 0, behaviour));
    ::setenv("LUMOD_FPGA_STATE_POLLS", "5", 1); // the load never ends: give up after half a second
    Rig rig;
    bringUp(rig);
    rig.sdiInputState = input(KVX3_FORMAT_1080p_2500, kYcbcr, kFull);
    TavoVideoSetupView v = rig.view();
    setupDevice(v, rig.policy);
    EXPECT_EQ(logged("bitfile load failed"), 1);
    // Stopped, with the load tried again after the card-retry pause.
    EXPECT_EQ(rig.count("load failed"), 1);
    EXPECT_EQ(rig.count("retry"), 1);
    EXPECT_FALSE(rig.running);
    EXPECT_FALSE(rig.card.IsOpen());
    EXPECT_EQ(rig.count("start"), 0);
    EXPECT_EQ(rig.count("start threads"), 0);
    EXPECT_EQ(rig.count("output"), 0);
    EXPECT_EQ(rig.count("preview 1"), 0);

    // A try that fails again is not logged again; the one after the manager loads brings the
    // personality up.
    TavoVideoSetupView again = rig.view();
    EXPECT_FALSE(bringCardBack(again, KVX3DeviceID(kLutDesign)));
    EXPECT_EQ(rig.count("retry"), 2);
    EXPECT_EQ(rig.count("load failed"), 1);
    ASSERT_TRUE(kvx3sim::SetFpgaManagerBehaviour(_sim, 0, kvx3sim::FpgaManagerBehaviour{}));
    TavoVideoSetupView last = rig.view();
    EXPECT_TRUE(bringCardBack(last, KVX3DeviceID(kLutDesign)));
    EXPECT_EQ(peek(kBoardId), kLutDesign);
    EXPECT_EQ(logged("bitfile load failed"), 1);
    EXPECT_EQ(logged("card back after 2 tries"), 1);
    EXPECT_EQ(rig.count("retry"), 2);
    EXPECT_EQ(rig.count("start"), 1);
    EXPECT_EQ(rig.count("loaded"), 1);
    EXPECT_TRUE(rig.running);
    EXPECT_TRUE(rig.card.IsOpen());
}
