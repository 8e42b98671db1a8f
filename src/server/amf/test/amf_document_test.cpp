// The document half of the AMF reader: records, clip names, queries, file checks and the
// bounds on what it reads.
#include "amf_fixture.h"
#include "amfparser_impl.h"

#include <QFile>

#include <cstring>
#include <stdexcept>

using namespace amftest;
namespace OCIO = OCIO_NAMESPACE;
using Impl = OCIO::AMFParser::Impl;

namespace {

// Each test gets a fresh Impl, because GoogleTest builds a new fixture object per test. Within one
// test the same Impl is read into again, so a loop over cases also needs each read to replace what
// the previous one stored.
class AmfDocumentTest : public AmfTest
{
protected:
    // Writes the document first and then reads it back by path, so the file name can influence the
    // result as well as the content. The reference returned is to the fixture's own member, so a
    // later call changes what an earlier one returned.
    Impl& records(const QString& name, const QByteArray& document,
                  const OCIO::AMFReadLimits& limits = OCIO::AMFReadLimits())
    {
        write(name, document);
        m_impl.readRecords(stdPath(name).c_str(), limits);
        return m_impl;
    }
    // An empty result means the read succeeded. Tests that search the message for a phrase
    // therefore also fail when no exception was thrown, since the phrase cannot be found in an
    // empty string.
    std::string readFailure(const QString& name, const QByteArray& document,
                            const OCIO::AMFReadLimits& limits = OCIO::AMFReadLimits())
    {
        try {
            records(name, document, limits);
        } catch (const std::exception& error) {
            return error.what();
        }
        return std::string();
    }
    Impl m_impl;
};

TEST(AmfQueries, ExtractFloatsTakesExactlyTheNumbersAsked)
{
    struct Case
    {
        const char* text;
        bool taken;
        // For a refused text this repeats the 7.0 the output array is filled with before the call.
        double expect[3];
        const char* why;
    };
    const Case cases[] = {
        {"1.1 0.9 1.0", true, {1.1, 0.9, 1.0}, ""},
        {"  2\t3\n+4 ", true, {2.0, 3.0, 4.0}, ""},
        {"-1e-2 0 1E1", true, {-0.01, 0.0, 10.0}, ""},
        // What is not three numbers leaves the values alone.
        {"1.1 0.9", false, {7.0, 7.0, 7.0}, "it has 2 numbers"},
        {"2 3 4 5", false, {7.0, 7.0, 7.0}, "it has 4 numbers"},
        {"", false, {7.0, 7.0, 7.0}, "it has 0 numbers"},
        {"1.5 abc 2", false, {7.0, 7.0, 7.0}, "'abc' is not a number"},
        {"1.5 2x 2", false, {7.0, 7.0, 7.0}, "'2x' is not a number"},
        {"1,5 2 2", false, {7.0, 7.0, 7.0}, "'1,5' is not a number"},
        {"1 nan 1", false, {7.0, 7.0, 7.0}, "'nan' is not a finite number"},
        {"1 1 1e999", false, {7.0, 7.0, 7.0}, "'1e999' is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The 7.0 filler reveals partial writes: "1.5 abc 2" has a valid first number, yet
        // values[0] must still be 7.0 afterwards, so nothing may be stored until the whole text
        // has been accepted.
        double values[3] = {7.0, 7.0, 7.0};
        std::string why;
        EXPECT_EQ(Impl::extractFloats(c.text, 3, values, why), c.taken);
        EXPECT_EQ(why, c.why);
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(values[i], c.expect[i]);
    }
}

TEST(AmfQueries, PathFolderAndAppliedAttribute)
{
    // getPath edits its argument in place. Everything up to and including the last slash is kept,
    // and a name without a slash is kept whole with one appended.
    std::string path = "/a/b/c.amf";
    Impl::getPath(path);
    EXPECT_EQ(path, "/a/b/");
    path = "c.amf";
    Impl::getPath(path);
    EXPECT_EQ(path, "c.amf/");

    // A transform is left out only when it is marked as applied already. No attribute and "false"
    // both mean it must run, and both the attribute's name and its value are matched regardless of
    // case.
    OCIO::AMFTransform t;
    EXPECT_TRUE(Impl::mustApply(t));
    t.attributes = {{"applied", "false"}};
    EXPECT_TRUE(Impl::mustApply(t));
    t.attributes = {{"APPLIED", "TRUE"}};
    EXPECT_FALSE(Impl::mustApply(t));
}

TEST_F(AmfDocumentTest, ClipNameFromIdUuidOrPath)
{
    struct Case
    {
        const char* file;
        const char* clipId;
        const char* expect;
    };
    // The order of preference is pinned here: a UUID wins over a clip name, and with neither the
    // file name is used without its last extension, so "A010_C003.final.amf" keeps ".final". For
    // ".amf" nothing remains before the extension and a fixed name takes over.
    const Case cases[] = {
        {"x.amf", "<aces:clipName>Shot A</aces:clipName>", "Shot A"},
        {"x.amf", "<aces:uuid>urn:uuid:1234</aces:uuid><aces:clipName>Shot A</aces:clipName>", "urn:uuid:1234"},
        {"A010_C003.final.amf", "<aces:sequence idx=\"1\">x</aces:sequence>", "A010_C003.final"},
        {".amf", "", "AMF Clip Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(records(c.file, amfDocument("", c.clipId)).clipName, c.expect);
    }
}

TEST_F(AmfDocumentTest, RecordsFollowTheElementChain)
{
    // The upper-case input element shows that names are matched regardless of case; its end tag
    // must be upper case too, since XML itself pairs tags exactly. The prefix ACES is not declared
    // in the document, so this parses only while the reader does no namespace processing.
    const QByteArray pipeline =
        "    <ACES:INPUTTRANSFORM APPLIED=\"TRUE\">\n"
        "      <aces:inverseOutputDeviceTransform>\n"
        "        <aces:description>In &amp; out</aces:description>\n"
        "        <aces:transformId>inv-odt</aces:transformId>\n"
        "      </aces:inverseOutputDeviceTransform>\n"
        "      <aces:inverseReferenceRenderingTransform>\n"
        "        <aces:transformId>inv-rrt</aces:transformId>\n"
        "      </aces:inverseReferenceRenderingTransform>\n"
        "    </ACES:INPUTTRANSFORM>\n"
        "    <aces:outputTransform>\n"
        "      <aces:transformId>odt</aces:transformId>\n"
        "      <aces:referenceRenderingTransform><aces:transformId>rrt</aces:transformId></aces:referenceRenderingTransform>\n"
        "    </aces:outputTransform>\n"
        "    <aces:lookTransform applied=\"true\"><aces:transformId>look</aces:transformId></aces:lookTransform>\n";
    const QByteArray outside = "  <aces:lookTransform><aces:transformId>outside</aces:transformId></aces:lookTransform>\n";
    QByteArray document = amfDocument(pipeline);
    // Puts the extra look directly before the pipeline element, as its sibling, so it is met
    // before any look that counts.
    document.insert(document.indexOf("  <aces:pipeline>"), outside);
    Impl& impl = records("r.amf", document);

    EXPECT_FALSE(Impl::mustApply(impl.inputTransform));
    EXPECT_TRUE(impl.inputTransform.directElements.empty());
    std::vector<std::string> names, texts;
    for (const OCIO::AMFEntry& e : impl.inputTransform.subElements) {
        names.push_back(e.first);
        texts.push_back(e.second);
    }
    // The description whole across its entity, the ID; no white space between elements, nothing
    // of the inverse reference rendering transform.
    const std::vector<std::string> expectNames = {"aces:description", "aces:transformId"};
    // The parser can deliver "In &amp; out" in pieces such as "In ", "&" and " out", so the reader
    // has to join character data until the element ends.
    const std::vector<std::string> expectTexts = {"In & out", "inv-odt"};
    EXPECT_EQ(names, expectNames);
    EXPECT_EQ(texts, expectTexts);
    std::string description;
    Impl::getFileDescription(impl.inputTransform, description);
    EXPECT_EQ(description, "In & out");

    // The ID nested in the reference rendering transform must not turn up in either list. The size
    // is asserted because the next line indexes the first entry.
    ASSERT_EQ(impl.outputTransform.directElements.size(), 1u);
    EXPECT_EQ(impl.outputTransform.directElements[0].second, "odt");
    EXPECT_TRUE(impl.outputTransform.subElements.empty());

    ASSERT_EQ(impl.lookTransforms.size(), 1u); // the look outside the pipeline is ignored
    EXPECT_EQ(impl.lookTransforms[0]->subElements.at(0).second, "look");
    EXPECT_FALSE(Impl::mustApply(*impl.lookTransforms[0]));
}

TEST_F(AmfDocumentTest, MalformedAndOversizedDocumentsFailClearly)
{
    // A file that opens but holds no bytes is a parse error, unlike one that cannot be opened.
    EXPECT_EQ(readFailure("empty.amf", ""), "Error is: XML parsing error: no element found. At line (1)");
    EXPECT_EQ(readFailure("bad.amf", "<a>\n<b>\n</a>\n"),
              "Error is: XML parsing error: mismatched tag. At line (3)");

    // One root and 100 nested elements make 101 levels, none of them closed. The depth message has
    // to come while elements are still being opened, before the parser can complain about the
    // unfinished document.
    QByteArray deep = "<r>";
    for (int i = 0; i < 100; ++i)
        deep += "<d>";
    EXPECT_NE(readFailure("deep.amf", deep).find("nested deeper than 64 elements"), std::string::npos);

    // The document's fixed header alone exceeds 200 bytes, so the limit is hit whatever the
    // pipeline holds.
    OCIO::AMFReadLimits small;
    small.maxDocumentBytes = 200;
    EXPECT_NE(readFailure("big.amf", amfDocument(inputById(kLogC4Idt)), small).find("larger than 200 bytes"),
              std::string::npos);
    // Entity expansion is bounded by expat itself.
    const QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaaaaaaaa\">"
                              "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                              "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                              "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                              "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                              "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>\n"
                              "<aces:clipId><aces:clipName>&f;&f;&f;&f;&f;&f;&f;&f;</aces:clipName></aces:clipId>\n";
    // Each entity from b to f repeats the previous one 16 times, so f stands for 16^6 = 16,777,216
    // characters, and eight references to it for 134,217,728. Only the reader's own prefix is
    // matched, as the rest of the message is worded by expat.
    EXPECT_NE(readFailure("laughs.amf", laughs).find("XML parsing error"), std::string::npos);
}

TEST_F(AmfDocumentTest, UnopenableFileReadsAsEmptyWithClipNameFromPath)
{
    // No file is written under this name, and the read must return without throwing.
    m_impl.readRecords(stdPath("missing/clip7.amf").c_str(), OCIO::AMFReadLimits());
    EXPECT_EQ(m_impl.clipName, "clip7");
}

TEST_F(AmfDocumentTest, NamedFilesMustLieInsideTheAmfFolder)
{
    write("amf/x.amf", amfDocument(""));
    write("amf/luts/look.cube", gainCube(1.0));
    write("outside.cube", gainCube(1.0));
    // The link's own path lies inside the folder while its target does not, so comparing path text
    // alone would accept it. The assertion matters: without the link the check would report a
    // missing file instead.
    ASSERT_TRUE(QFile::link(path("outside.cube"), path("amf/link.cube")));
    // checkLutPath is given only a file name, so the folder it measures against has to come from
    // this read.
    m_impl.readRecords(stdPath("amf/x.amf").c_str(), OCIO::AMFReadLimits());

    const auto check = [&](const std::string& file) -> std::string {
        try {
            m_impl.checkLutPath(file);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "ok";
    };
    EXPECT_EQ(check("luts/look.cube"), "ok");
    EXPECT_EQ(check(stdPath("amf/luts/look.cube")), "ok");
    EXPECT_EQ(check("grade.cube"), "File transform refers to path that does not exist: grade.cube");
    // This path lies outside the folder too, yet is reported as missing: existence is decided
    // before location. The names in the loop below therefore all have to exist to get the other
    // message.
    EXPECT_EQ(check("/no/such/file.cube"), "File transform refers to path that does not exist: /no/such/file.cube");
    for (const std::string& escape : {std::string("../outside.cube"), stdPath("outside.cube"),
                                      std::string("link.cube"), std::string("/etc/passwd")}) {
        SCOPED_TRACE(escape);
        EXPECT_EQ(check(escape), "File transform refers to path outside the AMF's folder: " + escape);
    }
}

} // namespace
