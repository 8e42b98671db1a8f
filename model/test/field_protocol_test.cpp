// The field protocol of the model classes: reading, flags, clamping, writing
// only what is set, nested members, lists and enumerations.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include "OAIAncCaptureFilter.h"
#include "OAIColorfrontConfig.h"
#include "OAIFrame.h"
#include "OAIFrameStore.h"
#include "OAIOutputConfig.h"
#include "OAIOverlay.h"
#include "OAIPatternColor.h"
#include "OAIPipelineStages.h"
#include "OAIProcAmp.h"
#include "OAIRouting.h"
#include "OAISDI.h"
#include "OAIStage.h"
#include "OAIStatus.h"
#include "OAISystemConfig.h"
#include "OAISystemDiscover.h"
#include "OAISystemStatus.h"
#include "OAIVeliaConfig.h"
#include "OAIWiFiDeviceStatus.h"

using namespace OpenAPI;

namespace {

QJsonObject obj(const char *json)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << json;
    return doc.object();
}

QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

// One row per field kind: the body read into a fresh model, the expected value,
// is-set and is-valid, and the object that asJsonObject writes back.
struct Case {
    const char *body;
    bool set;
    bool valid;
    const char *written;
};

// Reads each body into a fresh model and checks the field's two flags and
// the object written back.
template <typename Model, size_t N>
void checkCases(const Case (&cases)[N], bool (Model::*isSet)() const, bool (Model::*isValid)() const)
{
    for (const Case &c : cases) {
        Model m;
        m.fromJsonObject(obj(c.body));
        EXPECT_EQ((m.*isSet)(), c.set) << c.body;
        EXPECT_EQ((m.*isValid)(), c.valid) << c.body;
        EXPECT_EQ(compact(m.asJsonObject()), QByteArray(c.written)) << c.body;
    }
}

TEST(FieldProtocol, ScalarKindsTable)
{

    // int, unbounded (negative kept), with the strict integer rule.
    const Case ints[] = {
        {R"({"libraryEntry": -5})", true, true, R"({"libraryEntry":-5})"},
        {R"({"libraryEntry": 3})", true, true, R"({"libraryEntry":3})"},
        {R"({"libraryEntry": "3"})", false, false, "{}"},
        {R"({"libraryEntry": 2.5})", false, false, "{}"},
        {R"({"libraryEntry": true})", false, false, "{}"},
        {R"({"libraryEntry": null})", false, false, "{}"},
        {"{}", false, false, "{}"},
    };
    checkCases(ints, &OAIFrameStore::is_library_entry_Set, &OAIFrameStore::is_library_entry_Valid);

    // double with bounds (clamped, NaN never arrives from JSON).
    const Case doubles[] = {
        {R"({"hue": 200})", true, true, R"({"hue":180})"},
        {R"({"hue": -500})", true, true, R"({"hue":-179})"},
        {R"({"hue": -180})", true, true, R"({"hue":-179})"},
        {R"({"hue": 180})", true, true, R"({"hue":180})"},
        {R"({"hue": 12.5})", true, true, R"({"hue":12.5})"},
        {R"({"hue": "1.0"})", false, false, "{}"},
        {R"({"hue": true})", false, false, "{}"},
    };
    checkCases(doubles, &OAIProcAmp::is_hue_Set, &OAIProcAmp::is_hue_Valid);

    // bool: only JSON booleans.
    const Case bools[] = {
        {R"({"pipelineBypassUser": false})", true, true, R"({"pipelineBypassUser":false})"},
        {R"({"pipelineBypassUser": 1})", false, false, "{}"},
        {R"({"pipelineBypassUser": "true"})", false, false, "{}"},
    };
    checkCases(bools, &OAIRouting::is_pipeline_bypass_user_Set, &OAIRouting::is_pipeline_bypass_user_Valid);

    // text: strings, and numbers and booleans as their text.
    const Case texts[] = {
        {R"({"boardNumber": 3})", true, true, R"({"boardNumber":"3"})"},
        {R"({"boardNumber": true})", true, true, R"({"boardNumber":"true"})"},
        {R"({"boardNumber": ""})", true, true, R"({"boardNumber":""})"},
        {R"({"boardNumber": [1]})", false, false, "{}"},
        {R"({"boardNumber": null})", false, false, "{}"},
    };
    checkCases(texts, &OAISystemDiscover::is_board_number_Set, &OAISystemDiscover::is_board_number_Valid);

    // bytes: Base64, empty decoding is invalid.
    const Case bytes[] = {
        {R"({"image": "AAEC"})", true, true, R"({"image":"AAEC"})"},
        {R"({"image": ""})", false, false, "{}"},
        {R"({"image": 5})", false, false, "{}"},
    };
    checkCases(bytes, &OAIFrame::is_image_Set, &OAIFrame::is_image_Valid);

    // date-time: ISO 8601 text; an invalid one is unset.
    const Case times[] = {
        {R"({"transformModeTimestamp": "2024-06-01T12:00:05Z"})", true, true,
         R"({"transformModeTimestamp":"2024-06-01T12:00:05Z"})"},
        {R"({"transformModeTimestamp": "soon"})", false, false, "{}"},
        {R"({"transformModeTimestamp": 17})", false, false, "{}"},
    };
    checkCases(times, &OAISystemStatus::is_transform_mode_timestamp_Set, &OAISystemStatus::is_transform_mode_timestamp_Valid);
}

TEST(FieldProtocol, FlagsAndValuesAcrossReads)
{
    OAIProcAmp m;
    EXPECT_FALSE(m.isSet());
    EXPECT_EQ(m.asJson(), QStringLiteral("{\n}\n"));

    m.fromJsonObject(obj(R"({"black": 1, "gain": 0.5})"));
    EXPECT_TRUE(m.isSet());
    // A second body without "black": the flag goes, the value stays.
    m.fromJsonObject(obj(R"({"gain": 0.25})"));
    EXPECT_FALSE(m.is_black_Set());
    EXPECT_FALSE(m.is_black_Valid());
    EXPECT_EQ(m.getBlack(), 1.0);
    EXPECT_EQ(compact(m.asJsonObject()), QByteArray(R"({"gain":0.25})"));

    // Malformed text reads as an empty object.
    m.fromJson(QStringLiteral("not json"));
    EXPECT_FALSE(m.isSet());
    EXPECT_EQ(m.getGain(), 0.25);

    // Setters clamp and set only the is-set flag.
    OAIProcAmp s;
    s.setBlack(25);
    EXPECT_EQ(s.getBlack(), 20.0);
    EXPECT_TRUE(s.is_black_Set());
    EXPECT_FALSE(s.is_black_Valid());
    s.setSat(std::nan(""));
    EXPECT_TRUE(std::isnan(s.getSat()));
    EXPECT_EQ(s.blackMin(), -20.0);
    EXPECT_EQ(s.hueMin(), -179.0);

    // applyMinMaxConstraints reports whether anything changed.
    OAIVeliaConfig v;
    v.fromJsonObject(obj(R"({"hdrPeak": 50, "preAmount": 1.5, "sdrRef": 120, "hdrRef": 109})"));
    EXPECT_EQ(v.getHdrPeak(), 100);
    EXPECT_EQ(v.getPreAmount(), 1.0);
    EXPECT_EQ(v.getSdrRef(), 109.0);
    EXPECT_EQ(v.getHdrRef(), 109.0);
    EXPECT_FALSE(v.applyMinMaxConstraints());
    v.setHdrPeak(5000);
    EXPECT_EQ(v.getHdrPeak(), 4000);
    EXPECT_EQ(v.hdrPeakMax(), 4000);

    OAISystemConfig sc;
    sc.fromJsonObject(obj(R"({"fanSpeed": 127.5, "startupPreset": 11})"));
    EXPECT_EQ(sc.getFanSpeed(), 127.5);
    EXPECT_EQ(sc.getStartupPreset(), 10);
    OAISystemConfig fresh;
    fresh.setFanSpeed(0);
    EXPECT_EQ(compact(fresh.asJsonObject()), QByteArray(R"({"fanSpeed":0})"));
}

TEST(FieldProtocol, IntegerBoundsAndTextCut)
{
    OAIPatternColor c;
    c.fromJsonObject(obj(R"({"depth": 4, "red": 70000, "green": -1, "blue": 512})"));
    EXPECT_EQ(c.getDepth(), 8);
    EXPECT_EQ(c.getRed(), 65535);
    EXPECT_EQ(c.getGreen(), 0);
    EXPECT_EQ(c.getBlue(), 512);
    EXPECT_EQ(c.depthMax(), 16);

    const QString longText(150, QLatin1Char('a'));
    OAIOverlay o;
    QJsonObject body;
    body.insert(QStringLiteral("userTextLine1"), longText);
    body.insert(QStringLiteral("userTextLine2"), QStringLiteral("short"));
    o.fromJsonObject(body);
    EXPECT_EQ(o.getUserTextLine1().size(), 110);
    EXPECT_EQ(o.getUserTextLine2(), QStringLiteral("short"));
    EXPECT_EQ(o.userTextLine1Max(), 110);
    EXPECT_EQ(o.userTextLine1Min(), 0);

    // The cut counts UTF-16 code units: a character outside the BMP is two.
    OAIOverlay cut;
    cut.setUserTextLine2(QString(109, QLatin1Char('b')) + QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(cut.getUserTextLine2().size(), 110);
}

TEST(FieldProtocol, NestedObjectMembers)
{
    OAIStage stage;
    stage.fromJsonObject(obj(R"({"colorCorrector": {"gainRed": 2}, "procAmp": {}})"));
    EXPECT_EQ(stage.getColorCorrector().getGainRed(), 1.5);
    EXPECT_TRUE(stage.getColorCorrector().is_gain_red_Set());
    EXPECT_FALSE(stage.getColorCorrector().is_gain_green_Set());
    // An empty nested object: the parent's flag holds, yet nothing is written.
    EXPECT_TRUE(stage.is_proc_amp_Set());
    EXPECT_EQ(compact(stage.asJsonObject()), QByteArray(R"({"colorCorrector":{"gainRed":1.5}})"));

    // A non-object leaves the nested model and its flags untouched.
    stage.fromJsonObject(obj(R"({"colorCorrector": 3})"));
    EXPECT_FALSE(stage.is_color_corrector_Set());
    EXPECT_FALSE(stage.is_color_corrector_Valid());
    EXPECT_TRUE(stage.getColorCorrector().is_gain_red_Set());
    EXPECT_TRUE(stage.isSet());
    EXPECT_EQ(compact(stage.asJsonObject()), QByteArray(R"({"colorCorrector":{"gainRed":1.5}})"));

    // Setting an empty nested model sets the flag but writes nothing.
    OAIPipelineStages ps;
    ps.setLut1d1(OAIStage());
    EXPECT_TRUE(ps.is_lut1d_1_Set());
    EXPECT_FALSE(ps.isSet());
    EXPECT_EQ(compact(ps.asJsonObject()), QByteArray("{}"));

    // Copies carry every nested value and flag.
    OAIStage src(QStringLiteral(R"({"enabled": true, "libraryEntry": 4, "procAmp": {"hue": 10}})"));
    OAIStage copy;
    copy = src;
    EXPECT_EQ(copy.asJson(), src.asJson());
    EXPECT_TRUE(copy.getProcAmp().is_hue_Set());

    // Partial write of a nested set: read, change the copy, write it back.
    OAIColorfrontConfig cf;
    cf.fromJsonObject(obj(R"({"tvMode": {"brightness": 2}})"));
    EXPECT_EQ(compact(cf.asJsonObject()), QByteArray(R"({"tvMode":{"brightness":1}})"));
    OAIColorfrontTvMode tv = cf.getTvMode();
    tv.setTint(20);
    EXPECT_EQ(cf.getTvMode().is_tint_Set(), false);
    cf.setTvMode(tv);
    EXPECT_EQ(cf.getTvMode().getTint(), 16.0);

    // The device status writes its nested reading only when something in it is set.
    OAIStatus st;
    st.fromJsonObject(obj(R"({"deviceDieTemp": {"valueInt": 45, "state": "statusstategood"}})"));
    EXPECT_EQ(compact(st.asJsonObject()),
              QByteArray(R"({"deviceDieTemp":{"state":"StatusStateGood","valueInt":45}})"));
    st.fromJsonObject(obj(R"({"deviceDieTemp": {"state": "StatusStateBad"}})"));
    EXPECT_EQ(st.getDeviceDieTemp().getValueInt(), 45.0);
    EXPECT_FALSE(st.getDeviceDieTemp().is_value_int_Set());
    EXPECT_EQ(compact(st.asJsonObject()), QByteArray(R"({"deviceDieTemp":{"state":"StatusStateBad"}})"));
}

TEST(FieldProtocol, EnumerationMembers)
{
    OAIRouting r;
    r.fromJsonObject(obj(R"({"mode": "output", "previewTap": "input", "pipelineBypassUser": true})"));
    EXPECT_EQ(r.getMode().getValue(), OAIMode::OUTPUT);
    EXPECT_EQ(r.getPreviewTap().getValue(), 1);
    EXPECT_FALSE(r.is_pipeline_bypass_button_Set());
    EXPECT_EQ(compact(r.asJsonObject()),
              QByteArray(R"({"mode":"Output","pipelineBypassUser":true,"previewTap":"INPUT"})"));

    // A string outside the list: a fresh member stays empty and the field unset ...
    OAISDI sdi;
    sdi.fromJsonObject(obj(R"({"format": "1080p51", "bitDepth": 10})"));
    EXPECT_FALSE(sdi.is_format_Set());
    EXPECT_FALSE(sdi.is_bit_depth_Valid());
    EXPECT_FALSE(sdi.isSet());
    // ... while a member that held a value keeps it and stays valid.
    sdi.fromJsonObject(obj(R"({"format": "1080P50"})"));
    EXPECT_EQ(sdi.getFormat().getValue(), 19);
    sdi.fromJsonObject(obj(R"({"format": "Bypass"})"));
    EXPECT_TRUE(sdi.is_format_Set());
    EXPECT_EQ(sdi.getFormat().asJson(), QStringLiteral("1080p50"));
    // Null still clears the field's is-set flag.
    sdi.fromJsonObject(obj(R"({"format": null})"));
    EXPECT_FALSE(sdi.is_format_Set());
    EXPECT_TRUE(sdi.is_format_Valid());

    // A member set through setValue(0) counts as set and is written as "".
    OAIVideoFormat none;
    none.setValue(OAIVideoFormat::INVALID_VALUE_OPENAPI_GENERATED);
    OAIOutputConfig out;
    out.setHdmiFormat(none);
    EXPECT_TRUE(out.isSet());
    EXPECT_EQ(compact(out.asJsonObject()), QByteArray(R"({"hdmiFormat":""})"));

    OAIOutputConfig two;
    two.fromJsonObject(obj(R"({"sdiFormat": "UHDp25", "hdmiFormat": "1080p25"})"));
    EXPECT_EQ(two.getSdiFormat().getValue(), 37);
    EXPECT_EQ(two.getHdmiFormat().getValue(), 16);
    EXPECT_FALSE(two.is_format_Set());
}

TEST(FieldProtocol, ListMembers)
{
    OAIAncCaptureFilter f;
    f.fromJsonObject(obj(R"({"enable": true, "dids": [68, 32]})"));
    f.fromJsonObject(obj(R"({"dids": [68.5, "x"]})"));
    EXPECT_EQ(f.getDids(), (QList<double>{68, 32, 68.5, 0}));
    EXPECT_FALSE(f.is_dids_Set());
    EXPECT_EQ(compact(f.asJsonObject()), QByteArray(R"({"dids":[68,32,68.5,0]})"));

    OAIAncCaptureFilter empty;
    empty.fromJsonObject(obj(R"({"dids": []})"));
    EXPECT_TRUE(empty.is_dids_Set());
    EXPECT_FALSE(empty.isSet());
    empty.fromJsonObject(obj(R"({"dids": 68})"));
    EXPECT_FALSE(empty.is_dids_Valid());

    OAISystemStatus s;
    s.setUpdateMsg({QStringLiteral("c")});
    s.fromJsonObject(obj(R"({"updateMsg": ["a", "b"]})"));
    EXPECT_EQ(s.getUpdateMsg(), (QList<QString>{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));

    OAIWiFiDeviceStatus w;
    w.setNetworks({});
    EXPECT_TRUE(w.is_networks_Set());
    EXPECT_FALSE(w.isSet());
    w.fromJsonObject(obj(R"({"dhcpState": "bound", "networks": ["home", null]})"));
    EXPECT_EQ(compact(w.asJsonObject()), QByteArray(R"({"dhcpState":"Bound","networks":["home",""]})"));
    EXPECT_FALSE(w.is_networks_Valid());
}

TEST(FieldProtocol, AsJsonIsStableIndentedText)
{
    OAIOutputConfig a(QStringLiteral(R"({"sdiFormat": "uhdp25", "colorSpace": "4:4:4 rgb"})"));
    OAIOutputConfig b;
    b.fromJson(QStringLiteral(R"({"colorSpace": "4:4:4 RGB", "sdiFormat": "UHDp25"})"));
    EXPECT_EQ(a.asJson(), b.asJson());
    EXPECT_EQ(a.asJson(),
              QStringLiteral("{\n    \"colorSpace\": \"4:4:4 RGB\",\n    \"sdiFormat\": \"UHDp25\"\n}\n"));
}
