// The configuration half of the AMF reader: each branch of the pipeline and the names it puts
// into the configuration and the result record.
#include "amf_fixture.h"

#include <stdexcept>

using namespace amftest;
namespace OCIO = OCIO_NAMESPACE;

namespace {

using AmfConfigTest = AmfTest;

// Counts in both the shared views and those the display defines itself, because a view registered
// once in each list would look single in either of them.
int viewCount(const OCIO::ConstConfigRcPtr& config, const char* display, const char* view)
{
    int n = 0;
    for (OCIO::ViewType type : {OCIO::VIEW_SHARED, OCIO::VIEW_DISPLAY_DEFINED})
        for (int i = 0; i < config->getNumViews(type, display); ++i)
            n += std::string(config->getView(type, display, i)) == view;
    return n;
}

// Nothing is marked applied here, so the clip is still in the input transform's colour space and
// both names in the record agree. The linear space is not named by the document; it has to come
// along with the log one.
TEST_F(AmfConfigTest, InputTransformByIdWithItsLinearTwin)
{
    auto config = read("a.amf", amfDocument(inputById(kLogC4Idt) + outputById(kRec709Odt)));
    EXPECT_EQ(info().inputColorSpaceName, "ARRI LogC4");
    EXPECT_EQ(info().clipColorSpaceName, "ARRI LogC4");
    EXPECT_TRUE(config->getColorSpace("Linear ARRI Wide Gamut 4"));
    EXPECT_EQ(info().displayName, "Rec.1886 Rec.709 - Display");
    EXPECT_EQ(info().viewName, "ACES 1.0 - SDR Video");
    // The role's name as the configuration holds it (2.1 keeps role names in lower case).
    EXPECT_EQ(QString::fromStdString(info().clipIdentifier).compare("amf_clip_A001", Qt::CaseInsensitive), 0);
    // The role must lead to the input colour space under the spelling the record reports and under
    // the mixed-case one, as role lookup ignores case.
    EXPECT_STREQ(config->getColorSpace(info().clipIdentifier.c_str())->getName(), "ARRI LogC4");
    EXPECT_STREQ(config->getColorSpace("amf_clip_A001")->getName(), "ARRI LogC4");
    EXPECT_EQ(info().numLooksApplied, 0);
    // Without looks the variable still needs a default that resolves, and the name of the ACES
    // colour space stands in for "no look". With looks to apply it holds a named transform
    // instead, as LooksAppliedAndUnapplied checks.
    EXPECT_STREQ(config->getEnvironmentVarDefault("SHOT_LOOKS"), "ACES2065-1");
}

TEST_F(AmfConfigTest, ClipColourSpaceFollowsWhatIsApplied)
{
    struct Case
    {
        const char* name;
        QByteArray pipeline;
        const char* clip;
        const char* input;
    };
    // An applied input means that the pixels are already ACES2065-1, and the input name follows.
    // An applied output moves only the clip to the display's space, while the input name stays
    // that of the transform. The upper-case "TRUE" checks that the attribute value is read without
    // regard to case.
    const Case cases[] = {
        {"no input", outputById(kRec709Odt), "ACES2065-1", "ACES2065-1"},
        {"input applied", inputById(kLogC3Idt, " applied=\"true\"") + outputById(kRec709Odt), "ACES2065-1",
         "ACES2065-1"},
        {"output applied", inputById(kLogC3Idt) + outputById(kRec709Odt, " applied=\"TRUE\""),
         "Rec.1886 Rec.709 - Display", "ARRI LogC3 (EI800)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        read("c.amf", amfDocument(c.pipeline));
        EXPECT_EQ(info().clipColorSpaceName, c.clip);
        EXPECT_EQ(info().inputColorSpaceName, c.input);
    }
}

// The same ID stands twice in one output element, so a reader that adds a view for each ID would
// make viewCount return 2.
TEST_F(AmfConfigTest, OutputTransformGivenTwiceKeepsOneView)
{
    const QByteArray output = "    <aces:outputTransform>\n      <aces:outputDeviceTransform>\n"
                              "        <aces:transformId>" + QByteArray(kRec709Odt) + "</aces:transformId>\n"
                              "        <aces:transformId>" + QByteArray(kRec709Odt) + "</aces:transformId>\n"
                              "      </aces:outputDeviceTransform>\n    </aces:outputTransform>\n";
    auto config = read("o.amf", amfDocument(inputById(kLogC4Idt) + output));
    EXPECT_EQ(viewCount(config, "Rec.1886 Rec.709 - Display", "ACES 1.0 - SDR Video"), 1);
    // This token tells OpenColorIO to use the display colour space that has the display's own
    // name, which a shared view needs to serve several displays.
    EXPECT_STREQ(config->getDisplayViewColorSpaceName("Rec.1886 Rec.709 - Display", "ACES 1.0 - SDR Video"),
                 "<USE_DISPLAY_NAME>");

    // A second output ID shows that display and view follow the document and are not fixed names.
    read("h.amf", amfDocument(inputById(kLogC4Idt) + outputById(kHlgRrtOdt)));
    EXPECT_EQ(info().displayName, "Rec.2100-HLG - Display");
    EXPECT_EQ(info().viewName, "ACES 1.1 - HDR Video (1000 nits & Rec.2020 lim)");
}

// An inverse output transform as input gets a colour space of its own, named after the clip and
// filed under the family "AMF/" plus the clip name. Input and output use different displays here,
// so the last check would fail if the input's Rec.709 display were taken for the output.
TEST_F(AmfConfigTest, InverseOutputTransformAsInput)
{
    const QByteArray input = "    <aces:inputTransform>\n      <aces:inverseOutputDeviceTransform>\n"
                             "        <aces:transformId>" + QByteArray(kRec709InvOdt) + "</aces:transformId>\n"
                             "      </aces:inverseOutputDeviceTransform>\n    </aces:inputTransform>\n";
    auto config = read("i.amf", amfDocument(input + outputById(kHlgRrtOdt)));
    EXPECT_EQ(info().inputColorSpaceName, "AMF Input Transform -- A001");
    EXPECT_STREQ(config->getColorSpace("AMF Input Transform -- A001")->getFamily(), "AMF/A001");
    EXPECT_EQ(info().displayName, "Rec.2100-HLG - Display");
}

// The first look is marked applied and the second is not. Both become looks of the configuration,
// but only the second may reach the viewing path.
TEST_F(AmfConfigTest, LooksAppliedAndUnapplied)
{
    const QByteArray looks = cdlLook("1.1 1 0.9", "0.01 0 0", "1 1 1.1", "0.9", " applied=\"true\"")
        + "    <aces:lookTransform>\n      <aces:transformId>" + kGamutCompressLmt
        + "</aces:transformId>\n    </aces:lookTransform>\n";
    auto config = read("l.amf", amfDocument(inputById(kLogC4Idt) + looks + outputById(kRec709Odt)));
    EXPECT_EQ(info().numLooksApplied, 1);
    ASSERT_TRUE(config->getLook("AMF Look 1 (Applied) -- A001"));
    EXPECT_STREQ(config->getLook("AMF Look 1 (Applied) -- A001")->getDescription(), "ASC CDL");
    // Numbers follow the position in the document and count applied looks too, so the first look
    // still to apply is number 2.
    ASSERT_TRUE(config->getLook("AMF Look 2 -- A001"));
    EXPECT_STREQ(config->getEnvironmentVarDefault("SHOT_LOOKS"), "AMF Unapplied Look Transforms -- A001");
    auto unapplied = config->getNamedTransform("AMF Unapplied Look Transforms -- A001");
    ASSERT_TRUE(unapplied);
    auto group = OCIO::DynamicPtrCast<const OCIO::GroupTransform>(unapplied->getTransform(OCIO::TRANSFORM_DIR_FORWARD));
    ASSERT_TRUE(group);
    // One entry only: the applied look must not be in the group, or its grade would be put on the
    // picture twice.
    ASSERT_EQ(group->getNumTransforms(), 1);
    auto look = OCIO::DynamicPtrCast<const OCIO::LookTransform>(group->getTransform(0));
    EXPECT_STREQ(look->getLooks(), "AMF Look 2 -- A001");

    // A clip name holding "(Applied)" keeps every look out of the viewing path.
    config = read("p.amf", amfDocument(inputById(kLogC4Idt) + looks + outputById(kRec709Odt),
                                       "<aces:clipName>X (Applied)</aces:clipName>"));
    // The look is still created under its usual number; only the named transform is left out, and
    // the variable falls back to the colour space name.
    EXPECT_TRUE(config->getLook("AMF Look 2 -- X (Applied)"));
    EXPECT_STREQ(config->getEnvironmentVarDefault("SHOT_LOOKS"), "ACES2065-1");
    EXPECT_EQ(config->getNumNamedTransforms(), 0);
}

TEST_F(AmfConfigTest, CdlLooksWithoutNodesOrSaturation)
{
    // CDL values outside a SOP or a saturation node make no look.
    const QByteArray bare = "    <aces:lookTransform><cdl:Slope>2 2 2</cdl:Slope><cdl:Saturation>1</cdl:Saturation>"
                            "</aces:lookTransform>\n";
    auto config = read("m.amf", amfDocument(inputById(kLogC4Idt) + bare + outputById(kRec709Odt)));
    // Neither the look nor the named transform that would refer to it may exist.
    EXPECT_FALSE(config->getLook("AMF Look 1 -- A001"));
    EXPECT_EQ(config->getNumNamedTransforms(), 0);

    // The nodes are elements, found without white space after their start tags.
    const QByteArray compact = "    <aces:lookTransform><cdl:SOPNode><cdl:Slope>2 2 2</cdl:Slope></cdl:SOPNode>"
                               "<cdl:SatNode><cdl:Saturation>0.5</cdl:Saturation></cdl:SatNode></aces:lookTransform>\n";
    config = read("c.amf", amfDocument(inputById(kLogC4Idt) + compact + outputById(kRec709Odt)));
    ASSERT_TRUE(config->getLook("AMF Look 1 -- A001"));
    auto group = OCIO::DynamicPtrCast<const OCIO::GroupTransform>(config->getLook("AMF Look 1 -- A001")->getTransform());
    ASSERT_TRUE(group);
    // This look gives no working space, so the CDL stands alone in the group. With a working space
    // there are three transforms, as in CdlWorkingSpaceGoesThereAndBack.
    ASSERT_EQ(group->getNumTransforms(), 1);
    auto cdl = OCIO::DynamicPtrCast<const OCIO::CDLTransform>(group->getTransform(0));
    ASSERT_TRUE(cdl);
    double slope[3], offset[3], power[3];
    cdl->getSlope(slope);
    cdl->getOffset(offset);
    cdl->getPower(power);
    EXPECT_EQ(slope[0], 2.0);
    EXPECT_EQ(cdl->getSat(), 0.5);
    // Offset and power not given leave the picture alone; they do not take the slope's values.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(offset[i], 0.0);
        EXPECT_EQ(power[i], 1.0);
    }

    const QByteArray noSat = cdlLook("1 1 1", "0 0 0", "1 1 1", nullptr);
    QByteArray compactNoSat = compact;
    // Cutting the whole saturation node leaves a look with a slope only, so the missing saturation
    // is tested in the one-line layout as well as in the indented one.
    compactNoSat.replace("<cdl:SatNode><cdl:Saturation>0.5</cdl:Saturation></cdl:SatNode>", "");
    for (const QByteArray& look : {noSat, compactNoSat}) {
        try {
            read("s.amf", amfDocument(inputById(kLogC4Idt) + look + outputById(kRec709Odt)));
            // Reached only when the read returned normally. It records the failure and lets the
            // loop go on to the other layout.
            ADD_FAILURE() << "a CDL without saturation must end the read: " << look.toStdString();
        } catch (const OCIO::Exception& error) {
            // Searches for the phrase instead of comparing the whole text, so wording around it
            // does not matter.
            EXPECT_TRUE(std::string(error.what()).find("the ASC CDL has no saturation") != std::string::npos)
                << error.what();
        }
    }
}

TEST_F(AmfConfigTest, CdlWorkingSpaceGoesThereAndBack)
{
    QByteArray look = cdlLook("1.2 1 1", "0 0 0", "1 1 1", "1.0");
    // Cuts from the start of the fromCdlWorkingSpace element up to, but not including, the closing
    // cdlWorkingSpace tag. The document then says how to enter the working space and not how to
    // leave it.
    look.replace(look.indexOf("        <aces:fromCdlWorkingSpace>"),
                 look.indexOf("      </aces:cdlWorkingSpace>") - look.indexOf("        <aces:fromCdlWorkingSpace>"), "");
    auto config = read("w.amf", amfDocument(inputById(kLogC4Idt) + look + outputById(kRec709Odt)));
    auto group = OCIO::DynamicPtrCast<const OCIO::GroupTransform>(config->getLook("AMF Look 1 -- A001")->getTransform());
    ASSERT_TRUE(group);
    // Into the working space, the CDL, and back, in that order; the indices 0 and 2 below rely on
    // it.
    ASSERT_EQ(group->getNumTransforms(), 3);
    auto to = OCIO::DynamicPtrCast<const OCIO::ColorSpaceTransform>(group->getTransform(0));
    auto back = OCIO::DynamicPtrCast<const OCIO::ColorSpaceTransform>(group->getTransform(2));
    ASSERT_TRUE(to && back);
    EXPECT_STREQ(to->getDst(), "ACEScct");
    // With no way back in the document, the return has to be a conversion run in the inverse
    // direction.
    EXPECT_EQ(back->getDirection(), OCIO::TRANSFORM_DIR_INVERSE);

    // An ID that names no colour space is refused instead of grading in the wrong space.
    QByteArray unknown = cdlLook("1 1 1", "0 0 0", "1 1 1", "1.0");
    // Only the ID changes, so the look keeps its structure and the read can fail on nothing but
    // the lookup. The document has no output transform, and the look's error must still be the one
    // reported.
    unknown.replace(kToAcescct, "urn:no:such:space");
    EXPECT_NE(failure("u.amf", amfDocument(inputById(kLogC4Idt) + unknown)).find("CDL working space transform not found"),
              std::string::npos);
}

TEST_F(AmfConfigTest, FilesNamedByTransforms)
{
    // The files must be in place before the read, which refuses a name that does not exist; see
    // the missing file case in FailuresCarryTheirMessages.
    write("grade.cube", gainCube(0.5));
    write("show.cube", gainCube(1.0));
    const QByteArray input = "    <aces:inputTransform>\n      <aces:file>grade.cube</aces:file>\n    </aces:inputTransform>\n";
    const QByteArray output = "    <aces:outputTransform>\n      <aces:outputDeviceTransform>\n"
                              "        <aces:description>Show LUT</aces:description>\n"
                              "        <aces:file>show.cube</aces:file>\n"
                              "      </aces:outputDeviceTransform>\n    </aces:outputTransform>\n";
    const QByteArray look = "    <aces:lookTransform>\n      <aces:description>Day</aces:description>\n"
                            "      <aces:file>grade.cube</aces:file>\n    </aces:lookTransform>\n";
    auto config = read("f.amf", amfDocument(input + look + output));
    EXPECT_EQ(info().inputColorSpaceName, "AMF Input Transform -- A001");
    // The display takes its name from the description in the output transform, while the view is
    // named after the clip.
    EXPECT_EQ(info().displayName, "Show LUT");
    EXPECT_EQ(info().viewName, "AMF Output Transform LUT -- A001");
    // The inactive colour spaces come back as one string, so the name is looked for inside it.
    EXPECT_NE(std::string(config->getInactiveColorSpaces()).find("AMF Output Transform LUT -- A001"), std::string::npos);
    EXPECT_STREQ(config->getLook("AMF Look 1 -- A001")->getDescription(), "Day");
    // The search path is the document's own folder with a slash at the end, which lets a bare name
    // such as grade.cube resolve.
    EXPECT_STREQ(config->getSearchPath(), (m_dir.path().toStdString() + "/").c_str());
    // The display-referred reference space needs a view transform to pass validation.
    EXPECT_EQ(config->getNumViewTransforms(), 1);
}

TEST_F(AmfConfigTest, FailuresCarryTheirMessages)
{
    struct Case
    {
        const char* name;
        QByteArray document;
        const char* message;
    };
    const QByteArray fileInput = "    <aces:inputTransform>\n      <aces:file>grade.cube</aces:file>\n    </aces:inputTransform>\n";
    const QByteArray unknownInput = amfDocument(inputById("urn:no:such:idt") + outputById(kRec709Odt));
    // Failures after reading carry the last line fed: one above the document's text lines.
    const std::string lastLine = std::to_string(unknownInput.count('\n') + 1);
    // The comparison below is exact, so the two full stops belong to the expected text. The table
    // keeps only the pointer from c_str(), so this string needs a name and must outlive the cases.
    const std::string notFound = "Error is: Input transform not found.. At line (" + lastLine + ")";
    const Case cases[] = {
        {"unknown input ID", unknownInput, notFound.c_str()},
        {"missing file", amfDocument(fileInput), "File transform refers to path that does not exist: grade.cube"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first message has the "Error is" frame with a line number; the missing file's
        // message must come through without it.
        EXPECT_EQ(failure("x.amf", c.document), c.message);
    }
    // An output ID that matches nothing is named.
    EXPECT_EQ(failure("n.amf", amfDocument(inputById(kLogC4Idt) + outputById("urn:no:such:odt"))),
              "The output transform urn:no:such:odt is not supported: the ACES reference configuration has no such "
              "transform");
}

// The space and the slash are dropped, not replaced: "Shot 010/A" becomes "Shot010A". The
// comparison ignores case because the library may hold role names in lower case.
TEST_F(AmfConfigTest, ClipRoleDropsCharactersOutsideIdentifiers)
{
    read("r.amf", amfDocument(inputById(kLogC4Idt) + outputById(kRec709Odt), "<aces:clipName>Shot 010/A</aces:clipName>"));
    EXPECT_EQ(QString::fromStdString(info().clipIdentifier).compare("amf_clip_Shot010A", Qt::CaseInsensitive), 0);
}

} // namespace
