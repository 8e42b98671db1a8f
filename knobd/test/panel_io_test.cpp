// Input event records, value files, platform paths and the REST field mapping.
#include "ConfigMap.h"
#include "InputEvents.h"
#include "KnobSettings.h"
#include "PanelFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

std::string record(uint16_t type, uint16_t code, int32_t value)
{
    // Type goes to byte 16, code to 18 and value to 20, in host byte order. This is the layout of
    // Linux's input_event where the time stamp takes 16 bytes.
    std::string r(InputEventReader::kRecordSize, '\x55'); // time bytes are not read
    memcpy(&r[16], &type, 2);
    memcpy(&r[18], &code, 2);
    memcpy(&r[20], &value, 4);
    return r;
}

TEST(InputEvents, DecodesWholeRecordsAndKeepsAPartialOneForLater)
{
    InputEventReader reader;
    const std::string two = record(1, 104, 1) + record(1, 108, -7);
    const std::string third = record(1, 103, 0);
    // The third record is cut after 10 bytes, inside its time stamp, so the reader has to hold
    // back a piece that contains neither type nor code yet.
    std::string data = two + third.substr(0, 10);
    auto events = reader.feed(data.data(), data.size());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, 104);
    EXPECT_EQ(events[0].value, 1);
    EXPECT_EQ(events[1].code, 108);
    EXPECT_EQ(events[1].value, -7);
    // The same reader gets the rest. Had it dropped the first 10 bytes, these would be too few for
    // a record and no event would come out.
    events = reader.feed(third.data() + 10, third.size() - 10);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 1);
    EXPECT_EQ(events[0].code, 103);
}

TEST(InputEvents, ReadsEverythingPendingOnAPipe)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Needed for the reads on an empty pipe: a blocking descriptor would stop the test there,
    // because the write end stays open and no end of file arrives.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    InputEventReader reader;
    EXPECT_TRUE(reader.readPending(fds[0]).empty());
    std::string many;
    for (int i = 0; i < 300; ++i) // more than one read's worth
        many += record(1, 104, i % 3);
    // With 24-byte records this is 7200 bytes, which fits the default 64 KiB of a Linux pipe, so
    // one write takes it all although nobody is reading yet.
    ASSERT_EQ(write(fds[1], many.data(), many.size()), static_cast<ssize_t>(many.size()));
    auto events = reader.readPending(fds[0]);
    ASSERT_EQ(events.size(), 300u);
    EXPECT_EQ(events[299].value, 299 % 3);
    EXPECT_TRUE(reader.readPending(fds[0]).empty());
    close(fds[0]);
    close(fds[1]);
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

TEST(PanelFile, EachWriteReplacesTheWholeValue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("brightness");
    {
        // The inner scope closes the file, which flushes Qt's buffer, before PanelFile opens the
        // same path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old content\n");
    }
    PanelFile file(path);
    ASSERT_TRUE(file.open(true));
    file.write(255);
    // Read through a second descriptor while file is still open, so the value must reach the file
    // without waiting for a close.
    EXPECT_EQ(contents(path), "255");
    file.write(0);
    // A shorter value after a longer one is the critical case: overwriting in place without
    // truncating would leave "055".
    EXPECT_EQ(contents(path), "0");
    file.write(170);
    EXPECT_EQ(contents(path), "170");

    PanelFile missing(dir.filePath("no/such/file"));
    EXPECT_FALSE(missing.open(false));
    missing.write(1); // silently nothing
}

TEST(KnobSettings, PlatformPathsAndTheSystemActionGuard)
{
    KnobSettings s;
    s.testMode = false;
    s.platformRoot = "/";
    EXPECT_EQ(s.path("/dev/input/event0"), "/dev/input/event0");
    EXPECT_TRUE(s.systemActionsAllowed());
    s.platformRoot = "/tmp/panel/";
    // The root's trailing slash and the path's leading slash join as one.
    EXPECT_EQ(s.path("/dev/input/event0"), "/tmp/panel/dev/input/event0");

    struct Case {
        const char *root;
        bool testMode;
        bool allowed;
    };
    // Actions are refused only when test mode meets the real root. "//" and the empty string count
    // as that root too, so a differently spelled root does not let a test run act on the machine.
    // Outside test mode "/" is allowed.
    const Case cases[] = {
        {"/", true, false}, {"//", true, false}, {"", true, false},
        {"/tmp/panel", true, true}, {"/", false, true},
    };
    for (const Case &c : cases) {
        s.platformRoot = c.root;
        s.testMode = c.testMode;
        EXPECT_EQ(s.systemActionsAllowed(), c.allowed) << c.root << " " << c.testMode;
    }
}

TEST(KnobSettings, FromEnvironment)
{
    setenv("ORVU_TEST_MODE", "1", 1);
    setenv("ORVU_REST_TIMEOUT_MS", "not a number", 1);
    setenv("ORVU_REST_PORT", "8080", 1);
    KnobSettings s = KnobSettings::fromEnvironment();
    EXPECT_TRUE(s.testMode);
    // Text that is not a number leaves the timeout at its default of 10000 instead of turning it
    // into 0.
    EXPECT_EQ(s.rest.timeoutMs, 10000);
    EXPECT_EQ(s.restOptions().port, "8080");
    // The environment belongs to the whole process, so the variables are removed again: the second
    // reading must see defaults, and later tests must not inherit test mode.
    unsetenv("ORVU_TEST_MODE");
    unsetenv("ORVU_REST_TIMEOUT_MS");
    unsetenv("ORVU_REST_PORT");
    s = KnobSettings::fromEnvironment();
    EXPECT_FALSE(s.testMode);
    EXPECT_EQ(s.platformRoot, "/");
    EXPECT_EQ(s.rest.keyFile, "/mnt/config/daemonKey");
}

struct ReadCase {
    ConfigMap::ParamId id;
    const char *body;
    int value;
};

TEST(ConfigMap, ReadsEachParameterFromItsResource)
{
    // The two bypass fields are told apart: the other one's presence still reads as 0.
    // DieTempAlarm is 1 for anything but the state "StatusStateGood", so an unknown or absent
    // state raises the alarm. Fractions are cut, not rounded: 127.9 gives 127 and 76.8 gives 76.
    // Text that is not JSON reads like an empty object.
    const ReadCase cases[] = {
        {ConfigMap::PipelineBypassButton, R"({"pipelineBypassButton":true})", 1},
        {ConfigMap::PipelineBypassButton, R"({"pipelineBypassUser":true})", 0},
        {ConfigMap::PipelineBypassUser, R"({"pipelineBypassUser":true})", 1},
        {ConfigMap::PipelineBypassUser, R"({"pipelineBypassButton":true})", 0},
        {ConfigMap::DieTempAlarm, R"({"deviceDieTemp":{"state":"StatusStateGood","valueInt":50}})", 0},
        {ConfigMap::DieTempAlarm, R"({"deviceDieTemp":{"state":"StatusStateMaybe"}})", 1},
        {ConfigMap::DieTempAlarm, R"({"deviceDieTemp":{"valueInt":50}})", 1},
        {ConfigMap::DieTempAlarm, R"({})", 1},
        {ConfigMap::Safeboot, R"({"safeboot":true})", 1},
        {ConfigMap::Safeboot, R"({})", 0},
        {ConfigMap::Identify, R"({"identify":true})", 1},
        {ConfigMap::FanSpeed, R"({"fanSpeed":127.9})", 127},
        {ConfigMap::DieTemp, R"({"deviceDieTemp":{"state":"StatusStateGood","valueInt":76.8}})", 76},
        {ConfigMap::DieTemp, R"({})", 0},
        {ConfigMap::DieTemp, R"(not json)", 0},
    };
    for (const ReadCase &c : cases) {
        // Starts at a value no case expects, so a result of 0 proves that readField wrote it.
        int value = -99;
        EXPECT_TRUE(ConfigMap::readField(c.id, QString::fromLatin1(c.body), value)) << c.body;
        EXPECT_EQ(value, c.value) << c.id << " " << c.body;
    }
    // These parameters have no read: the call returns false even for valid JSON, yet still sets
    // the value to 0.
    for (ConfigMap::ParamId id : {ConfigMap::FactoryReset, ConfigMap::ShutdownTime,
                                  ConfigMap::BoardRevision, ConfigMap::ResetTime}) {
        int value = -99;
        EXPECT_FALSE(ConfigMap::readField(id, "{}", value)) << id;
        EXPECT_EQ(value, 0);
    }
}

QJsonObject parse(const QString &json)
{
    // Comparing parsed objects ignores spacing and field order, while one field too many still
    // fails.
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

TEST(ConfigMap, WritesObjectsHoldingOnlyTheParameterField)
{
    struct WriteCase {
        QString body;
        const char *resource;
        QJsonObject expected;
    };
    // The board revision travels as text, 5 as "5" and -1 as "N/A", whereas the reset time keeps
    // -1 as a number.
    const WriteCase cases[] = {
        {ConfigMap::boolBody(ConfigMap::PipelineBypassButton, true), "/v2/routing", {{"pipelineBypassButton", true}}},
        {ConfigMap::boolBody(ConfigMap::PipelineBypassButton, false), "/v2/routing", {{"pipelineBypassButton", false}}},
        {ConfigMap::boolBody(ConfigMap::FactoryReset, true), "/v2/system/config", {{"factoryReset", true}}},
        {ConfigMap::intBody(ConfigMap::ShutdownTime, 2), "/v2/status", {{"shutdownTime", 2}}},
        {ConfigMap::intBody(ConfigMap::ResetTime, -1), "/v2/status", {{"resetTime", -1}}},
        {ConfigMap::intBody(ConfigMap::BoardRevision, 5), "/v2/status", {{"systemBoardRevision", "5"}}},
        {ConfigMap::intBody(ConfigMap::BoardRevision, -1), "/v2/status", {{"systemBoardRevision", "N/A"}}},
    };
    for (const WriteCase &c : cases)
        EXPECT_EQ(parse(c.body), c.expected) << c.body.toStdString();
    EXPECT_STREQ(ConfigMap::resource(ConfigMap::FactoryReset), "/v2/system/config");
    EXPECT_STREQ(ConfigMap::resource(ConfigMap::BoardRevision), "/v2/status");

    // Wrong type or a parameter that is only read: no body, so no request.
    EXPECT_TRUE(ConfigMap::intBody(ConfigMap::PipelineBypassButton, 1).isEmpty());
    EXPECT_TRUE(ConfigMap::boolBody(ConfigMap::ShutdownTime, true).isEmpty());
    EXPECT_TRUE(ConfigMap::intBody(ConfigMap::DieTemp, 1).isEmpty());
    EXPECT_TRUE(ConfigMap::boolBody(ConfigMap::Identify, true).isEmpty());
}

} // namespace
