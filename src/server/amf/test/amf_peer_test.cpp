// Tables built from AMF files compared with OpenColorIO (Debian's Python binding) applying the
// same pipeline, put together independently from the reference configuration.
#include "amf_fixture.h"
#include "amfupload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace amftest;

namespace {

// argv: reference config, table, JSON list of steps. Prints the largest difference between the
// table and the pipeline at the lattice points, in output units.
const char* const kCompare = R"PY(
import sys, json, struct
import PyOpenColorIO as ocio
cfg = ocio.Config.CreateFromFile(sys.argv[1])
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

class AmfPeerTest : public AmfTest
{
protected:
    double compare(const QByteArray& document, const QJsonArray& steps)
    {
        write("slot/clip.amf", document);
        QString reason;
        EXPECT_TRUE(amf::checkUpload(path("slot/clip.amf"), reason)) << reason.toStdString();
        const QByteArray out = runPython(kCompare, {QStringLiteral(AMF_REFERENCE_DIR "/aces_reference_config.ocio"),
                                                    path("slot/binary"),
                                                    QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact))});
        bool ok = false;
        const double worst = out.trimmed().toDouble(&ok);
        EXPECT_TRUE(ok) << out.toStdString();
        return ok ? worst : 1.0;
    }
};

TEST_F(AmfPeerTest, CameraInputCdlInAcescctAndVideoOutput)
{
    const QByteArray doc = amfDocument(inputById(kLogC4Idt) + cdlLook("1.1 1.0 0.9", "0.02 0 -0.01", "1.0 1.1 0.95", "0.85")
                                       + outputById(kRec709Odt));
    const QJsonArray steps{QJsonArray{"cs", "ARRI LogC4", "ACES2065-1"}, QJsonArray{"cs", "ACES2065-1", "ACEScct"},
                           QJsonArray{"cdl", QJsonArray{1.1, 1.0, 0.9}, QJsonArray{0.02, 0, -0.01},
                                      QJsonArray{1.0, 1.1, 0.95}, 0.85},
                           QJsonArray{"cs", "ACEScct", "ACES2065-1"},
                           QJsonArray{"dv", "Rec.1886 Rec.709 - Display", "ACES 1.0 - SDR Video"}};
    EXPECT_LT(compare(doc, steps), 2e-3);
}

TEST_F(AmfPeerTest, LookByIdAndHdrOutput)
{
    const QByteArray look = QByteArray("    <aces:lookTransform>\n      <aces:transformId>") + kGamutCompressLmt
        + "</aces:transformId>\n    </aces:lookTransform>\n";
    const QByteArray doc = amfDocument(inputById(kLogC3Idt) + look + outputById(kHlgRrtOdt));
    const QJsonArray steps{QJsonArray{"cs", "ARRI LogC3 (EI800)", "ACES2065-1"},
                           QJsonArray{"look", "ACES 1.3 Reference Gamut Compression"},
                           QJsonArray{"dv", "Rec.2100-HLG - Display", "ACES 1.1 - HDR Video (1000 nits & Rec.2020 lim)"}};
    EXPECT_LT(compare(doc, steps), 2e-3);
}

TEST_F(AmfPeerTest, InputLutAndAppliedLookLeftOut)
{
    write("slot/grade.cube", gainCube(0.5));
    const QByteArray input = "    <aces:inputTransform>\n      <aces:file>grade.cube</aces:file>\n    </aces:inputTransform>\n";
    const QByteArray doc = amfDocument(input + cdlLook("2 2 2", "0 0 0", "1 1 1", "1", " applied=\"true\"")
                                       + outputById(kRec709Odt));
    const QJsonArray steps{QJsonArray{"file", path("slot/grade.cube")},
                           QJsonArray{"dv", "Rec.1886 Rec.709 - Display", "ACES 1.0 - SDR Video"}};
    EXPECT_LT(compare(doc, steps), 2e-3);
}

} // namespace
