// Tables built from AMF files compared with OpenColorIO (Debian's Python binding) applying the
// same pipeline, put together from the reference configuration's parts or, for the ACES 1.3
// transform IDs, from the built-in studio configuration's own transforms (its table) alone.
#include "amf_fixture.h"
#include "amfupload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace amftest;

namespace {

// argv: reference config, table, JSON list of steps, table of the built-in studio
// configuration. Prints the largest difference between the table and the pipeline at the
// lattice points, in output units. Steps "builtin", "studio" and "displayp3" stand apart from
// the shipped configuration: a builtin style of this OpenColorIO, the transform the studio
// configuration's table gives a colour space, and CIE XYZ to Display P3 from its primaries.
const char* const kCompare = R"PY(
import sys, json, struct
import numpy as np
import PyOpenColorIO as ocio
cfg = ocio.Config.CreateFromFile(sys.argv[1])
studio = json.load(open(sys.argv[4]))['sections']
def from_table(spec):
    kind = spec['kind']
    if kind == 'GroupTransform':
        t = ocio.GroupTransform([from_table(c) for c in spec['children']])
    elif kind == 'MatrixTransform':
        t = ocio.MatrixTransform(matrix=spec['matrix'])
    elif kind == 'BuiltinTransform':
        t = ocio.BuiltinTransform(spec['style'])
    elif kind == 'LogCameraTransform':
        t = ocio.LogCameraTransform(linSideBreak=[spec['lin_side_break']] * 3, base=spec.get('base', 2.0),
                                    logSideSlope=[spec.get('log_side_slope', 1.0)] * 3,
                                    logSideOffset=[spec.get('log_side_offset', 0.0)] * 3,
                                    linSideSlope=[spec.get('lin_side_slope', 1.0)] * 3,
                                    linSideOffset=[spec.get('lin_side_offset', 0.0)] * 3)
        if 'linear_slope' in spec:
            t.setLinearSlopeValue([spec['linear_slope']] * 3)
    if spec.get('direction') == 'inverse':
        t.setDirection(ocio.TRANSFORM_DIR_INVERSE)
    return t
def xyz_to_display_p3():
    xyz = lambda c: np.array([c[0] / c[1], 1.0, (1.0 - c[0] - c[1]) / c[1]])
    p = np.array([xyz(c) for c in ((0.680, 0.320), (0.265, 0.690), (0.150, 0.060))]).T
    m = np.linalg.inv(p * np.linalg.solve(p, xyz((0.3127, 0.3290))))
    flat = [0.0] * 16
    for r in range(3):
        flat[r * 4:r * 4 + 3] = [float(v) for v in m[r]]
    flat[15] = 1.0
    return ocio.GroupTransform([ocio.MatrixTransform(matrix=flat),
                                ocio.ExponentWithLinearTransform(gamma=[2.4, 2.4, 2.4, 1.0], offset=[0.055, 0.055, 0.055, 0.0],
                                                                 direction=ocio.TRANSFORM_DIR_INVERSE)])
table = struct.unpack('<%dH' % (33 ** 3 * 3), open(sys.argv[2], 'rb').read())
group = ocio.GroupTransform()
for step in json.loads(sys.argv[3]):
    kind = step[0]
    if kind == 'cs':
        group.appendTransform(ocio.ColorSpaceTransform(src=step[1], dst=step[2]))
    elif kind == 'file':
        group.appendTransform(ocio.FileTransform(src=step[1], interpolation=ocio.INTERP_BEST))
    elif kind == 'cdl':
        group.appendTransform(ocio.CDLTransform(slope=step[1], offset=step[2], power=step[3], sat=step[4]))
    elif kind == 'look':
        look = cfg.getLook(step[1])
        group.appendTransform(look.getTransform())
    elif kind == 'dv':
        group.appendTransform(ocio.DisplayViewTransform(src='ACES2065-1', display=step[1], view=step[2]))
    elif kind == 'idv':
        group.appendTransform(ocio.DisplayViewTransform(src='ACES2065-1', display=step[1], view=step[2],
                                                        direction=ocio.TRANSFORM_DIR_INVERSE))
    elif kind == 'builtin':
        group.appendTransform(ocio.BuiltinTransform(step[1]))
    elif kind == 'studio':
        entry = [e for e in studio['colorspaces'] if e['name'] == step[1]][0]
        group.appendTransform(from_table(entry['to_scene_reference']))
    elif kind == 'displayp3':
        group.appendTransform(xyz_to_display_p3())
    else:
        raise ValueError('unknown step %r' % (step,))
cpu = cfg.getProcessor(group).getDefaultCPUProcessor()
worst = 0.0
for b in range(33):
    for g in range(33):
        for r in range(33):
            out = cpu.applyRGB([r / 32.0, g / 32.0, b / 32.0])
            i = (r + 33 * g + 1089 * b) * 3
            for c in range(3):
                expect = min(max(out[c], 0.0), 1.0)
                worst = max(worst, abs(table[i + c] / 65535.0 - expect))
print(worst)
)PY";

// Runs a document through the upload check and measures the resulting table against OpenColorIO.
// Each test states its expectation as a list of steps, each an array of a kind followed by its
// parameters, which the Python script chains into one group transform in the order given.
class AmfPeerTest : public AmfTest
{
protected:
    // Returns the largest error over all 33 x 33 x 33 lattice points and three channels. The
    // script expects 107,811 little-endian 16-bit values with red varying fastest: the point r=1,
    // g=2, b=3 has index 1 + 66 + 3267 = 3334, so its red value is number 10,002 counting from
    // zero. The expected colours are clamped to 0..1 before comparing, because the table cannot
    // hold anything beyond that range.
    double compare(const QByteArray& document, const QJsonArray& steps)
    {
        // The slot folder is the AMF's folder, so a LUT named by the document has to be written
        // there too.
        write("slot/clip.amf", document);
        QString reason;
        // This must come before the script runs, since it is this call that has to leave the table
        // at slot/binary. A refusal is recorded with its reason, but the comparison is still
        // attempted.
        EXPECT_TRUE(amf::checkUpload(path("slot/clip.amf"), reason)) << reason.toStdString();
        // The order is fixed by the script's sys.argv: reference configuration, table, steps as
        // compact JSON, studio table.
        const QByteArray out = runPython(kCompare, {QStringLiteral(AMF_REFERENCE_DIR "/aces_reference_config.ocio"),
                                                    path("slot/binary"),
                                                    QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact)),
                                                    QStringLiteral(AMF_REFERENCE_DIR "/" AMF_STUDIO_TABLE)});
        bool ok = false;
        const double worst = out.trimmed().toDouble(&ok);
        EXPECT_TRUE(ok) << out.toStdString();
        // If the script printed no number, 1.0 is returned. Both sides of the comparison lie in
        // 0..1, so this is the largest possible error and fails any tolerance used here.
        return ok ? worst : 1.0;
    }
};

TEST_F(AmfPeerTest, CameraInputCdlInAcescctAndVideoOutput)
{
    // Every CDL parameter differs between channels and the saturation is not 1, so swapped
    // channels or a dropped parameter would show in the table.
    const QByteArray doc = amfDocument(inputById(kLogC4Idt) + cdlLook("1.1 1.0 0.9", "0.02 0 -0.01", "1.0 1.1 0.95", "0.85")
                                       + outputById(kRec709Odt));
    // The steps repeat the document's numbers and spell out what it implies: camera to ACES2065-1,
    // into ACEScct for the CDL, back again, then the display rendering, which takes ACES2065-1 as
    // its source.
    const QJsonArray steps{QJsonArray{"cs", "ARRI LogC4", "ACES2065-1"}, QJsonArray{"cs", "ACES2065-1", "ACEScct"},
                           QJsonArray{"cdl", QJsonArray{1.1, 1.0, 0.9}, QJsonArray{0.02, 0, -0.01},
                                      QJsonArray{1.0, 1.1, 0.95}, 0.85},
                           QJsonArray{"cs", "ACEScct", "ACES2065-1"},
                           QJsonArray{"dv", "Rec.1886 Rec.709 - Display", "ACES 1.0 - SDR Video"}};
    // The tolerance of 0.002 is about 131 steps of the 16-bit table, or half a step of an 8-bit
    // output. It leaves room for rounding and small numerical differences but not for a missing
    // transform.
    EXPECT_LT(compare(doc, steps), 2e-3);
}

TEST_F(AmfPeerTest, LookByIdAndHdrOutput)
{
    // Written out by hand because cdlLook only produces looks that carry CDL values.
    const QByteArray look = QByteArray("    <aces:lookTransform>\n      <aces:transformId>") + kGamutCompressLmt
        + "</aces:transformId>\n    </aces:lookTransform>\n";
    const QByteArray doc = amfDocument(inputById(kLogC3Idt) + look + outputById(kHlgRrtOdt));
    // The look's own transform follows directly on the step that ends in ACES2065-1, so there is
    // no trip through ACEScct as there is around a CDL.
    const QJsonArray steps{QJsonArray{"cs", "ARRI LogC3 (EI800)", "ACES2065-1"},
                           QJsonArray{"look", "ACES 1.3 Reference Gamut Compression"},
                           QJsonArray{"dv", "Rec.2100-HLG - Display", "ACES 1.1 - HDR Video (1000 nits & Rec.2020 lim)"}};
    EXPECT_LT(compare(doc, steps), 2e-3);
}

TEST_F(AmfPeerTest, InputLutAndAppliedLookLeftOut)
{
    // The LUT has to exist before compare() runs, because the document names it relative to its
    // own folder. Its gain of 0.5 maps an input of 1.0 to 0.5.
    write("slot/grade.cube", gainCube(0.5));
    const QByteArray input = "    <aces:inputTransform>\n      <aces:file>grade.cube</aces:file>\n    </aces:inputTransform>\n";
    // The look would double the ACEScct values if it ran. That is far beyond the tolerance, so the
    // test notices when the applied attribute is ignored.
    const QByteArray doc = amfDocument(input + cdlLook("2 2 2", "0 0 0", "1 1 1", "1", " applied=\"true\"")
                                       + outputById(kRec709Odt));
    // The LUT gets its full path here, as the script loads it through the reference configuration
    // and not from the AMF's folder. Its output goes straight into the display step, so it is
    // taken to be ACES2065-1.
    const QJsonArray steps{QJsonArray{"file", path("slot/grade.cube")},
                           QJsonArray{"dv", "Rec.1886 Rec.709 - Display", "ACES 1.0 - SDR Video"}};
    EXPECT_LT(compare(doc, steps), 2e-3);
}

// A clip in the display's own colour space (its input transform the inverse of the output
// transform) still gets the look that is not applied: the table runs inverse output
// transform, look and output transform.
TEST_F(AmfPeerTest, DisplayReferredClipGetsItsLook)
{
    // Red is raised and blue lowered by a quarter in slope. Without the look the inverse and
    // forward output transforms would largely cancel, leaving a table close to identity.
    const QByteArray doc = amfDocument(inputById(kRec709InvOdt) + cdlLook("1.25 1.0 0.75", "0 0 0", "1 1 1", "1")
                                       + outputById(kRec709Odt));
    // The "idv" step is the same display and view as the last one, run backwards from display
    // values to ACES2065-1.
    const QJsonArray steps{QJsonArray{"idv", "Rec.1886 Rec.709 - Display", "ACES 1.0 - SDR Video"},
                           QJsonArray{"cs", "ACES2065-1", "ACEScct"},
                           QJsonArray{"cdl", QJsonArray{1.25, 1.0, 0.75}, QJsonArray{0, 0, 0}, QJsonArray{1, 1, 1}, 1},
                           QJsonArray{"cs", "ACEScct", "ACES2065-1"},
                           QJsonArray{"dv", "Rec.1886 Rec.709 - Display", "ACES 1.0 - SDR Video"}};
    EXPECT_LT(compare(doc, steps), 2e-3);
}

// White space between elements means nothing: the look's SOP and saturation nodes, its
// working-space transforms and the device transforms are found in any layout, for a camera
// clip (input and output by ID) and a display-referred one (inverse output device transform
// in, output device transform out).
TEST_F(AmfPeerTest, CdlLookRendersInEveryLayout)
{
    // Rewrites every match in the whole document. The replacement refers to captured groups as \1
    // to \3, which QString::replace fills in.
    const auto relaid = [](const QByteArray& document, const char* pattern, const char* replacement) {
        return QString::fromUtf8(document)
            .replace(QRegularExpression(QLatin1String(pattern)), QLatin1String(replacement))
            .toUtf8();
    };
    struct Layout
    {
        const char* name;
        // Null leaves the document as it was assembled.
        const char* pattern; // what it rewrites
        const char* replacement;
    };
    // The second layout drops white space between any two tags. The third does so only between a
    // start tag and a following start tag, so SOPNode and Slope share a line while Offset still
    // begins a new one. The fourth puts line breaks and indentation around each text value, IDs
    // included, so the reader must cope with padding inside an element. The lookaheads leave the
    // next tag unconsumed, which lets one match begin where the previous one ended.
    const Layout layouts[] = {
        {"indented", nullptr, nullptr},
        {"one line", "(>)\\s+(?=<)", "\\1"},
        {"each node with its first child on one line", "(<[^/?!][^>]*[^/]>)\\s+(?=<[^/])", "\\1"},
        {"each value on lines of its own", "(<[^/?!][^>]*[^/]>)([^<\\s][^<]*)(</)", "\\1\n          \\2\n        \\3"},
    };
    const QByteArray look = cdlLook("1.2 1.0 0.8", "0.01 0 -0.02", "1.0 1.1 0.9", "0.8");
    // Shared by both clips, since they differ only in how they reach ACES2065-1 and in how the
    // output is written.
    const QJsonArray grade{QJsonArray{"cs", "ACES2065-1", "ACEScct"},
                           QJsonArray{"cdl", QJsonArray{1.2, 1.0, 0.8}, QJsonArray{0.01, 0, -0.02},
                                      QJsonArray{1.0, 1.1, 0.9}, 0.8},
                           QJsonArray{"cs", "ACEScct", "ACES2065-1"}};
    // The ID is that of the forward output transform; the element around it is what says it runs
    // in reverse. The expected step is therefore "idv", although no inverse ID appears.
    const QByteArray deviceIn = QByteArray("    <aces:inputTransform>\n      <aces:inverseOutputDeviceTransform>\n"
                                           "        <aces:transformId>") + kRec709Odt
        + "</aces:transformId>\n      </aces:inverseOutputDeviceTransform>\n    </aces:inputTransform>\n";
    const QByteArray deviceOut = QByteArray("    <aces:outputTransform>\n      <aces:outputDeviceTransform>\n"
                                            "        <aces:transformId>") + kRec709Odt
        + "</aces:transformId>\n      </aces:outputDeviceTransform>\n    </aces:outputTransform>\n";
    // Display and view are kept together so that the inverse input and the forward output name the
    // same pair.
    const QJsonArray video{"Rec.1886 Rec.709 - Display", "ACES 1.0 - SDR Video"};
    struct Clip
    {
        const char* name;
        QByteArray document;
        QJsonArray input; // the step of its input transform
    };
    const Clip clips[] = {
        {"camera", amfDocument(inputById(kLogC4Idt) + look + outputById(kRec709Odt)),
         QJsonArray{"cs", "ARRI LogC4", "ACES2065-1"}},
        {"display-referred", amfDocument(deviceIn + look + deviceOut), QJsonArray{"idv", video[0], video[1]}},
    };
    for (const Clip& clip : clips) {
        QJsonArray steps;
        steps.append(clip.input);
        // The steps are appended one at a time, because appending grade itself would nest it as a
        // single element the script could not interpret.
        for (const QJsonValue& step : grade)
            steps.append(step);
        steps.append(QJsonArray{"dv", video[0], video[1]});
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(std::string(clip.name) + ", " + layout.name);
            const QByteArray document = layout.pattern ? relaid(clip.document, layout.pattern, layout.replacement)
                                                       : clip.document;
            // Guards the layouts themselves, as a pattern that matched nothing would silently test
            // the indented form again. The one-line form keeps a single newline, the one after the
            // root's end tag, because no tag follows it.
            ASSERT_EQ(document.count('\n') <= 1, QByteArray(layout.name) == "one line");
            // Two clips in four layouts make eight tables, and for each clip all four are held to
            // the same steps.
            EXPECT_LT(compare(document, steps), 2e-3);
        }
    }
}

// ACES 1.3 colour space conversion IDs of camera spaces and output transforms that only the
// built-in studio configuration lists, each chained from that configuration's transforms.
TEST_F(AmfPeerTest, AcesOnePointThreeIdsRenderAsTheStudioConfigurationDoes)
{
    // The common start of all the IDs in this test; the tables below hold only the part that
    // differs.
    const QString id = QStringLiteral("urn:ampas:aces:transformId:v1.5:");
    const QString sdrVideo = QStringLiteral("ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - SDR-VIDEO_1.0");
    const QString cinema709 = QStringLiteral("ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - SDR-CINEMA-REC709lim_1.1");
    struct Output
    {
        const char* id;
        QJsonArray steps;
    };
    // An output is written as two stages: a rendering from ACES2065-1 to CIE XYZ, then the
    // encoding for one display.
    const Output rec709{"ODT.Academy.Rec709_100nits_dim.a1.0.3",
                        {QJsonArray{"builtin", sdrVideo},
                         QJsonArray{"builtin", "DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709"}}};
    // Uses the same rendering as the Rec.709 output and differs only in the last stage, which the
    // script computes from the primaries and white point and a 2.4 power curve with a linear part.
    const Output displayP3{"ODT.Academy.DisplayP3_dim.a1.0.0",
                           {QJsonArray{"builtin", sdrVideo}, QJsonArray{"displayp3"}}};
    // Here both stages differ: a cinema rendering limited to Rec.709, then a 2.6 gamma encoding
    // for P3.
    const Output p3d65Rec709{"ODT.Academy.P3D65_Rec709limited_48nits.a1.1.0",
                             {QJsonArray{"builtin", cinema709},
                              QJsonArray{"builtin", "DISPLAY - CIE-XYZ-D65_to_G2.6-P3-D65"}}};
    struct Case
    {
        const char* input;
        // Has to end in ACES2065-1, as that is what the first stage of each output takes in.
        QJsonArray inputStep;
        Output output;
    };
    // Each of the three outputs is paired with two inputs. Four inputs have a builtin style to
    // compare with; LogC4 and DaVinci Intermediate are instead rebuilt from the studio
    // configuration's table.
    const Case cases[] = {
        {"ACEScsc.Academy.LogC_EI800_AWG_to_ACES.a1.1.0", {"builtin", "ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1"}, rec709},
        {"ACEScsc.Academy.LogC4_to_ACES.a1.1.0", {"studio", "ARRI LogC4"}, displayP3},
        {"ACEScsc.Academy.SLog3_SGamut3_to_ACES.a1.1.0", {"builtin", "SONY_SLOG3-SGAMUT3_to_ACES2065-1"}, p3d65Rec709},
        {"ACEScsc.Academy.Log3G10_RWG_to_ACES.a1.1.0", {"builtin", "RED_LOG3G10-RWG_to_ACES2065-1"}, rec709},
        {"ACEScsc.Academy.CLog2_CGamut_to_ACES.a1.1.0", {"builtin", "CANON_CLOG2-CGAMUT_to_ACES2065-1"}, displayP3},
        {"ACEScsc.Academy.DaVinci_Intermediate_WideGamut_to_ACES.a1.v1", {"studio", "DaVinci Intermediate WideGamut"},
         p3d65Rec709},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // The temporary UTF-8 strings live until the end of this statement, and the pieces built
        // from them hold their own copies of the text.
        const QByteArray doc = amfDocument(inputById((id + c.input).toUtf8().constData())
                                           + outputById((id + c.output.id).toUtf8().constData()));
        // Flattens input and output into one list, giving three steps for every case.
        QJsonArray steps;
        steps.append(c.inputStep);
        for (const QJsonValue& step : c.output.steps)
            steps.append(step);
        EXPECT_LT(compare(doc, steps), 2e-3);
    }
}

} // namespace
