// The SDI input monitor: the description of one reading over VPID words, the debounce fed
// scripted reading sequences, and the monitor polling the simulated board.
#include "monitorfixture.h"

#include "TavoInputMonitor.h"
#include "sdistate.h"

#include <QJsonObject>

#include <vector>

using OpenAPI::OAISDI;
using lumodmonitors::SdiInputDebounce;

namespace {

KVX3VideoFormat f(uint32_t n)
{
    return static_cast<KVX3VideoFormat>(n);
}

QString text(const OAISDI& s)
{
    return s.asJson();
}

struct Reading {
    uint32_t format;
    uint32_t vpid;
    bool vpidRead;
};

// 1080i59.94, YCbCr 4:2:2 10 bit, HLG, BT.2020 (standard 0x85: colorimetry in bits 15 and 12).
constexpr Reading kHlgInterlaced = {2, 0x8516A001, true};
// 1080p25, YCbCr 4:2:2 10 bit, SDR, BT.709.
constexpr Reading kSdrProgressive = {10, 0x85C52001, true};

// Feeds `n` equal readings; the polls (1-based, counted from `first`) on which the adopted
// description was to be sent.
std::vector<int> feed(SdiInputDebounce& d, const Reading& r, int n, int first = 1)
{
    std::vector<int> sent;
    for (int i = 0; i < n; ++i) {
        if (d.poll(f(r.format), r.vpid, r.vpidRead, false))
            sent.push_back(first + i);
    }
    return sent;
}

} // namespace

TEST(SdiState, DescriptionOfOneReading)
{
    struct Row {
        const char* name;
        uint32_t format;
        uint32_t vpid;
        bool levelB;
        const char* colorSpace;
        const char* rgbRange;
        const char* bitDepth;
        const char* scanMode; // null: no value
        const char* colorimetry;
        const char* transfer;
        const char* mode3g;
        const char* videoFormat;
    } const rows[] = {
        {"no VPID, interlaced", 2, 0, false, "4:2:2 YCbCr", "SMPTE Full", "10 Bit", "Interlaced",
         "BT.709", "SDR", "A", "1080i59.94"},
        {"no VPID, progressive", 10, 0, false, "4:2:2 YCbCr", "SMPTE Full", "10 Bit", "Progressive",
         "BT.709", "SDR", "A", "1080p25"},
        {"YCbCr at HD", 2, 0x85062001, false, "4:2:2 YCbCr", "SMPTE Full", "10 Bit", "Interlaced",
         "BT.709", "SDR", "A", "1080i59.94"},
        {"PsF transport on 1080i", 2, 0x85462001, false, "4:2:2 YCbCr", "SMPTE Full", "10 Bit",
         "PsF", "BT.709", "SDR", "A", "1080PsF29.97"},
        {"RGB on a dual link", 10, 0x87C52200, false, "4:4:4 RGB", "SMPTE Narrow", "10 Bit",
         nullptr, "BT.709", "SDR", "A", "1080p25"},
        {"RGB 12 bit full range", 10, 0x87C52202, false, "4:4:4 RGB", "SMPTE Full", "12 Bit",
         nullptr, "BT.709", "SDR", "A", "1080p25"},
        {"3G level A", 23, 0x89C98001, false, "4:2:2 YCbCr", "SMPTE Full", "10 Bit", "Progressive",
         "BT.709", "SDR", "A", "1080p50"},
        {"3G level B", 18, 0x8C098001, true, "4:2:2 YCbCr", "SMPTE Full", "10 Bit", "Progressive",
         "BT.709", "SDR", "B", "1080p50"},
        {"PQ and BT.2020 at HD", 10, 0x85E5A001, false, "4:2:2 YCbCr", "SMPTE Full", "10 Bit",
         "Progressive", "BT.2020", "PQ", "A", "1080p25"},
        {"12G, HLG, BT.2020, 12 bit", 210, 0xCED9A002, false, "4:2:2 YCbCr", "SMPTE Full", "12 Bit",
         "Progressive", "BT.2020", "HLG", "A", "UHDp50"},
        {"unspecified transfer", 10, 0x85F52001, false, "4:2:2 YCbCr", "SMPTE Full", "10 Bit",
         "Progressive", "BT.709", "Auto", "A", "1080p25"},
    };
    for (const Row& r : rows) {
        const QJsonObject s = TavoInputMonitor::getSdiState(f(r.format), r.vpid, r.levelB).asJsonObject();
        EXPECT_EQ(s.value("colorSpace").toString(), r.colorSpace) << r.name;
        EXPECT_EQ(s.value("rgbRange").toString(), r.rgbRange) << r.name;
        EXPECT_EQ(s.value("bitDepth").toString(), r.bitDepth) << r.name;
        if (r.scanMode) {
            EXPECT_EQ(s.value("scanMode").toString(), r.scanMode) << r.name;
        } else {
            EXPECT_FALSE(s.contains("scanMode")) << r.name;
        }
        EXPECT_EQ(s.value("colorimetry").toString(), r.colorimetry) << r.name;
        EXPECT_EQ(s.value("transfer").toString(), r.transfer) << r.name;
        EXPECT_EQ(s.value("sdiMode3g").toString(), r.mode3g) << r.name;
        EXPECT_EQ(s.value("format").toString(), r.videoFormat) << r.name;
    }
}

TEST(SdiDebounce, StableInputIsSentEveryNinthPollWithTheSameText)
{
    SdiInputDebounce d;
    d.restart();
    const std::vector<int> sent = feed(d, kHlgInterlaced, 40);
    // Nothing before the first adoption (the "Unknown" of the restart is no reading): the
    // tenth equal poll adopts and sends at once, then the beat every ninth poll.
    EXPECT_EQ(sent, (std::vector<int>{10, 19, 28, 37}));
    EXPECT_EQ(text(d.adopted()), text(lumodmonitors::sdiState(f(2), kHlgInterlaced.vpid, false)));
}

TEST(SdiDebounce, NewDescriptionAdoptedOnTheTenthEqualPoll)
{
    SdiInputDebounce d;
    d.restart();
    feed(d, kHlgInterlaced, 10);
    const QString first = text(d.adopted());
    EXPECT_EQ(feed(d, kSdrProgressive, 9, 11), (std::vector<int>{19}));
    EXPECT_EQ(text(d.adopted()), first);
    EXPECT_EQ(feed(d, kSdrProgressive, 1, 20), (std::vector<int>{20}));
    EXPECT_EQ(text(d.adopted()), text(lumodmonitors::sdiState(f(10), kSdrProgressive.vpid, false)));
}

TEST(SdiDebounce, ChangeOfNinePollsThatRevertsIsNeverAdopted)
{
    SdiInputDebounce d;
    d.restart();
    feed(d, kHlgInterlaced, 10);
    const QString adopted = text(d.adopted());
    feed(d, kSdrProgressive, 9);
    EXPECT_EQ(text(d.adopted()), adopted);
    for (int i = 0; i < 30; ++i) {
        d.poll(f(kHlgInterlaced.format), kHlgInterlaced.vpid, true, false);
        EXPECT_EQ(text(d.adopted()), adopted);
        EXPECT_EQ(d.stable(), 0u);
    }
}

TEST(SdiDebounce, VpidDropOuts)
{
    // The format detection still sees the input while its VPID cannot be read.
    const Reading dropped = {kHlgInterlaced.format, 0, false};
    SdiInputDebounce d;
    d.restart();
    feed(d, kHlgInterlaced, 10);
    const QString adopted = text(d.adopted());

    // Five polls: bridged by the last good reading.
    feed(d, dropped, 5);
    EXPECT_EQ(text(d.adopted()), adopted);
    EXPECT_EQ(d.stable(), 0u);
    feed(d, kHlgInterlaced, 1);

    // From the thirteenth failed poll on the zero-VPID description is read, and adopted
    // once it was read on ten polls in a row.
    feed(d, dropped, 12);
    EXPECT_EQ(text(d.adopted()), adopted);
    EXPECT_EQ(d.stable(), 0u);
    feed(d, dropped, 9);
    EXPECT_EQ(text(d.adopted()), adopted);
    feed(d, dropped, 1);
    EXPECT_EQ(text(d.adopted()), text(lumodmonitors::sdiState(f(2), 0, false)));
}

TEST(SdiDebounce, AfterARestartNothingButReadingsIsSent)
{
    // An input whose VPID cannot be read: no good reading since the restart to bridge with,
    // so its format is adopted at once; the restart's "Unknown" is never sent. The same after
    // a second restart with a good reading before it.
    const Reading noVpid = {kSdrProgressive.format, 0, false};
    SdiInputDebounce d;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        d.restart();
        EXPECT_EQ(feed(d, noVpid, 19), (std::vector<int>{10, 19}));
        EXPECT_EQ(text(d.adopted()), text(lumodmonitors::sdiState(f(10), 0, false)));
        feed(d, kHlgInterlaced, 10);
    }
}

TEST(SdiDebounce, ClosedCardReportsUnknown)
{
    SdiInputDebounce d;
    d.restart();
    feed(d, kSdrProgressive, 10);
    EXPECT_EQ(d.adopted().asJsonObject().value("format").toString(), "1080p25");
    int sent = 0;
    for (int i = 0; i < 18; ++i)
        sent += d.pollClosed() ? 1 : 0;
    EXPECT_EQ(d.adopted().asJsonObject().value("format").toString(), "Unknown");
    EXPECT_EQ(sent, 2);
}

TEST_F(MonitorBoard, InputMonitorAdoptsTheBoardsInputAndLogsLockChangesOnce)
{
    kvx3sim::InputSignal input{};
    input.present = 1;
    input.format = 10; // 1080p25, no VPID
    ASSERT_TRUE(_board->SetInput(0, input));
    TavoInputMonitor monitor({{"device", 0}});
    std::vector<OAISDI> sent;
    QObject::connect(&monitor, &TavoInputMonitor::sdiInputState,
                     [&](const OAISDI& s) { sent.push_back(s); });
    monitor.start();
    EXPECT_EQ(logged("input monitor started"), 1);
    // An input without a VPID: its reads fail, and with no good reading since the start to
    // bridge them the format read stands; adopted on the tenth poll, the first one sent.
    for (int i = 0; i < 9; ++i)
        monitor.update();
    EXPECT_EQ(monitor.adopted().asJsonObject().value("format").toString(), "Unknown");
    EXPECT_TRUE(sent.empty());
    monitor.update();
    ASSERT_EQ(sent.size(), 1u);
    const QJsonObject adopted = sent.back().asJsonObject();
    EXPECT_EQ(adopted.value("format").toString(), "1080p25");
    EXPECT_EQ(adopted.value("scanMode").toString(), "Progressive");
    EXPECT_EQ(logged("input format changed to 1080p25 0"), 1);

    // The reference: none, then present (locked to it), then free run.
    EXPECT_EQ(logged("lock state changed"), 0);
    kvx3sim::InputSignal reference{};
    reference.present = 1;
    ASSERT_TRUE(_board->SetInput(kvx3sim::kReferenceSignal, reference));
    for (int i = 0; i < 5; ++i)
        monitor.update();
    EXPECT_EQ(logged("lock state changed: sdi input locked"), 1);
    _board->Poke(0, (peek(0) & ~(7u << 10)) | (3u << 10));
    for (int i = 0; i < 5; ++i)
        monitor.update();
    EXPECT_EQ(logged("lock state changed: free run locked"), 1);
    EXPECT_EQ(logged("lock state changed"), 2);

    // Stopped: the card is closed and every poll reports "Unknown".
    monitor.stop();
    EXPECT_EQ(logged(") close"), 1);
    for (int i = 0; i < 3; ++i)
        monitor.update();
    EXPECT_EQ(monitor.adopted().asJsonObject().value("format").toString(), "Unknown");
    EXPECT_EQ(logged("input format changed to UNKNOWN"), 1);
}

TEST_F(MonitorBoard, InputMonitorReadsTheBoardsPayloadIdentifier)
{
    // 1080i59.94 labelled HLG and BT.2020: the VPID is read at once, so the tenth poll adopts.
    kvx3sim::InputSignal input{};
    input.present = 1;
    input.format = 2;
    input.vpidA = kHlgInterlaced.vpid;
    ASSERT_TRUE(_board->SetInput(0, input));
    TavoInputMonitor monitor({{"device", 0}});
    monitor.start();
    for (int i = 0; i < 9; ++i)
        monitor.update();
    EXPECT_EQ(monitor.adopted().asJsonObject().value("format").toString(), "Unknown");
    monitor.update();
    const QJsonObject adopted = monitor.adopted().asJsonObject();
    EXPECT_EQ(adopted.value("format").toString(), "1080i59.94");
    EXPECT_EQ(adopted.value("transfer").toString(), "HLG");
    EXPECT_EQ(adopted.value("colorimetry").toString(), "BT.2020");
    EXPECT_EQ(adopted.value("scanMode").toString(), "Interlaced");
    EXPECT_EQ(logged("input format changed to 1080i59.94 8516a001"), 1);
}

TEST_F(MonitorBoard, InputMonitorReportsEveryKindOfInputFormat)
{
    // Each format as its source sends it (payload identifier included), presented by number.
    struct Row {
        uint32_t format;
        const char* reported;
        const char* scanMode;
        const char* mode3g;
    } const rows[] = {
        {210, "UHDp50", "Progressive", "A"},   // 12G
        {211, "UHDp59.94", "Progressive", "A"},
        {212, "UHDp60", "Progressive", "A"},
        {205, "UHDp25", "Progressive", "A"},   // 6G
        {262, "4Kp50", "Progressive", "A"},    // 12G
        {260, "4Kp47.95", "Progressive", "A"},
        {256, "4Kp29.97", "Progressive", "A"}, // 6G
        {110, "2Kp60", "Progressive", "A"},    // 3G level A
        {26, "2Kp25", "Progressive", "A"},
        {119, "2Kp50", "Progressive", "B"},    // 3G level B: two streams of the picture
        {18, "1080p50", "Progressive", "B"},
        {23, "1080p50", "Progressive", "A"},
        {2, "1080i59.94", "Interlaced", "A"},
        // The API names no four-quadrant or 120 Hz format: one link of a quad link and the
        // 120 Hz quadrant links are reported as no known format.
        {85, "Unknown", "Progressive", "A"},
        {100, "Unknown", "Progressive", "A"},
        {109, "Unknown", "Progressive", "A"},
    };
    TavoInputMonitor monitor({{"device", 0}});
    monitor.start();
    for (const Row& r : rows) {
        kvx3sim::InputSignal input{};
        input.present = 1;
        input.format = r.format;
        ASSERT_TRUE(kvx3sim::SourceVPID(r.format, input.vpidA, input.vpidB)) << r.format;
        ASSERT_TRUE(_board->SetInput(0, input));
        // A new description is adopted on the tenth equal poll.
        for (int i = 0; i < 10; ++i)
            monitor.update();
        const QJsonObject adopted = monitor.adopted().asJsonObject();
        EXPECT_EQ(adopted.value("format").toString().toStdString(), r.reported) << r.format;
        EXPECT_EQ(adopted.value("scanMode").toString().toStdString(), r.scanMode) << r.format;
        EXPECT_EQ(adopted.value("sdiMode3g").toString().toStdString(), r.mode3g) << r.format;
        EXPECT_EQ(adopted.value("colorSpace").toString().toStdString(), "4:2:2 YCbCr") << r.format;
    }
    monitor.stop();
}
