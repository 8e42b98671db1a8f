// The reference configuration: the version rule, the names the rest of the system relies on,
// the shipped text against its writer, the plain-transform camera curves against the values
// their makers publish, and the stand-ins for builtins OpenColorIO 2.1 lacks against what they
// stand for.
#include "amf_fixture.h"
#include "referenceconfig.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace amftest;
namespace OCIO = OCIO_NAMESPACE;

namespace {

// OpenColorIO packs its version as one byte each for major, minor and patch, so 0x02020100 is
// 2.2.1. The answer must turn from false to true between 2.2.1 and 2.3.0. 0x020a0000 is 2.10.0:
// compared as text, "2.10" would sort before "2.3" and give the wrong answer.
TEST(ReferenceConfig, VersionRuleComparesNumbers)
{
    struct Case
    {
        int hex;
        bool builtin;
    };
    const Case cases[] = {{0x02010200, false}, {0x02020100, false}, {0x02030000, true},
                          {0x02040100, true},  {0x020a0000, true},  {0x03000000, true}};
    // std::hex changes only this failure message, so the version prints in the form used in the
    // table.
    for (const Case& c : cases)
        EXPECT_EQ(amf::hasBuiltinStudioConfig(c.hex), c.builtin) << std::hex << c.hex;
}

// Renaming or dropping one of these names in the configuration has to fail here. A space is only
// looked up by name, while a display and view pair is built into a processor, which also exercises
// the transforms behind it.
TEST(ReferenceConfig, HoldsTheNamesTheSystemUses)
{
    OCIO::ConstConfigRcPtr config = amf::referenceConfig();
    // A null configuration would crash the lookups below, so the test ends here.
    ASSERT_TRUE(config);
    const char* const spaces[] = {
        "ACES2065-1", "ACEScg", "ACEScct", "CIE-XYZ-D65", "Raw",
        // camera sources of the ACES personality, and their linear twins
        "ARRI LogC3 (EI800)", "ARRI LogC4", "BMDFilm WideGamut Gen5", "CanonLog2 CinemaGamut D55",
        "CanonLog3 CinemaGamut D55", "V-Log V-Gamut", "Log3G10 REDWideGamutRGB", "S-Log3 S-Gamut3",
        "S-Log3 S-Gamut3.Cine", "S-Log3 Venice S-Gamut3", "S-Log3 Venice S-Gamut3.Cine", "Camera Rec.709",
        "Linear ARRI Wide Gamut 3", "Linear ARRI Wide Gamut 4", "Linear BMD WideGamut Gen5",
        "Linear CinemaGamut D55", "Linear V-Gamut", "Linear REDWideGamutRGB", "Linear S-Gamut3",
        "Linear S-Gamut3.Cine", "Linear Venice S-Gamut3", "Linear Venice S-Gamut3.Cine"};
    // getColorSpace gives a null pointer for an unknown name. EXPECT rather than ASSERT lets one
    // run report each missing name.
    for (const char* name : spaces)
        EXPECT_TRUE(config->getColorSpace(name)) << name;
    const char* const displayViews[][2] = {
        {"Rec.1886 Rec.709 - Display", "ACES 1.0 - SDR Video"},
        {"Rec.2100-HLG - Display", "ACES 1.1 - HDR Video (1000 nits & Rec.2020 lim)"},
        {"Rec.2100-PQ - Display", "ACES 1.1 - HDR Video (1000 nits & Rec.2020 lim)"},
        {"Rec.2100-PQ - Display", "ACES 1.1 - HDR Video (2000 nits & Rec.2020 lim)"},
        {"Rec.2100-PQ - Display", "ACES 1.1 - HDR Video (4000 nits & Rec.2020 lim)"},
        {"ST2084-P3-D65 - Display", "ACES 1.1 - HDR Video (1000 nits & P3 lim)"},
        {"ST2084-P3-D65 - Display", "ACES 1.1 - HDR Video (2000 nits & P3 lim)"},
        {"ST2084-P3-D65 - Display", "ACES 1.1 - HDR Video (4000 nits & P3 lim)"},
        {"ST2084-P3-D65 - Display", "ACES 1.1 - HDR Cinema (108 nits & P3 lim)"},
    };
    for (const auto& dv : displayViews) {
        // The pair is added to the trace because several rows share a display or a view, and
        // neither name alone would identify the row.
        SCOPED_TRACE(std::string(dv[0]) + "/" + dv[1]);
        OCIO::DisplayViewTransformRcPtr t = OCIO::DisplayViewTransform::Create();
        t->setSrc("ARRI LogC4");
        t->setDisplay(dv[0]);
        t->setView(dv[1]);
        // getProcessor throws when the display or view is unknown or a transform can't be built,
        // so getting through is the whole check. No pixel is converted and no value compared.
        EXPECT_NO_THROW(config->getProcessor(t));
    }
    // The ACES transform ID is carried in the colour space's description text. This pins that for
    // LogC4, so a rewrite of the descriptions can't silently drop the ID.
    EXPECT_NE(std::string(config->getColorSpace("ARRI LogC4")->getDescription()).find(kLogC4Idt), std::string::npos);
}

// Runs the Python writer into a temporary folder and compares its output with the text built into
// the library. A change to the writer therefore needs the shipped text renewed with it, and a hand
// edit of the shipped text alone fails.
TEST(ReferenceConfig, ShippedTextIsWhatTheWriterProducesAndPassesOciocheck)
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.ocio"));
    // execute returns the script's exit code, or a negative number if the interpreter can't start
    // or crashes, so comparing with 0 covers these cases as well.
    ASSERT_EQ(QProcess::execute(QStringLiteral(DEBIAN_PYTHON),
                                {QStringLiteral(AMF_REFERENCE_DIR "/write_reference_config.py"), fresh}), 0);
    QFile file(fresh);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Both sides are compared as raw bytes; the file is opened without text mode, so line endings
    // count as well.
    EXPECT_EQ(file.readAll(), QByteArray(amf::shippedConfigText()));

    QProcess check;
    check.start(QStringLiteral("ociocheck"), {QStringLiteral("--iconfig"), fresh});
    // Waits up to 60 seconds. The result is false on a timeout and also when ociocheck can't be
    // started, so the tool has to be on the search path.
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0);
    // The word in the report is required in addition to the exit code, so a change in the tool's
    // wording fails here too.
    EXPECT_TRUE(check.readAllStandardOutput().contains("passed"));
}

// Published values: ARRI LogC4 encodes 18 % grey as 0.278471 and code value 0 as linear
// -0.0180570; Blackmagic Film Gen 5 encodes 18 % grey as 0.38351; DaVinci Intermediate encodes
// 18 % grey as 0.336043.
const char* const kCameraCheck = R"PY(
import sys
import PyOpenColorIO as ocio
cfg = ocio.Config.CreateFromFile(sys.argv[1] + '/aces_reference_config.ocio')
def lin(src, dst, v):
    return cfg.getProcessor(src, dst).getDefaultCPUProcessor().applyRGB([v, v, v])[0]
errors = [abs(lin('ARRI LogC4', 'Linear ARRI Wide Gamut 4', 0.278471) - 0.18),
          abs(lin('ARRI LogC4', 'Linear ARRI Wide Gamut 4', 0.0) + 0.0180570),
          abs(lin('Linear ARRI Wide Gamut 4', 'ARRI LogC4', 0.18) - 0.278471),
          abs(lin('BMDFilm WideGamut Gen5', 'Linear BMD WideGamut Gen5', 0.38351) - 0.18),
          abs(lin('DaVinci Intermediate WideGamut', 'Linear DaVinci WideGamut', 0.336043) - 0.18)]
print(max(errors))
)PY";

// The script prints the largest of five absolute errors. LogC4 is checked in both directions, the
// other two curves only from code value to linear. At a grey of 0.18 the limit of 5e-4 allows a
// deviation of about 0.3 %.
TEST(ReferenceConfig, CameraCurvesBuiltFromPlainTransformsMatchPublishedValues)
{
    const QByteArray out = runPython(kCameraCheck, {QStringLiteral(AMF_REFERENCE_DIR)});
    EXPECT_LT(out.trimmed().toDouble(), 5e-4) << out.toStdString();
}

// The stand-ins for the builtins "CURVE - CANON_CLOG2_to_LINEAR", "CURVE - CANON_CLOG3_to_LINEAR"
// and "DISPLAY - CIE-XYZ-D65_to_DisplayP3", held against Canon's published curves (code values
// 0..1, scaled by 0.9 as the camera builtins are), the camera builtin they are cut from, and
// the sRGB encoding of P3-D65 computed from its primaries. Prints the largest error.
const char* const kStandInCheck = R"PY(
import sys
import numpy as np
import PyOpenColorIO as ocio
cfg = ocio.Config.CreateFromFile(sys.argv[1] + '/aces_reference_config.ocio')
def run(transform, points):
    cpu = cfg.getProcessor(transform).getDefaultCPUProcessor()
    return np.array([cpu.applyRGB([float(c) for c in p]) for p in points])
def clog2(x):
    return 0.9 * np.where(x < 0.092864125, -(10 ** ((0.092864125 - x) / 0.24136077) - 1) / 87.09937546,
                          (10 ** ((x - 0.092864125) / 0.24136077) - 1) / 87.09937546)
def clog3(x):
    return 0.9 * np.where(x < 0.097465473, -(10 ** ((0.12783901 - x) / 0.36726845) - 1) / 14.98325,
                          np.where(x <= 0.15277891, (x - 0.12512219) / 1.9754798,
                                   (10 ** ((x - 0.12240537) / 0.36726845) - 1) / 14.98325))
axis = np.linspace(0.0, 1.0, 21)
grid = np.array([[r, g, b] for r in axis for g in axis[::2] for b in axis[::4]])
errors = []
for name, camera, curve in (('C-Log2 - Curve', 'CANON_CLOG2-CGAMUT_to_ACES2065-1', clog2),
                            ('C-Log3 - Curve', 'CANON_CLOG3-CGAMUT_to_ACES2065-1', clog3)):
    stand_in = cfg.getNamedTransform(name).getTransform(ocio.TRANSFORM_DIR_FORWARD)
    out = run(stand_in, grid)
    expect = curve(grid)
    errors.append((np.abs(out - expect) / np.maximum(1.0, np.abs(expect))).max())
    camera_proc = cfg.getProcessor(ocio.BuiltinTransform(camera)).createGroupTransform()
    gamut = np.identity(3)
    for t in camera_proc:
        if isinstance(t, ocio.MatrixTransform):
            gamut = np.array(t.getMatrix()).reshape(4, 4)[:3, :3] @ gamut
    through_gamut = out @ gamut.T
    errors.append((np.abs(through_gamut - run(ocio.BuiltinTransform(camera), grid))
                   / np.maximum(1.0, np.abs(through_gamut))).max())
def to_xyz(primaries, white):
    xyz = lambda c: np.array([c[0] / c[1], 1.0, (1.0 - c[0] - c[1]) / c[1]])
    p = np.array([xyz(c) for c in primaries]).T
    return p * np.linalg.solve(p, xyz(white))
p3_to_xyz = to_xyz(((0.680, 0.320), (0.265, 0.690), (0.150, 0.060)), (0.3127, 0.3290))
encode = lambda v: np.where(v <= 0.0031308, 12.92 * v, 1.055 * np.abs(v) ** (1 / 2.4) - 0.055)
display = run(ocio.ColorSpaceTransform(src='CIE-XYZ-D65', dst='Display P3 - Display'), grid @ p3_to_xyz.T)
errors.append(np.abs(display - encode(grid)).max())
print(max(errors))
)PY";

// The Canon curves run over 21 x 11 x 6 = 1386 colours. Their errors are absolute up to an
// expected size of 1 and relative above it, so 4e-4 off at a value of 50 counts as 8e-6 and
// passes. Each curve is also multiplied by the matrices taken from the camera builtin and compared
// with that builtin. The Display P3 error is purely absolute.
TEST(ReferenceConfig, StandInsForMissingBuiltinsMatchWhatTheyStandFor)
{
    const QByteArray out = runPython(kStandInCheck, {QStringLiteral(AMF_REFERENCE_DIR)});
    bool ok = false;
    const double worst = out.trimmed().toDouble(&ok);
    ASSERT_TRUE(ok) << out.toStdString();
    EXPECT_LT(worst, 1e-5);
}

} // namespace
