// The status monitor: the system monitor's code to degrees, the report's bounds and texts, the
// mean of the readings taken on the simulated board, and the HDMI output report.
#include "monitorfixture.h"

#include "TavoStatusMonitor.h"
#include "dietemperature.h"

#include "kvx3sim/hdmi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

using OpenAPI::OAIOutputConfig;
using OpenAPI::OAIStatus;

namespace {

// The monitor's signals, as they come.
struct Reports {
    // The connections have no receiver object, so the lambdas run directly inside the emit and the
    // lists are up to date as soon as update() returns. They capture this, so a Reports must stay
    // where it was built, neither copied nor moved, while its monitor can still emit.
    explicit Reports(TavoStatusMonitor& monitor)
    {
        QObject::connect(&monitor, &TavoStatusMonitor::statusChanged,
                         [this](const OAIStatus& s) { status.push_back(s); });
        QObject::connect(&monitor, &TavoStatusMonitor::outputStatusChanged,
                         [this](const OAIOutputConfig& o) { output.push_back(o); });
    }
    std::vector<OAIStatus> status;
    std::vector<OAIOutputConfig> output;
};

// A report without the key gives an empty object, whose values then read as empty text or 0 and
// fail the comparisons instead of crashing.
QJsonObject dieTemp(const OAIStatus& status)
{
    return status.asJsonObject().value("deviceDieTemp").toObject();
}

// A card whose HDMI output status word and single getters answer what a test sets.
class HdmiCard : public CKVX3Card
{
public:
    // Fills in the record even when it returns false, so a monitor that ignored the result would
    // report the record's values and be caught by the "unreadable" row.
    bool GetHDMIOutStatus(KVX3HDMIOutputStatus& status) override
    {
        status = record;
        return recordReadable;
    }
    bool GetHDMIOutVideoStandard(KVX3Standard& v) override { v = standard; return true; }
    bool GetHDMIOutVideoFPS(KVX3FrameRate& v) override { v = rate; return true; }
    bool GetHDMIOutColorSpace(KVX3HDMIColorSpace& v) override { v = colorSpace; return true; }
    bool GetHDMIOutBitDepth(KVX3HDMIBitDepth& v) override { v = bitDepth; return true; }
    bool GetHDMIOutProtocol(KVX3HDMIProtocol& v) override { v = protocol; return true; }

    // The record is set by each row of the test, while the getters keep the defaults below, which
    // differ from it in every reported value.
    KVX3HDMIOutputStatus record;
    bool recordReadable = true;
    KVX3Standard standard = KVX3_STANDARD_1080p;
    KVX3FrameRate rate = KVX3_FRAMERATE_5000;
    KVX3HDMIColorSpace colorSpace = KVX3_HDMIColorSpaceRGB;
    KVX3HDMIBitDepth bitDepth = KVX3_HDMI8Bit;
    KVX3HDMIProtocol protocol = KVX3HDMIProtocol(0);
};

class HdmiMonitor : public TavoStatusMonitor
{
public:
    // The monitor takes ownership of the card, so it must come from new and the test must not
    // delete it.
    explicit HdmiMonitor(HdmiCard* card)
        : TavoStatusMonitor({{"device", 0}}, std::unique_ptr<CKVX3Card>(card))
    {
    }
};

} // namespace

TEST(DieTemperature, CodeToDegrees)
{
    // The rows lie on one straight line of about 0.495695 degrees per code, starting at -279.4266
    // for code 0. For code 650 that is 650 * 0.495695 - 279.4266, or about 42.775. Codes 0 and
    // 1023 are the two ends of the 10-bit range.
    struct Row {
        uint32_t code;
        double celsius;
    } const rows[] = {{0, -279.4265768}, {650, 42.775459}, {700, 67.560231}, {1023, 227.669858}};
    // Every bit outside the code is set to one, so a conversion that forgot to shift or mask
    // fails: code 650 gives 0xA280 after the shift and the word 0xFFFFA2BF.
    for (const Row& r : rows) {
        // Only bits 6-15 carry the code.
        const uint32_t word = (r.code << 6) | 0xFFFF003Fu;
        EXPECT_NEAR(lumodmonitors::dieTemperatureOfRegister(word), r.celsius, 1e-6) << r.code;
    }
}

// Three values come from one mean in different ways: the text is rounded, valueInt is cut towards
// zero, and the state compares the unrounded mean. So 95.99 reads "96 C" with 95 and is still
// Maybe, and -3.7 reads "-4 C" with -3. A mean equal to a bound already belongs to the next state,
// as the rows for 90.0 and 96.0 show.
TEST(DieTemperature, ReportBoundsAndTexts)
{
    struct Row {
        double mean;
        const char* value;
        double valueInt;
        const char* state;
    } const rows[] = {
        {47.6, "48 C", 47.0, "StatusStateGood"},    {89.6, "90 C", 89.0, "StatusStateGood"},
        {90.0, "90 C", 90.0, "StatusStateMaybe"},   {95.99, "96 C", 95.0, "StatusStateMaybe"},
        {96.0, "96 C", 96.0, "StatusStateBad"},     {-3.7, "-4 C", -3.0, "StatusStateGood"},
    };
    for (const Row& r : rows) {
        const OAIStatus status = TavoStatusMonitor::temperatureStatus(r.mean);
        // Only the die temperature is reported.
        EXPECT_EQ(status.asJsonObject().keys(), QStringList{"deviceDieTemp"});
        const QJsonObject info = dieTemp(status);
        EXPECT_EQ(info.value("value").toString(), r.value) << r.mean;
        EXPECT_EQ(info.value("valueInt").toDouble(), r.valueInt) << r.mean;
        EXPECT_EQ(info.value("state").toString(), r.state) << r.mean;
        EXPECT_EQ(info.value("upperBoundGood").toDouble(), 90.0);
        EXPECT_EQ(info.value("upperBoundMaybe").toDouble(), 96.0);
    }
}

// The mean is taken over the readings present, not over a fixed ten, until the window is full;
// this is why one reading of 40 gives 40 and not 4.
TEST(DieTemperature, MeanOfTheReadingsTaken)
{
    lumodmonitors::DieTemperatureMean mean;
    mean.add(40.0);
    EXPECT_DOUBLE_EQ(mean.mean(), 40.0);
    mean.add(50.0);
    EXPECT_DOUBLE_EQ(mean.mean(), 45.0);
    // Fills the window to ten readings, one of 40 and nine of 50: 490 / 10 = 49.
    for (int i = 0; i < 8; ++i)
        mean.add(50.0);
    EXPECT_DOUBLE_EQ(mean.mean(), 49.0);
    // The eleventh reading replaces the first.
    mean.add(50.0);
    EXPECT_DOUBLE_EQ(mean.mean(), 50.0);
    // The count stops at the window's size although eleven readings were added.
    EXPECT_EQ(mean.count(), 10);
}

TEST_F(MonitorBoard, StatusFirstTickReportsTheReadingAndAFailedReadChangesNothing)
{
    // The code sits in bits 6-15 of register 119, hence the shift. Code 650 is 42.775 degrees,
    // which gives the text "43 C" and the cut value 42.
    ASSERT_TRUE(_board->Poke(119, 650u << 6));
    TavoStatusMonitor monitor({{"device", 0}});
    Reports reports(monitor);
    monitor.start();
    EXPECT_EQ(logged("status monitor started"), 1);
    monitor.update();
    ASSERT_EQ(reports.status.size(), 1u);
    EXPECT_EQ(dieTemp(reports.status[0]).value("value").toString(), "43 C");
    EXPECT_EQ(dieTemp(reports.status[0]).value("valueInt").toDouble(), 42.0);

    // A failed read reports nothing and keeps the readings.
    ASSERT_TRUE(_board->FailRegister(119, 1, EIO));
    monitor.update();
    EXPECT_EQ(reports.status.size(), 1u);

    // The next good reading shows whether the failed tick left the mean alone: had it dropped the
    // first reading, the text would be "68 C", from 67.56 by itself.
    ASSERT_TRUE(_board->Poke(119, 700u << 6));
    monitor.update();
    ASSERT_EQ(reports.status.size(), 2u);
    // (42.775459 + 67.560231) / 2
    EXPECT_EQ(dieTemp(reports.status[1]).value("value").toString(), "55 C");
    EXPECT_EQ(dieTemp(reports.status[1]).value("valueInt").toDouble(), 55.0);

    // The HDMI output did not change between the ticks: reported once.
    EXPECT_EQ(reports.output.size(), 1u);
    // Stopping must close the card, and the close is logged once.
    monitor.stop();
    EXPECT_EQ(logged("status monitor stopped"), 1);
    EXPECT_EQ(logged(") close"), 1);
}

// The reading passes through a whole code, so it need not be exactly 97: codes 759 and 760 give
// about 96.81 and 97.30. Both round to "97 C" and both lie above the bound of 96, so the
// expectations hold for either.
TEST_F(MonitorBoard, StatusHotDieReadsBad)
{
    ASSERT_TRUE(_board->SetDieTemperature(97.0));
    TavoStatusMonitor monitor({{"device", 0}});
    Reports reports(monitor);
    monitor.start();
    monitor.update();
    ASSERT_EQ(reports.status.size(), 1u);
    EXPECT_EQ(dieTemp(reports.status[0]).value("state").toString(), "StatusStateBad");
    EXPECT_EQ(dieTemp(reports.status[0]).value("value").toString(), "97 C");
}

TEST_F(MonitorBoard, StatusWithoutACardStaysSilent)
{
    // The board's folder is removed before the monitor starts, so that its open fails.
    std::system(("rm -rf '" + _sim + "/board0'").c_str());
    TavoStatusMonitor monitor({{"device", 0}});
    Reports reports(monitor);
    monitor.start();
    EXPECT_EQ(logged("open failed"), 1);
    EXPECT_EQ(logged("status monitor started"), 0);
    // No timer runs, and a tick on a closed card reports nothing either.
    QElapsedTimer clock;
    clock.start();
    // Waits 200 ms longer than one tick period while events are handled, so a timer started by
    // mistake would have fired by now.
    while (clock.elapsed() < TavoStatusMonitor::kTickMs + 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    monitor.update();
    EXPECT_TRUE(reports.status.empty());
    EXPECT_TRUE(reports.output.empty());
}

// Here update() is not called by the test: ticks can arrive only while the event loop is run.
TEST_F(MonitorBoard, StatusTimerTicksEveryHalfSecond)
{
    ASSERT_TRUE(_board->SetDieTemperature(45.0));
    TavoStatusMonitor monitor({{"device", 0}});
    Reports reports(monitor);
    monitor.start();
    // No tick at once: the first comes a tick period after the start.
    QCoreApplication::processEvents();
    EXPECT_TRUE(reports.status.empty());
    QElapsedTimer clock;
    clock.start();
    // Stops at the second report; the limit of 5 s turns a timer that never fires into a failed
    // expectation instead of a hang.
    while (reports.status.size() < 2 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(reports.status.size(), 2u);
    monitor.stop();
}

// The record and the getters hold different values, so each reported text tells which of the two
// was read. The record counts only when it is both readable and enabled; otherwise the getters
// supply all four values.
TEST_F(MonitorBoard, StatusHdmiOutputFromTheStatusWordOrTheSingleGetters)
{
    struct Row {
        const char* name;
        bool readable;
        bool enabled;
        const char* format;
        const char* colorSpace;
        const char* bitDepth;
        const char* connection;
    } const rows[] = {
        // The record: 1080i at 25 frames, YCbCr 4:2:0, 12 bit, DVI.
        {"enabled status word", true, true, "1080i50", "4:2:0 YCbCr", "12 Bit", "DVI"},
        // The getters: 1080p 50, RGB, 8 bit, HDMI.
        {"disabled status word", true, false, "1080p50", "4:4:4 RGB", "8 Bit", "HDMI"},
        {"unreadable status word", false, true, "1080p50", "4:4:4 RGB", "8 Bit", "HDMI"},
    };
    for (const Row& r : rows) {
        auto* card = new HdmiCard;
        card->record.mEnabled = r.enabled;
        card->record.mVideoStandard = KVX3_STANDARD_1080;
        // An interlaced format is named by its fields, so 25 frames a second become "1080i50"; the
        // getters' progressive 50 frames stay "1080p50".
        card->record.mVideoRate = KVX3_FRAMERATE_2500;
        card->record.mColorSpace = KVX3_HDMIColorSpaceYCbCr;
        // This flag makes the expected text 4:2:0, as the color space value itself says only
        // YCbCr.
        card->record.mPixel420 = true;
        card->record.mVideoBitDepth = KVX3_HDMI12Bit;
        card->record.mProtocol = 1;
        card->recordReadable = r.readable;
        HdmiMonitor monitor(card);
        Reports reports(monitor);
        monitor.start();
        monitor.update();
        // The second tick finds the same output and must not report it again.
        monitor.update();
        ASSERT_EQ(reports.output.size(), 1u) << r.name;
        const QJsonObject o = reports.output[0].asJsonObject();
        EXPECT_EQ(o.keys().size(), 4) << r.name;
        EXPECT_EQ(o.value("format").toString(), r.format) << r.name;
        EXPECT_EQ(o.value("hdmiColorSpace").toString(), r.colorSpace) << r.name;
        EXPECT_EQ(o.value("hdmiBitDepth").toString(), r.bitDepth) << r.name;
        EXPECT_EQ(o.value("hdmiConnection").toString(), r.connection) << r.name;
    }
}

TEST_F(MonitorBoard, StatusHdmiOutputOfTheBoard)
{
    ASSERT_TRUE(_board->SetDieTemperature(45.0));
    // A second handle on the same board: the test programs the output through it while the monitor
    // reads through its own.
    CKVX3Card setter;
    ASSERT_TRUE(setter.Open(0));
    ASSERT_TRUE(setter.SetHDMIOutVideoStandard(KVX3_STANDARD_1080p));
    ASSERT_TRUE(setter.SetHDMIOutVideoFPS(KVX3_FRAMERATE_5000));
    ASSERT_TRUE(setter.SetHDMIOutColorSpace(KVX3_HDMIColorSpaceRGB));
    ASSERT_TRUE(setter.SetHDMIOutBitDepth(KVX3_HDMI12Bit));
    ASSERT_TRUE(setter.SetHDMIOutProtocol(KVX3HDMIProtocol(0)));
    // A display has to be present for the status word to read as enabled on the first tick.
    ASSERT_TRUE(kvx3sim::SetHDMISink(_sim, 0, true));

    TavoStatusMonitor monitor({{"device", 0}});
    Reports reports(monitor);
    monitor.start();
    monitor.update();
    ASSERT_EQ(reports.output.size(), 1u);
    const QJsonObject sent = reports.output[0].asJsonObject();
    EXPECT_EQ(sent.value("format").toString(), "1080p50");
    EXPECT_EQ(sent.value("hdmiColorSpace").toString(), "4:4:4 RGB");
    EXPECT_EQ(sent.value("hdmiBitDepth").toString(), "12 Bit");
    EXPECT_EQ(sent.value("hdmiConnection").toString(), "HDMI");

    // Without a display the status word reads "not enabled": the single getters read the same
    // programmed output, so nothing changed and nothing is reported.
    ASSERT_TRUE(kvx3sim::SetHDMISink(_sim, 0, false));
    monitor.update();
    EXPECT_EQ(reports.output.size(), 1u);
    // A real change made while the display is still absent, so it can be seen only through the
    // getters. The first of the two ticks reports it and the second adds nothing.
    ASSERT_TRUE(setter.SetHDMIOutBitDepth(KVX3_HDMI8Bit));
    monitor.update();
    monitor.update();
    ASSERT_EQ(reports.output.size(), 2u);
    EXPECT_EQ(reports.output[1].asJsonObject().value("hdmiBitDepth").toString(), "8 Bit");
    // The temperature is reported on each of the four ticks, changed or not, unlike the output,
    // which was sent twice.
    EXPECT_EQ(reports.status.size(), 4u);
}
