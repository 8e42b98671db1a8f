// Routing text: the code printer with its options and annotations, and the parser of arrow and
// call lines (forms, errors, overwriting, unknown output names, round trip).
#include <gtest/gtest.h>

#include "routing_fixture.h"
#include "kvx3signalrouter.h"
#include "kvx3utilsnames.h"

namespace {

// Names the suite and adds nothing to the base; the parser tests rely on its captured reports,
// because the parser explains a refusal in the log and returns just true or false.
class RoutingTextTest : public drivertest::RoutingLogTest
{
};

TEST_F(RoutingTextTest, PrinterDefaultsAndOptions)
{
    CKVX3SignalRouter router;
    router.AddConnection(KVX3_XptSDIOut1Input, KVX3_XptFrameBuffer1YUV);
    // Starts non-empty to show that the printer replaces the string instead of appending to it.
    std::string code = "old";
    EXPECT_TRUE(router.PrintCode(code));
    // The header counts the connections and says "entry" for exactly one; 0 and 2 take "entries"
    // below.
    EXPECT_EQ(code, "// 1 routing entry:\n"
                    "CKVX3Card\tdevice;\n"
                    "device.Connect (KVX3_XptSDIOut1Input, KVX3_XptFrameBuffer1YUV);\n");

    CKVX3SignalRouter::PrintCodeConfig config;
    // Switches from device.Connect lines to router.AddConnection lines, and the declared type and
    // variable change with it. Each option below gets a distinct marker, so the expected text
    // shows where it is applied.
    config.routerCalls = true;
    config.commentOpen = "/* ";
    config.commentClose = " */";
    config.typePrefix = "<";
    config.typeSuffix = ">";
    config.varPrefix = "[";
    config.varSuffix = "]";
    config.xptPrefix = "X(";
    config.xptSuffix = ")";
    config.callPrefix = "do";
    config.callSuffix = "Now";
    config.lineEnd = "\r\n";
    // This separator stands before annotations. No line here has one, so it doesn't show up in the
    // expected texts; the tab between type and variable is fixed and doesn't follow it.
    config.fieldSeparator = " | ";
    // The static form prints a bare map without a router. With no connections, the header and the
    // declaration still appear.
    EXPECT_TRUE(CKVX3SignalRouter::ToCodeString(code, KVX3ConnectionMap(), config));
    EXPECT_EQ(code, "/* 0 routing entries: */\r\n<CKVX3SignalRouter>\t[router];\r\n");
    router.AddConnection(KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn1);
    EXPECT_TRUE(router.PrintCode(code, config));
    // The call prefix and suffix wrap the method name alone, the variable markers also apply
    // before the dot, and the chosen line end closes each line, the last one included.
    EXPECT_EQ(code,
              "/* 2 routing entries: */\r\n"
              "<CKVX3SignalRouter>\t[router];\r\n"
              "[router].doAddConnectionNow (X(KVX3_XptFrameBuffer1Input), X(KVX3_XptSDIIn1));\r\n"
              "[router].doAddConnectionNow (X(KVX3_XptSDIOut1Input), X(KVX3_XptFrameBuffer1YUV));\r\n");
}

TEST_F(RoutingTextTest, PrinterAnnotatesTheDifferences)
{
    // Sets up each kind of difference once: FB1 changes its source, CSC1 stays the same, LUT1
    // disappears and SDIOut2 is new.
    CKVX3SignalRouter before, after;
    before.AddConnection(KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn1);
    before.AddConnection(KVX3_XptCSC1VidInput, KVX3_XptSDIIn1);
    before.AddConnection(KVX3_XptLUT1Input, KVX3_XptCSC1VidRGB);
    after.AddConnection(KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn2);  // changed
    after.AddConnection(KVX3_XptCSC1VidInput, KVX3_XptSDIIn1);       // same
    after.AddConnection(KVX3_XptSDIOut2Input, KVX3_XptCSC1VidYUV);   // new
    CKVX3SignalRouter::PrintCodeConfig config;
    // The argument order matters: added, changed, removed, seen from the newer router. Changed
    // entries then carry the old output, which is what "Changed from" needs.
    EXPECT_FALSE(after.Compare(before, config.addedConnections, config.changedConnections,
                               config.removedConnections));
    // A removed entry whose input is still printed gets no line.
    config.removedConnections[KVX3_XptCSC1VidInput] = KVX3_XptSDIIn2;
    std::string code;
    after.PrintCode(code, config);
    // Live connections come first in input order, and removals follow as commented-out lines. The
    // header counts the three live ones; the Disconnect line is not included.
    EXPECT_EQ(code, "// 3 routing entries:\n"
                    "CKVX3Card\tdevice;\n"
                    "device.Connect (KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn2);\t// Changed from KVX3_XptSDIIn1\n"
                    "device.Connect (KVX3_XptCSC1VidInput, KVX3_XptSDIIn1);\n"
                    "device.Connect (KVX3_XptSDIOut2Input, KVX3_XptCSC1VidYUV);\t// New\n"
                    "// device.Disconnect (KVX3_XptLUT1Input);\t// From KVX3_XptCSC1VidRGB\n");

    config.routerCalls = true;
    // Drops just the declaration line; the count header belongs to the comments and stays.
    config.withDeclarations = false;
    // An added entry on an input printed with another output is no "New".
    config.addedConnections[KVX3_XptSDIOut2Input] = KVX3_XptSDIIn1;
    after.PrintCode(code, config);
    // The router form of a removal names the output in the call, because RemoveConnection needs
    // the exact pair, and is marked "Deleted". The device form names the input alone and puts the
    // output in the annotation.
    EXPECT_EQ(code, "// 3 routing entries:\n"
                    "router.AddConnection (KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn2);\t// Changed from KVX3_XptSDIIn1\n"
                    "router.AddConnection (KVX3_XptCSC1VidInput, KVX3_XptSDIIn1);\n"
                    "router.AddConnection (KVX3_XptSDIOut2Input, KVX3_XptCSC1VidYUV);\n"
                    "// router.RemoveConnection (KVX3_XptLUT1Input, KVX3_XptCSC1VidRGB);\t// Deleted\n");

    // Without comments the maps are not read.
    config.withComments = false;
    after.PrintCode(code, config);
    // One search covers the header, the annotations and the commented-out removals.
    EXPECT_EQ(code.find("//"), std::string::npos);
}

TEST_F(RoutingTextTest, ParserForms)
{
    // Every text below has to give this same map, whichever form and spelling it uses.
    const KVX3ConnectionMap expected{{KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn1},
                                     {KVX3_XptSDIOut2Input, KVX3_XptCSC1VidRGB}};
    struct Case
    {
        const char* name;
        std::string text;
    };
    // Case and blanks don't matter, \n, \r\n and a lone \r all end a line, blank lines are
    // skipped, and &lt; stands for the arrow's first character. In the call form the first line
    // has to contain "connect("; later lines may call anything, as SetIt and y.z show, and object
    // names are ignored.
    const Case cases[] = {
        {"arrow, short names", "FB1 <== SDIIn1\nSDIOut2 <== CSC1RGB\n"},
        {"arrow, capitals and blanks", "  FB 1   <==   SDIIN1 \r\n\r\n  sdiout 2<==csc1vidrgb"},
        {"arrow, escaped", "fb1 &lt;== sdiin1\nKVX3_XptSDIOut2Input &lt;== KVX3_XptCSC1VidRGB"},
        {"arrow, enumerator names", "KVX3_XptFrameBuffer1Input <== KVX3_XptSDIIn1\r"
                                    "KVX3_XptSDIOut2Input<==KVX3_XptCSC1VidRGB"},
        {"call", "device.Connect (KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn1);\n"
                 "card->SetIt ( sdiout2 , CSC1RGB );"},
        {"call, any object", "x.CONNECT(fb1,sdiin1);\n\n   y.z(SDIOut2,csc1vidrgb);  "},
    };
    for (const Case& c : cases) {
        // The entry already in the map, on an input no text mentions, must be gone afterwards:
        // parsing replaces the target. The router below gets the same treatment.
        KVX3ConnectionMap map{{KVX3_XptLUT1Input, KVX3_XptSDIIn2}};
        EXPECT_TRUE(CKVX3SignalRouter::CreateFromString(c.text, map)) << c.name << allReports();
        EXPECT_EQ(map, expected) << c.name;
        CKVX3SignalRouter router;
        router.AddConnection(KVX3_XptLUT1Input, KVX3_XptSDIIn2);
        EXPECT_TRUE(CKVX3SignalRouter::CreateFromString(c.text, router)) << c.name;
        EXPECT_EQ(router.GetConnections(), expected) << c.name;
    }
    // Six texts, each parsed once into a map and once into a router, make 12.
    EXPECT_EQ(countReports("CreateFromString: 2 connection(s) created from input string", ORVU_DebugSeverity_Info),
              12u);
    // Eight fits four texts parsed twice; the other two have a blank line inside, which changes
    // their line count.
    EXPECT_EQ(countReports("CreateFromString: 2 lines", ORVU_DebugSeverity_Debug), 8u);
    // The parser logs each line after lowering its case and removing blanks. The first three texts
    // all reduce to this line, and two parses each make 6.
    EXPECT_EQ(countReports("CreateFromString: \t line 'fb1<==sdiin1'", ORVU_DebugSeverity_Debug), 6u)
        << allReports();
}

TEST_F(RoutingTextTest, ParserErrors)
{
    // A text that must be refused, with the start of the one error it has to log.
    struct Case
    {
        const char* name;
        std::string text;
        std::string message;
    };
    // The first line picks the form for the whole text, so a line of the other form further down
    // is an error that names the missing token. Quoted lines appear in lower case without blanks.
    // A trailing comma counts as an empty third parameter.
    const Case cases[] = {
        {"neither form", "hello\nfb1 <== sdiin1",
         "CreateFromString: Unable to parse 'hello' -- expected '.contains(' or '<=='"},
        {"call after arrow", "fb1 <== sdiin1\ndevice.Connect (fb2, sdiin1);",
         "CreateFromString: Parse error: '<==' missing in line 'device.connect(fb2,sdiin1);'"},
        {"arrow after call", "device.Connect (fb2, sdiin1);\nfb1 <== sdiin1",
         "CreateFromString: Parse error: '(' or ');' missing in line 'fb1<==sdiin1'"},
        {"close before open", "device.connect (fb1, sdiin1);\nx);(",
         "CreateFromString: Parse error: '(' or ');' missing in line 'x);('"},
        {"three parameters", "device.Connect (fb1, sdiin1, fb2);",
         "CreateFromString: Parse error: 3 'Connect' parameter(s) found, expected 2"},
        {"trailing comma", "device.Connect (fb1, sdiin1,);",
         "CreateFromString: Parse error: 3 'Connect' parameter(s) found, expected 2"},
        {"bad input, arrow", "fb1 <== sdiin1\nnope <== sdiin1",
         "CreateFromString: Parse error: invalid input crosspoint from 'nope' from line 'nope<==sdiin1'"},
        {"bad input, call", "device.Connect (nope, sdiin1);",
         "CreateFromString: Parse error: invalid input crosspoint from 'nope' from line "
         "'device.connect(nope,sdiin1);'"},
        // Unknown output names are refused in both forms instead of read as black.
        {"bad output, arrow", "fb1 <== sdiin1\nfb2 <== nope",
         "CreateFromString: Parse error: invalid output crosspoint from 'nope' from line 'fb2<==nope'"},
        {"bad output, call", "device.Connect (fb2, nope);",
         "CreateFromString: Parse error: invalid output crosspoint from 'nope' from line "
         "'device.connect(fb2,nope);'"},
        {"unnamed output", "fb2 <== KVX3_XptTestPatternYUV",
         "CreateFromString: Parse error: invalid output crosspoint from 'kvx3_xpttestpatternyuv'"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the count of one belongs to this text alone. The count is also
        // taken before the router form parses the text again, as that could log the same error a
        // second time.
        clearReports();
        KVX3ConnectionMap map;
        EXPECT_FALSE(CKVX3SignalRouter::CreateFromString(c.text, map)) << c.name;
        EXPECT_EQ(countReports(c.message, ORVU_DebugSeverity_Error), 1u) << c.name << "\n" << allReports();
        CKVX3SignalRouter router;
        router.AddConnection(KVX3_XptLUT1Input, KVX3_XptSDIIn2);
        EXPECT_FALSE(CKVX3SignalRouter::CreateFromString(c.text, router)) << c.name;
        // The router form ends up empty on any error: neither the connection it held before nor
        // the good lines ahead of the bad one remain. The map form behaves differently, as checked
        // below.
        EXPECT_TRUE(router.IsEmpty()) << c.name;
    }
    // Lines before the bad one stay in the map form.
    KVX3ConnectionMap map;
    EXPECT_FALSE(CKVX3SignalRouter::CreateFromString("fb1 <== sdiin1\nfb2 <== nope", map));
    EXPECT_EQ(map, (KVX3ConnectionMap{{KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn1}}));
}

TEST_F(RoutingTextTest, ParserEdges)
{
    KVX3ConnectionMap map{{KVX3_XptLUT1Input, KVX3_XptSDIIn2}};
    // Text made of nothing but line ends is a success with an empty map. The warning is what tells
    // it apart from a text with connections.
    EXPECT_TRUE(CKVX3SignalRouter::CreateFromString("\n\n\n", map));
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(countReports("CreateFromString: No lines resulted from input string ''", ORVU_DebugSeverity_Warning),
              1u)
        << allReports();

    // The later line wins, with one warning, also for the same output.
    clearReports();
    // This is the reverse of AddConnection, which keeps the first output. Here the last line wins,
    // so fb1 ends on SDIIn2, and repeating an identical pair for fb2 also draws a warning.
    EXPECT_TRUE(CKVX3SignalRouter::CreateFromString("fb1 <== sdiin1\nfb1 <== sdiin2\nfb2 <== sdiin1\nfb2 <== sdiin1", map));
    EXPECT_EQ(map, (KVX3ConnectionMap{{KVX3_XptFrameBuffer1Input, KVX3_XptSDIIn2},
                                      {KVX3_XptFrameBuffer2Input, KVX3_XptSDIIn1}}));
    EXPECT_EQ(countReports("CreateFromString: Overwriting KVX3_XptFrameBuffer1Input-KVX3_XptSDIIn1 with "
                           "KVX3_XptFrameBuffer1Input-KVX3_XptSDIIn2",
                           ORVU_DebugSeverity_Warning),
              1u)
        << allReports();
    EXPECT_EQ(countReports("Overwriting KVX3_XptFrameBuffer2Input-KVX3_XptSDIIn1 with "
                           "KVX3_XptFrameBuffer2Input-KVX3_XptSDIIn1"),
              1u);

    // The black source's own names stay a connection to black.
    EXPECT_TRUE(CKVX3SignalRouter::CreateFromString("fb1 <== Black\nfb2 <== KVX3_XptBlack", map));
    // The name lookup answers black for unknown names too, so the parser has to recognise the
    // genuine names of black. Treating every black answer as an error would reject these lines.
    EXPECT_EQ(map, (KVX3ConnectionMap{{KVX3_XptFrameBuffer1Input, KVX3_XptBlack},
                                      {KVX3_XptFrameBuffer2Input, KVX3_XptBlack}}));
    // The call form accepts black as well, and the fb2 entry from the previous parse is gone.
    EXPECT_TRUE(CKVX3SignalRouter::CreateFromString("device.Connect (fb1, black);", map));
    EXPECT_EQ(map, (KVX3ConnectionMap{{KVX3_XptFrameBuffer1Input, KVX3_XptBlack}}));
}

TEST_F(RoutingTextTest, PrinterOutputParsesBackOverNamedCrosspoints)
{
    CKVX3SignalRouter router;
    router.AddConnection(KVX3_XptDualLinkIn1Input, KVX3_XptSDIIn1);
    router.AddConnection(KVX3_XptDualLinkIn1DSInput, KVX3_XptSDIIn1DS2);
    router.AddConnection(KVX3_XptLUT1Input, KVX3_XptCSC1VidRGB);
    router.AddConnection(KVX3_Xpt4KDCQ1Input, KVX3_XptMixer1VidRGB);
    router.AddConnection(KVX3_XptHDMIOutInput, KVX3_Xpt4KDownConverterOutRGB);
    // A connection to black is printed and parsed like any other, so it must survive the round
    // trip as an entry and not vanish.
    router.AddConnection(KVX3_XptSDIOut2InputDS2, KVX3_XptBlack);
    CKVX3SignalRouter::PrintCodeConfig bare;
    // The parser takes call lines alone: a header comment or declaration on the first line would
    // match neither form. Both switches have to be off for the text to be read back.
    bare.withComments = false;
    bare.withDeclarations = false;
    std::string code;
    router.PrintCode(code, bare);
    CKVX3SignalRouter back;
    EXPECT_TRUE(CKVX3SignalRouter::CreateFromString(code, back)) << code << allReports();
    // Comparing whole routers catches lost and invented connections as well as changed ones.
    EXPECT_TRUE(back == router) << code;

    // The default output begins with its header comment, the router-call form with a name
    // that is no "connect(".
    KVX3ConnectionMap map;
    // With the default options the first line is the count comment, which holds neither an arrow
    // nor "connect(", so the parse fails there.
    router.PrintCode(code);
    EXPECT_FALSE(CKVX3SignalRouter::CreateFromString(code, map));
    bare.routerCalls = true;
    router.PrintCode(code, bare);
    clearReports();
    EXPECT_FALSE(CKVX3SignalRouter::CreateFromString(code, map));
    // The first printed line is LUT 1's, the lowest input ID in this router. Its "addconnection("
    // does contain "connection(" but not "connect(", so the form isn't recognised and the line is
    // quoted in the error.
    EXPECT_EQ(countReports("CreateFromString: Unable to parse 'router.addconnection(kvx3_xptlut1input,"),
              1u)
        << allReports();
}

} // namespace
