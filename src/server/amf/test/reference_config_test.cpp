// The reference configuration: the version rule, the names the rest of the system relies on,
// the shipped text against its writer, and the plain-transform camera curves against the
// values their makers publish.
#include "amf_fixture.h"
#include "referenceconfig.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace amftest;
namespace OCIO = OCIO_NAMESPACE;

namespace {

TEST(ReferenceConfig, VersionRuleComparesNumbers)
{
    struct Case
    {
        int hex;
        bool builtin;
    };
    const Case cases[] = {{0x02010200, false}, {0x02020100, false}, {0x02030000, true},
                          {0x02040100, true},  {0x020a0000, true},  {0x03000000, true}};
    for (const Case& c : cases)
        EXPECT_EQ(amf::hasBuiltinStudioConfig(c.hex), c.builtin) << std::hex << c.hex;
}

TEST(ReferenceConfig, HoldsTheNamesTheSystemUses)
{
    OCIO::ConstConfigRcPtr config = amf::referenceConfig();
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
        SCOPED_TRACE(std::string(dv[0]) + "/" + dv[1]);
        OCIO::DisplayViewTransformRcPtr t = OCIO::DisplayViewTransform::Create();
        t->setSrc("ARRI LogC4");
        t->setDisplay(dv[0]);
        t->setView(dv[1]);
        EXPECT_NO_THROW(config->getProcessor(t));
    }
    EXPECT_NE(std::string(config->getColorSpace("ARRI LogC4")->getDescription()).find(kLogC4Idt), std::string::npos);
}

TEST(ReferenceConfig, ShippedTextIsWhatTheWriterProducesAndPassesOciocheck)
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.ocio"));
    ASSERT_EQ(QProcess::execute(QStringLiteral(DEBIAN_PYTHON),
                                {QStringLiteral(AMF_REFERENCE_DIR "/write_reference_config.py"), fresh}), 0);
    QFile file(fresh);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(amf::shippedConfigText()));

    QProcess check;
    check.start(QStringLiteral("ociocheck"), {QStringLiteral("--iconfig"), fresh});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0);
    EXPECT_TRUE(check.readAllStandardOutput().contains("passed"));
}

// Published values: ARRI LogC4 encodes 18 % grey as 0.278471 and code value 0 as linear
// -0.0180570; Blackmagic Film Gen 5 encodes 18 % grey as 0.38351. ARRI's Wide Gamut 4 matrix
// equals the one derived from its primaries with CAT02.
const char* const kCameraCheck = R"PY(
import sys
import numpy as np
import PyOpenColorIO as ocio
sys.path.insert(0, sys.argv[1])
import write_reference_config as w
cfg = ocio.Config.CreateFromFile(sys.argv[1] + '/aces_reference_config.ocio')
def lin(src, dst, v):
    return cfg.getProcessor(src, dst).getDefaultCPUProcessor().applyRGB([v, v, v])[0]
errors = [abs(lin('ARRI LogC4', 'Linear ARRI Wide Gamut 4', 0.278471) - 0.18),
          abs(lin('ARRI LogC4', 'Linear ARRI Wide Gamut 4', 0.0) + 0.0180570),
          abs(lin('Linear ARRI Wide Gamut 4', 'ARRI LogC4', 0.18) - 0.278471),
          abs(lin('BMDFilm WideGamut Gen5', 'Linear BMD WideGamut Gen5', 0.38351) - 0.18),
          float(np.abs(np.array(w.AWG4_TO_AP0) - w.to_ap0(w.AWG4_PRIMARIES, w.D65)).max())]
print(max(errors))
)PY";

TEST(ReferenceConfig, CameraCurvesBuiltFromPlainTransformsMatchPublishedValues)
{
    const QByteArray out = runPython(kCameraCheck, {QStringLiteral(AMF_REFERENCE_DIR)});
    EXPECT_LT(out.trimmed().toDouble(), 5e-4) << out.toStdString();
}

} // namespace
