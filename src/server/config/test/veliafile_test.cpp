// Signed Velia files: the written form, the signature recomputed by Python's hashlib, files
// re-indented by Python's json module, tampering and missing members.
#include "store_fixture.h"

#include "veliasignature.h"

namespace {

// Takes the key and the file name, cuts out the _sig member with its comma, and hashes the key
// followed by the compacted rest. A backslash is copied together with the next byte, so an escaped
// quote does not end a string. Prints True or False, then the digest.
const char* const kRecomputeSignature = R"py(
import base64, hashlib, json, re, sys
key = sys.argv[1].encode()
text = open(sys.argv[2], 'rb').read()
match = re.search(rb'"_sig"\s*:\s*"([^"]+)"\s*,?\s*', text)
rest = text[:match.start()] + text[match.end():]
# Compact outside strings, as the signer does.
out, inside, i = bytearray(), False, 0
while i < len(rest):
    c = rest[i:i+1]
    if c == b'\\':
        out += rest[i:i+2]; i += 2; continue
    if c == b'"':
        inside = not inside
    if inside or c not in b' \t\n\v\f\r':
        out += c
    i += 1
digest = base64.b64encode(hashlib.sha1(key + bytes(out)).digest()).decode()
print(digest == match.group(1).decode(), digest)
)py";

const char* const kReindent = R"py(
import json, sys
data = json.load(open(sys.argv[1], encoding='utf-8'))
open(sys.argv[2], 'w', encoding='utf-8').write(json.dumps(data, indent=3, ensure_ascii=False) + '\n')
)py";

// Sets "method" although the written file leaves it out, and gives hdrRef 16 significant digits to
// show that no precision is lost.
OAIVeliaConfig sample()
{
    return parse<OAIVeliaConfig>(
        R"({"conversion":"PQ to SDR","clamping":"0 to 100 IRE","mode":"Display Light",)"
        R"("gammaComp":true,"hdrPeak":2000,"hdrRef":58.33333333333334,"sdrRef":100,)"
        R"("preKnee":90,"preAmount":0.5,"postKnee":100,"postAmount":0,"method":"Luma"})");
}

} // namespace

class VeliaFileTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Set before the store is opened; the expected exporterId relies on it.
        setSerialNumber("TT55501");
        open();
    }
    TavoConfig& store() { return *m_store; }
};

TEST_F(VeliaFileTest, WrittenFileHasTheSignedCompactForm)
{
    QByteArray text;
    ASSERT_TRUE(store().veliaConfigDataWrite(text, sample()));
    const QByteArray body =
        R"({"exporter":"Tintora","exporterId":"TT55501","fileVer":1,"veliaConvert":{)"
        R"("clamping":"0 to 100 IRE","conversion":"PQ to SDR","gammaComp":true,"hdrPeak":2000,)"
        R"("hdrRef":58.33333333333334,"mode":"Display Light","postAmount":0,"postKnee":100,)"
        R"("preAmount":0.5,"preKnee":90,"sdrRef":100,"version":"1.1"}})";
    // The signature member takes 38 bytes: 8 for "_sig":" with its quotes and colon, 28 for the
    // Base64 form of a 20-byte SHA-1 digest, and 2 for the closing quote and comma.
    ASSERT_EQ(text.size(), body.size() + 38);
    EXPECT_TRUE(text.startsWith("{\"_sig\":\""));
    // The member fills positions 1 to 38, so the opening brace joined to everything from 39 on
    // must equal the unsigned body.
    EXPECT_EQ(text.mid(0, 1) + text.mid(39), body);

    ASSERT_TRUE(store().veliaConfigFileWrite(path("a.velia"), sample()));
    const QByteArray answer = python(kRecomputeSignature, {QString::fromUtf8(veliaSigningKey()), path("a.velia")});
    EXPECT_TRUE(answer.startsWith("True")) << answer.constData();
}

TEST_F(VeliaFileTest, ReindentedFileStaysValidAndReadsBack)
{
    ASSERT_TRUE(store().veliaConfigFileWrite(path("a.velia"), sample()));
    python(kReindent, {path("a.velia"), path("b.velia")});
    EXPECT_NE(readFile("a.velia"), readFile("b.velia"));
    EXPECT_TRUE(store().veliaConfigFileValidateSignature(path("b.velia")));

    OAIVeliaConfig config;
    // The file has no SDR EOTF, so this value must still be there after the read.
    config.setSdrEotf(OAIVeliaSdrEotf("2.2 Gamma"));
    ASSERT_TRUE(store().veliaConfigFileRead(path("b.velia"), config));
    EXPECT_EQ(config.getConversion().asJson(), "PQ to SDR");
    EXPECT_EQ(config.getClamping().asJson(), "0 to 100 IRE");
    EXPECT_EQ(config.getHdrPeak(), 2000);
    EXPECT_DOUBLE_EQ(config.getHdrRef(), 58.33333333333334);
    EXPECT_DOUBLE_EQ(config.getPreAmount(), 0.5);
    EXPECT_TRUE(config.isGammaComp());
    EXPECT_EQ(config.getSdrEotf().asJson(), "2.2 Gamma");
    // The sample had a method, but it was never written, so reading must leave the field unset.
    EXPECT_FALSE(config.is_method_Set());
}

TEST_F(VeliaFileTest, TamperedOrIncompleteFilesAreRefused)
{
    QByteArray text;
    store().veliaConfigDataWrite(text, sample());
    struct Case
    {
        const char* name;
        QByteArray data;
        bool valid;
    };
    QByteArray otherSig = text;
    // The signature text starts at index 9, so this alters its second character. Choosing between
    // A and B guarantees a real change.
    otherSig[10] = otherSig[10] == 'A' ? 'B' : 'A';
    QByteArray value = text;
    value.replace("\"preKnee\":90", "\"preKnee\":91");
    QByteArray name = text;
    name.replace("Display Light", "Display light");
    QByteArray moved = text;
    // Includes the trailing comma, so the member can be put back behind fileVer and the text
    // remains valid JSON.
    const QByteArray member = text.mid(1, 38);
    moved.remove(1, 38);
    moved.replace("\"fileVer\":1,", "\"fileVer\":1,\n  " + member + "\n  ");
    const Case cases[] = {
        {"as written", text, true},
        {"signature moved, white space added", moved, true},
        {"signature changed", otherSig, false},
        {"number changed", value, false},
        {"string changed", name, false},
        {"no signature", text.mid(0, 1) + text.mid(39), false},
        {"empty", QByteArray(), false},
    };
    OAIVeliaConfig config;
    for (const Case& c : cases) {
        // Validation and reading have to agree on each case, so a text with a bad signature cannot
        // be read either.
        EXPECT_EQ(store().veliaConfigDataValidateSignature(c.data), c.valid) << c.name;
        EXPECT_EQ(store().veliaConfigDataRead(c.data, config), c.valid) << c.name;
    }
    EXPECT_FALSE(store().veliaConfigFileValidateSignature(path("missing.velia")));
    // Writing does not create missing folders; it reports failure.
    EXPECT_FALSE(store().veliaConfigFileWrite(path("no/such/folder/a.velia"), sample()));
}

TEST_F(VeliaFileTest, RequiredMembersAndInsertedValuesAreEscaped)
{
    // Signed texts of our own with members left out.
    auto signedText = [](const QByteArray& body) {
        // The signature is computed over the body before the member is inserted behind the opening
        // brace. Bodies are passed in compact form and need at least one member, because the
        // inserted text ends in a comma.
        QByteArray signature;
        computeSignature(body, signature);
        QByteArray text = body;
        text.insert(1, "\"_sig\":\"" + signature + "\",");
        return text;
    };
    OAIVeliaConfig config;
    config.setHdrRef(33);
    // The signature matches here, so the refusal has to come from the members left out, such as
    // fileVer.
    EXPECT_FALSE(store().veliaConfigDataRead(
        signedText(R"({"exporter":"x","veliaConvert":{"version":"1"}})"), config));
    ASSERT_TRUE(store().veliaConfigDataRead(
        signedText(R"({"exporter":"x","fileVer":1,"veliaConvert":{"version":"1","preKnee":20}})"), config));
    // Members absent from the file keep the caller's values: hdrRef stays 33 while preKnee becomes
    // 20.
    EXPECT_DOUBLE_EQ(config.getHdrRef(), 33);
    EXPECT_DOUBLE_EQ(config.getPreKnee(), 20);

    // A serial number with quotes, a backslash and accented letters stays one JSON string, and
    // the signature is cut out exactly behind the multi-byte characters.
    store().setAllStatus(parse<OAIStatus>(R"({"systemSerialNumber":"Zoë \"A\\B\" ñ"})"));
    // The exporterId now has to follow the serial number in the status, no longer the one from the
    // fixture's device tree.
    ASSERT_TRUE(store().veliaConfigFileWrite(path("c.velia"), sample()));
    EXPECT_EQ(pythonJson("c.velia")["exporterId"].toString(), QString::fromUtf8("Zoë \"A\\B\" ñ"));
    python(kReindent, {path("c.velia"), path("d.velia")});
    EXPECT_TRUE(store().veliaConfigFileValidateSignature(path("d.velia")));
}

TEST(VeliaSignature, CompactingKeepsStringsAndEscapes)
{
    // The blank before d tests the escape handling: if the escaped quote ended the string, that
    // blank would be dropped.
    EXPECT_EQ(compactJson(" { \"a b\" :\t[1, 2],\n\"c\\\" d\" : \"x\" } "),
              "{\"a b\":[1,2],\"c\\\" d\":\"x\"}");
    QByteArray text = R"({"x":1, "_sig" : "abc=" ,  "y":2})";
    QByteArray signature;
    EXPECT_TRUE(popSignatureFromJson(text, signature));
    EXPECT_EQ(signature, "abc=");
    // White space after the member's comma goes with it, while the blank before the member stays,
    // which leaves exactly one between the comma and "y".
    EXPECT_EQ(text, R"({"x":1, "y":2})");
    QByteArray none = R"({"sig":"abc"})";
    // The name has to match in full, so "sig" without the underscore is not taken for a signature.
    EXPECT_FALSE(popSignatureFromJson(none, signature));
    EXPECT_TRUE(signaturesEqual("abcd", "abcd"));
    EXPECT_FALSE(signaturesEqual("abcd", "abce"));
    // A matching prefix is not enough; the lengths must agree too.
    EXPECT_FALSE(signaturesEqual("abcd", "abc"));
}
