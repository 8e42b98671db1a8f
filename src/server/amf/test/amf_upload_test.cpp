// The AMF library's upload check: "info" and "binary", refusals, the table's value rule and the
// clean-up of the slot.
#include "amf_fixture.h"
#include "amfupload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

using namespace amftest;

namespace {

using AmfUploadTest = AmfTest;

// A file that can't be opened reads as empty, so a missing file shows up as wrong content in the
// caller's checks.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The rule spans 0 to 65535 and holds values outside 0..1 at the nearer end: 1.2 gives 65535 and
// -0.01 gives 0. Half of 65535 is 32767.5 and must come out as 32767, so the fraction is not
// rounded up. NaN has to become 0, because converting it to an integer directly is undefined in
// C++.
TEST(AmfTable, ValueRule)
{
    struct Case
    {
        double in;
        int out;
    };
    const Case cases[] = {{1.0, 65535}, {0.5, 32767}, {-0.01, 0}, {1.2, 65535}, {0.0, 0},
                          {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(amf::tableValue(c.in), c.out) << c.in;
}

// The slot starts with one file the AMF names, two it doesn't (a cube and a second AMF), a hidden
// file, "username" and a cube in a subfolder. After a successful check only stray.cube and
// other.amf may be gone. The upper-case extension of clip.AMF must be accepted too.
TEST_F(AmfUploadTest, CompletesTheSlotAndKeepsOnlyWhatTheAmfNeeds)
{
    write("slot/grade.cube", gainCube(0.5));
    write("slot/stray.cube", gainCube(1.0));
    write("slot/other.amf", "x");
    write("slot/.hidden", "h");
    write("slot/username", "Day");
    write("slot/sub/kept.cube", gainCube(1.0));
    const QByteArray input = "    <aces:inputTransform>\n      <aces:file>./grade.cube</aces:file>\n    </aces:inputTransform>\n";
    write("slot/clip.AMF", amfDocument(input + outputById(kRec709Odt)));

    QString reason;
    // Stops here on a refusal and prints its reason, since the checks below need the files a
    // successful run writes.
    ASSERT_TRUE(amf::checkUpload(path("slot/clip.AMF"), reason)) << reason.toStdString();
    // The size is compared exactly, so a table that is cut short or has an extra byte fails. The
    // values in it are not looked at here.
    EXPECT_EQ(QFileInfo(path("slot/binary")).size(), 215622);
    // The text ends in a newline, so the split leaves an empty last item: seven lines give eight
    // items.
    QStringList info = QString::fromUtf8(readAll(path("slot/info"))).split('\n');
    // Must stop the test on a wrong count, because info[1] and removeAt(1) below need the second
    // line to exist.
    ASSERT_EQ(info.size(), 8);
    // The role's name as the library holds it (2.1 keeps role names in lower case).
    EXPECT_EQ(info[1].compare(QLatin1String("Clip Identifier amf_clip_A001"), Qt::CaseInsensitive), 0);
    // The clip line was compared without regard to case above. Taking it out lets the remaining
    // seven items be compared exactly.
    info.removeAt(1);
    // The document has an input and an output transform but no look, hence the count of 0 in the
    // last line. The extra parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(info, (QStringList{"ACES Metadata File (AMF) Type", "Clip ColorSpace AMF Input Transform -- A001",
                                 "Input ColorSpace AMF Input Transform -- A001", "Display Rec.1886 Rec.709 - Display",
                                 "View ACES 1.0 - SDR Video", "# Look Transforms Applied 0", ""}));
    // Without QDir::Hidden the listing would leave out .hidden and couldn't show that it survives.
    // Folders are not listed, so the cube in "sub" has its own check below.
    QStringList left = QDir(path("slot")).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, (QStringList{".hidden", "binary", "clip.AMF", "grade.cube", "info", "username"}));
    EXPECT_TRUE(QFile::exists(path("slot/sub/kept.cube")));
}

// Each refusal must return false with the exact reason, leave no "binary" and leave the unrelated
// stray.cube alone: the clean-up seen in the test above belongs to success only.
TEST_F(AmfUploadTest, RefusalsWriteNoTable)
{
    const char* const kCanonLog2Idt = "urn:ampas:aces:transformId:v1.5:IDT.Canon.CLog2_CGamut_D55.a1.v1";
    const char* const kCanonLog3Idt = "urn:ampas:aces:transformId:v1.5:IDT.Canon.CLog3_CGamut_D55.a1.v1";
    const char* const kP3DciD60simOdt = "urn:ampas:aces:transformId:v1.5:ODT.Academy.P3DCI_D60sim_48nits.a1.0.3";
    const char* const kHlgOdt = "urn:ampas:aces:transformId:v1.5:ODT.Academy.Rec2020_1000nits_15nits_HLG.a1.1.0";
    struct Case
    {
        const char* name;
        QByteArray document;
        const char* reason;
    };
    const Case cases[] = {
        {"output applied", amfDocument(inputById(kLogC4Idt) + outputById(kRec709Odt, " applied=\"true\"")),
         "The AMF output transform is already applied: nothing to render"},
        // A clip in the display's colour space with no look, or only looks already applied.
        {"display-referred clip", amfDocument(inputById(kRec709InvOdt) + outputById(kRec709Odt)),
         "The AMF output transform is already applied: nothing to render"},
        {"display-referred clip, look applied",
         amfDocument(inputById(kRec709InvOdt) + cdlLook("1.25 1.0 0.75", "0 0 0", "1 1 1", "1", " applied=\"true\"")
                     + outputById(kRec709Odt)),
         "The AMF output transform is already applied: nothing to render"},
        {"no output", amfDocument(inputById(kLogC4Idt)),
         "OpenColorIO Error: Config failed validation. No displays are specified."},
        {"malformed", "<aces:acesMetadataFile>\n<aces:clipId>\n", "OpenColorIO Error: Error is: XML parsing error: "
                                                                  "no element found. At line (3)"},
        // IDs that only older references list: the studio configuration has none of them.
        {"Canon Log 2 IDT", amfDocument(inputById(kCanonLog2Idt) + outputById(kRec709Odt)), "OpenColorIO Error: Error is: Input transform not found.. At line (18)"},
        {"Canon Log 3 IDT", amfDocument(inputById(kCanonLog3Idt) + outputById(kRec709Odt)), "OpenColorIO Error: Error is: Input transform not found.. At line (18)"},
        {"DCI D60 simulation ODT", amfDocument(inputById(kLogC4Idt) + outputById(kP3DciD60simOdt)),
         "OpenColorIO Error: The output transform urn:ampas:aces:transformId:v1.5:ODT.Academy.P3DCI_D60sim_48nits.a1.0.3 "
         "is not supported: the ACES reference configuration has no such transform"},
        {"HLG ODT", amfDocument(inputById(kLogC4Idt) + outputById(kHlgOdt)),
         "OpenColorIO Error: The output transform urn:ampas:aces:transformId:v1.5:ODT.Academy.Rec2020_1000nits_15nits_HLG."
         "a1.1.0 is not supported: the ACES reference configuration has no such transform"},
        {"CDL without saturation",
         amfDocument(inputById(kLogC4Idt) + cdlLook("1.1 1 1", "0 0 0", "1 1 1", nullptr) + outputById(kRec709Odt)),
         "OpenColorIO Error: AMF Look 1 -- A001: the ASC CDL has no saturation (a cdl:SatNode holding "
         "cdl:Saturation)"},
        {"CDL saturation not a number",
         amfDocument(inputById(kLogC4Idt) + cdlLook("1.1 1 1", "0 0 0", "1 1 1", "high") + outputById(kRec709Odt)),
         "OpenColorIO Error: AMF Look 1 -- A001: the ASC CDL saturation 'high' is not a number"},
        // A CDL value that is not the numbers it takes: read partly, it grades with others.
        {"CDL saturation with a word",
         amfDocument(inputById(kLogC4Idt) + cdlLook("1.1 1 1", "0 0 0", "1 1 1", "0.9 abc") + outputById(kRec709Odt)),
         "OpenColorIO Error: AMF Look 1 -- A001: the ASC CDL saturation '0.9 abc' is not a number"},
        {"CDL slope with a word",
         amfDocument(inputById(kLogC4Idt) + cdlLook("1.1 abc 1", "0 0 0", "1 1 1", "1") + outputById(kRec709Odt)),
         "OpenColorIO Error: AMF Look 1 -- A001: the ASC CDL slope '1.1 abc 1' is not three numbers: 'abc' is not a "
         "number"},
        {"CDL slope of two numbers",
         amfDocument(inputById(kLogC4Idt) + cdlLook("1.1 1", "0 0 0", "1 1 1", "1") + outputById(kRec709Odt)),
         "OpenColorIO Error: AMF Look 1 -- A001: the ASC CDL slope '1.1 1' is not three numbers: it has 2 numbers"},
        {"CDL offset with a word",
         amfDocument(inputById(kLogC4Idt) + cdlLook("1.1 1 0.9", "0.05 abc 0", "1 1 1", "1") + outputById(kRec709Odt)),
         "OpenColorIO Error: AMF Look 1 -- A001: the ASC CDL offset '0.05 abc 0' is not three numbers: 'abc' is not "
         "a number"},
        {"CDL power with a word",
         amfDocument(inputById(kLogC4Idt) + cdlLook("1.1 1 1", "0 0 0", "1 1.2x 1", "1") + outputById(kRec709Odt)),
         "OpenColorIO Error: AMF Look 1 -- A001: the ASC CDL power '1 1.2x 1' is not three numbers: '1.2x' is not a "
         "number"},
        {"file outside", amfDocument("    <aces:inputTransform><aces:file>/etc/passwd</aces:file></aces:inputTransform>\n"),
         "OpenColorIO Error: File transform refers to path outside the AMF's folder: /etc/passwd"},
    };
    for (const Case& c : cases) {
        // Adds the case's name to any failure below, as all cases share the same lines.
        SCOPED_TRACE(c.name);
        // Empties the slot between cases, so that a file left by one can't decide the checks of
        // the next. The first write afterwards has to bring the folder back.
        QDir(path("slot")).removeRecursively();
        write("slot/clip.amf", c.document);
        write("slot/stray.cube", gainCube(1.0));
        QString reason;
        EXPECT_FALSE(amf::checkUpload(path("slot/clip.amf"), reason));
        // As a std::string the reason is compared by its text, not by address, and is printed
        // readably on failure.
        EXPECT_EQ(reason.toStdString(), c.reason);
        EXPECT_FALSE(QFile::exists(path("slot/binary")));
        EXPECT_TRUE(QFile::exists(path("slot/stray.cube")));
    }
}

// The returned list starts with the AMF itself, followed by one item per aces:file in document
// order. An empty string holds the place of a name that gives no path, so positions still match
// the document.
TEST_F(AmfUploadTest, NamedFilesFoundByFileNameInTheFolderTree)
{
    write("slot/looks/show.clf", "x");
    write("slot/deep/a.cube", "x");
    const QByteArray doc = "<aces:acesMetadataFile><aces:file>./looks/show.clf</aces:file>"
                           "<aces:file>a.cube</aces:file><aces:file>missing.cube</aces:file></aces:acesMetadataFile>";
    write("slot/clip.amf", doc);
    const QStringList files = amf::parseAMFFile(path("slot/clip.amf"));
    // a.cube is named without a folder, yet found in "deep". show.clf exists where the AMF says
    // and still gives an empty item, as does missing.cube, which exists nowhere.
    EXPECT_EQ(files, (QStringList{path("slot/clip.amf"), QString(), QFileInfo(path("slot/deep/a.cube")).absoluteFilePath(),
                                  QString()}));
    // The closing tag lacks its last ">", so the XML is broken. Only the AMF's own path may come
    // back, although the a.cube it names is in the tree.
    write("slot/bad.amf", "<aces:file>a.cube</aces:file");
    EXPECT_EQ(amf::parseAMFFile(path("slot/bad.amf")), QStringList{path("slot/bad.amf")});
}

} // namespace
