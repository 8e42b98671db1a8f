/*
 * Assembles AMF documents and small LUTs as text, and gives each test a temporary folder to read
 * them from. A test joins the pieces from inputById, cdlLook and outputById into a pipeline body,
 * which amfDocument wraps in the surrounding elements. The fixture writes the result to disk
 * before handing its path to the reader, and turns exceptions into strings for tests that expect a
 * failure. runPython runs a separate interpreter for tests that need a second opinion on the
 * numbers.
 */
#include "amf_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace amftest {

const char* const kLogC4Idt = "urn:ampas:aces:transformId:v1.5:IDT.ARRI.ARRI-LogC4.a1.v1";
const char* const kLogC3Idt = "urn:ampas:aces:transformId:v1.5:IDT.ARRI.Alexa-v3-logC-EI800.a1.v2";
const char* const kRec709Odt = "urn:ampas:aces:transformId:v1.5:ODT.Academy.Rec709_100nits_dim.a1.0.3";
const char* const kRec709InvOdt = "urn:ampas:aces:transformId:v1.5:InvODT.Academy.Rec709_100nits_dim.a1.0.3";
const char* const kHlgRrtOdt = "urn:ampas:aces:transformId:v1.5:RRTODT.Academy.Rec2020_1000nits_15nits_HLG.a1.1.0";
const char* const kGamutCompressLmt = "urn:ampas:aces:transformId:v1.5:LMT.Academy.ReferenceGamutCompress.a1.v1.0";
const char* const kToAcescct = "urn:ampas:aces:transformId:v1.5:ACEScsc.Academy.ACES_to_ACEScct.a1.0.3";
const char* const kFromAcescct = "urn:ampas:aces:transformId:v1.5:ACEScsc.Academy.ACEScct_to_ACES.a1.0.3";

// Both arguments are inserted without escaping, so they must already be well-formed XML. The
// pipeline pieces end with their own newline, while the clip ID gets one here.
QByteArray amfDocument(const QByteArray& pipeline, const QByteArray& clipId)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<aces:acesMetadataFile xmlns:aces=\"urn:ampas:aces:amf:v2.0\" "
           "xmlns:cdl=\"urn:ASC:CDL:v1.01\" version=\"2.0\">\n"
           "  <aces:amfInfo>\n    <aces:description>test</aces:description>\n  </aces:amfInfo>\n"
           "  <aces:clipId>\n    " + clipId + "\n  </aces:clipId>\n"
           "  <aces:pipeline>\n" + pipeline + "  </aces:pipeline>\n"
           "</aces:acesMetadataFile>\n";
}

// The attributes follow the element name directly, so a non-empty value has to begin with a space,
// as in " applied=\"true\"".
QByteArray inputById(const char* id, const char* attributes)
{
    return QByteArray("    <aces:inputTransform") + attributes + ">\n      <aces:transformId>" + id
        + "</aces:transformId>\n    </aces:inputTransform>\n";
}

QByteArray outputById(const char* id, const char* attributes)
{
    return QByteArray("    <aces:outputTransform") + attributes + ">\n      <aces:transformId>" + id
        + "</aces:transformId>\n    </aces:outputTransform>\n";
}

// Slope, offset and power are each three numbers separated by spaces. A null saturation leaves the
// SatNode in place but empty.
QByteArray cdlLook(const char* slope, const char* offset, const char* power, const char* saturation,
                   const char* attributes, bool workingSpace)
{
    QByteArray ws;
    if (workingSpace)
        ws = QByteArray("      <aces:cdlWorkingSpace>\n        <aces:toCdlWorkingSpace>\n          <aces:transformId>")
            + kToAcescct + "</aces:transformId>\n        </aces:toCdlWorkingSpace>\n"
              "        <aces:fromCdlWorkingSpace>\n          <aces:transformId>" + kFromAcescct
            + "</aces:transformId>\n        </aces:fromCdlWorkingSpace>\n      </aces:cdlWorkingSpace>\n";
    QByteArray sat;
    if (saturation)
        sat = QByteArray("        <cdl:Saturation>") + saturation + "</cdl:Saturation>\n";
    return QByteArray("    <aces:lookTransform") + attributes + ">\n" + ws
        + "      <cdl:SOPNode>\n        <cdl:Slope>" + slope + "</cdl:Slope>\n        <cdl:Offset>" + offset
        + "</cdl:Offset>\n        <cdl:Power>" + power + "</cdl:Power>\n      </cdl:SOPNode>\n"
          "      <cdl:SatNode>\n" + sat + "      </cdl:SatNode>\n    </aces:lookTransform>\n";
}

// Five evenly spaced entries are enough, because a straight line is reproduced by linear
// interpolation: a gain of 0.5 gives 0, 0.125, 0.25, 0.375 and 0.5.
QByteArray gainCube(double gain)
{
    QByteArray text = "LUT_1D_SIZE 5\n";
    for (int i = 0; i < 5; ++i) {
        const QByteArray v = QByteArray::number(gain * i / 4.0, 'f', 6);
        text += v + " " + v + " " + v + "\n";
    }
    return text;
}

void AmfTest::SetUp()
{
    // A fatal failure here makes GoogleTest skip the test body, which could not write its files
    // anyway.
    ASSERT_TRUE(m_dir.isValid());
    m_info = std::make_shared<OCIO_NAMESPACE::AMFInfo>();
}

void AmfTest::write(const QString& name, const QByteArray& bytes)
{
    const QString file = path(name);
    // Creates the parent folders, so names such as "amf/luts/look.cube" work without preparation.
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is flushed and closed when out goes out of scope, before the caller starts to read
    // it.
    out.write(bytes);
}

OCIO_NAMESPACE::ConstConfigRcPtr AmfTest::read(const QString& name, const QByteArray& document)
{
    write(name, document);
    // A new info object for every read keeps values from an earlier document out of the next
    // result.
    m_info = std::make_shared<OCIO_NAMESPACE::AMFInfo>();
    return OCIO_NAMESPACE::CreateFromAMF(m_info, stdPath(name).c_str());
}

std::string AmfTest::failure(const QString& name, const QByteArray& document)
{
    try {
        read(name, document);
    } catch (const std::exception& error) {
        return error.what();
    }
    return std::string();
}

QByteArray runPython(const char* script, const QStringList& arguments)
{
    QProcess python;
    // With -c Python sets sys.argv[0] to "-c", so the first argument passed here is sys.argv[1] in
    // the script.
    python.start(QStringLiteral(DEBIAN_PYTHON), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + arguments);
    EXPECT_TRUE(python.waitForFinished(120000));
    const QByteArray err = python.readAllStandardError();
    EXPECT_EQ(python.exitCode(), 0) << err.toStdString();
    return python.readAllStandardOutput();
}

} // namespace amftest
