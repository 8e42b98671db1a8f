// ACES Metadata File uploads through both readers: the AMF and the LUT it names end in one slot
// of the AMF library, whose table matches OpenColorIO applying the AMF's pipeline.
#include "colour_files.h"
#include "library_fixture.h"
#include "referenceconfig.h"

#include <QDir>
#include <QFileInfo>

namespace {

// argv: reference config, LUT, table. Largest difference between the table and the pipeline
// the AMF below describes (input LUT, then the Rec.709 video output), in output units.
const char* const kCompare = R"PY(
import sys, struct
import PyOpenColorIO as ocio
cfg = ocio.Config.CreateFromFile(sys.argv[1])
table = struct.unpack('<%dH' % (33 ** 3 * 3), open(sys.argv[3], 'rb').read())
group = ocio.GroupTransform()
group.appendTransform(ocio.FileTransform(src=sys.argv[2], interpolation=ocio.INTERP_BEST))
group.appendTransform(ocio.DisplayViewTransform(src='ACES2065-1', display='Rec.1886 Rec.709 - Display',
                                                view='ACES 1.0 - SDR Video'))
cpu = cfg.getProcessor(group).getDefaultCPUProcessor()
worst = 0.0
for b in range(33):
    for g in range(33):
        for r in range(33):
            out = cpu.applyRGB([r / 32.0, g / 32.0, b / 32.0])
            i = (r + 33 * g + 1089 * b) * 3
            worst = max([worst] + [abs(table[i + c] / 65535.0 - min(max(out[c], 0.0), 1.0)) for c in range(3)])
print(worst)
)PY";

// Names its LUT by bare file name, so a reader can resolve it only if grade.cube came with the
// same request. The single-file test swaps the aces:file element by exact text, so the two
// spellings must stay in step.
const QByteArray kAmf =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<aces:acesMetadataFile xmlns:aces=\"urn:ampas:aces:amf:v2.0\" version=\"2.0\">\n"
    "  <aces:clipId>\n    <aces:clipName>Shot 7</aces:clipName>\n  </aces:clipId>\n"
    "  <aces:pipeline>\n"
    "    <aces:inputTransform>\n      <aces:file>grade.cube</aces:file>\n    </aces:inputTransform>\n"
    "    <aces:outputTransform>\n"
    "      <aces:transformId>urn:ampas:aces:transformId:v1.5:ODT.Academy.Rec709_100nits_dim.a1.0.3</aces:transformId>\n"
    "    </aces:outputTransform>\n"
    "  </aces:pipeline>\n"
    "</aces:acesMetadataFile>\n";

class AmfUploadTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        // The base class must run first: it makes the folders and the shared-memory key that
        // open() hands to the store.
        LibraryTest::SetUp();
        open();
        // A 9-point cube is coarser than the 33-point table, so the comparison also covers values
        // between the LUT's own grid points.
        writeFile("files/set/grade.cube", colourfiles::cube3d(9));
        writeFile("files/set/show.amf", kAmf);
        // Same bytes as show.amf, so only the "selection" field can decide which of the two names
        // ends in the slot.
        writeFile("files/set/old.amf", kAmf);
        writeFile("files/reference.ocio", amf::shippedConfigText());
    }

    // Compares the slot's stored table with the pipeline run on the slot's stored LUT. If the
    // script fails, python() returns nothing, the number does not parse and the result is 1.0, the
    // largest difference two values within 0..1 can have, so the caller's limit is missed.
    double tableError(const QString& slot)
    {
        const QByteArray out = python(QString::fromUtf8(kCompare),
                                      {path("files/reference.ocio"), path(slot + "/grade.cube"), path(slot + "/binary")});
        bool ok = false;
        const double worst = out.trimmed().toDouble(&ok);
        return ok ? worst : 1.0;
    }
};

TEST_F(AmfUploadTest, MultipleFileUploadEndsInTheAmfLibrary)
{
    const QString set = path("files/set/");
    // The unselected AMF is sent first, so taking the first AMF that arrives would give the wrong
    // name.
    const UploadResult result = upload({"-F", "kind=amf", "-F", "entry=3", "-F", "selection=show.amf",
                                        "-F", "file=@" + set + "old.amf", "-F", "file=@" + set + "show.amf",
                                        "-F", "file=@" + set + "grade.cube"},
                                       "multiple");
    ASSERT_EQ(result.status, 200) << result.answer.toStdString();
    QStringList files = QDir(path("lib/amf/03")).entryList(QDir::Files);
    files.sort();
    // The full list is compared: old.amf must not be stored, while the LUT is kept beside the AMF
    // that names it.
    EXPECT_EQ(files, (QStringList{"binary", "grade.cube", "info", "show.amf", "username"}));
    // Slots count from 1 but getLibraryEntry() counts from 0, so entry 3 is index 2.
    EXPECT_EQ(store().getLibraryEntry("amf", 2).getFileName(), "show.amf");
    EXPECT_TRUE(readFile("lib/amf/03/info").contains("Display Rec.1886 Rec.709 - Display\nView ACES 1.0 - SDR Video\n"));
    // 2e-3 of full scale is about 131 of the table's 65535 steps.
    EXPECT_LT(tableError(QStringLiteral("lib/amf/03")), 2e-3);
}

TEST_F(AmfUploadTest, SingleFileUploadNeedsTheFilesItNames)
{
    // Alone, the AMF cannot reach the LUT it names: refused, the slot stays empty.
    const UploadResult alone = upload({"-F", "kind=amf", "-F", "entry=5", "-F", "file=@" + path("files/set/show.amf")});
    EXPECT_EQ(alone.status, 400);
    EXPECT_TRUE(alone.answer.contains("File transform refers to path that does not exist: grade.cube"))
        << alone.answer.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("lib/amf/05/show.amf")));

    // A changed copy; kAmf itself stays as it is. With the input named by transform id instead of
    // by file, the AMF needs no companion and can go through the single-file reader.
    QByteArray byId = kAmf;
    byId.replace("<aces:file>grade.cube</aces:file>",
                 "<aces:transformId>urn:ampas:aces:transformId:v1.5:IDT.ARRI.ARRI-LogC4.a1.v1</aces:transformId>");
    writeFile("files/logc4.amf", byId);
    // Uses slot 5 again, so a refused upload must not block a later one to the same slot.
    const UploadResult stored = upload({"-F", "kind=amf", "-F", "entry=5", "-F", "file=@" + path("files/logc4.amf")});
    ASSERT_EQ(stored.status, 200) << stored.answer.toStdString();
    // 33 x 33 x 33 points x 3 channels x 2 bytes = 215622.
    EXPECT_EQ(QFileInfo(path("lib/amf/05/binary")).size(), 215622);
    EXPECT_TRUE(readFile("lib/amf/05/info").contains("Input ColorSpace ARRI LogC4\n"));
    EXPECT_EQ(store().getLibraryEntry("amf", 4).getFileName(), "logc4.amf");
}

} // namespace
