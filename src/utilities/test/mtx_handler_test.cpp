/*
 * Checks the matrix reader against small files written into a temporary folder, covering two text
 * formats chosen by file name. The fixture keeps one handler for a whole test, so consecutive
 * reads also show that values from an earlier file do not leak into the next. Failures are told
 * apart by error code, and a failed read must leave no file type set. For the twelve-number
 * format, OpenColorIO is run through a Python script as an independent judge of which files load.
 */
#include "mtx_handler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

using testsupport::TempDir;

namespace {

class MtxFiles : public ::testing::Test
{
protected:
    // Writes the content under the given name, then reads it with the shared handler; the name
    // matters because it selects the format. The write is checked with EXPECT since ASSERT cannot
    // be used in a function that returns a value.
    bool read(const char* name, const QByteArray& content)
    {
        const QString path = dir.path(QLatin1String(name));
        EXPECT_TRUE(testsupport::writeFile(path, content));
        return h.readMTXFile(path);
    }
    TempDir dir;
    CMtxHandler h;
};

// Offsets come before the matrix, whose second and third rows are exchanged, so green and blue
// trade places.
const QByteArray kSwapGreenBlue = "PRE_OFFSET\n0 0 0\nPOST_OFFSET\n0.01 0.01 0.01\n3X3_SIZE 3\n1 0 0\n0 0 1\n0 1 0\n";

} // namespace

TEST_F(MtxFiles, ProductFormat)
{
    // The upper-case ending must be recognised too.
    ASSERT_TRUE(read("matrix.ORVUMTX", "# swap\n" + kSwapGreenBlue));
    EXPECT_EQ(h.fileType, CMtxHandler::MtxFileTypeOrvuMtx);
    EXPECT_DOUBLE_EQ(h.postOffset[1], 0.01);
    const double swapped[9] = {1, 0, 0, 0, 0, 1, 0, 1, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(h.coefficients[i], swapped[i]) << i;

    // The format name is found although another suffix follows it.
    ASSERT_TRUE(read("a.orvumtx.bak", "3X3_SIZE 3\n1 2 3 4\n4 5 6\n7 8 9\n"));
    EXPECT_DOUBLE_EQ(h.coefficients[2], 3.0) << "a fourth number is ignored";
    EXPECT_DOUBLE_EQ(h.preOffset[0], 0.0);

    // Blank, comment and unknown lines are skipped. The previous file left 5 in coefficient 4, so
    // reading 1 here shows that the matrix was reset to identity.
    ASSERT_TRUE(read("lift.orvumtx", "\n# lift only\nUNKNOWN 1 2\nPOST_OFFSET\n0.1 0.1 0.1\n"));
    EXPECT_DOUBLE_EQ(h.coefficients[4], 1.0) << "identity stays beside an offset block";
    EXPECT_DOUBLE_EQ(h.postOffset[2], 0.1);
}

// Bytes that are not a matrix file: taken as the identity they would pass silently.
static QByteArray noise(int count)
{
    QByteArray out(count, '\0');
    // The bytes come from a fixed formula, so each run tests the same content. At 4096 bytes the
    // largest sum is 85,944,824, well inside an int.
    for (int i = 0; i < count; ++i)
        out[i] = char((i * 7919 + (i >> 3) * 104729) >> 2);
    return out;
}

TEST_F(MtxFiles, ProductFormatErrors)
{
    const std::pair<const char*, QByteArray> cases[] = {
        {"size 4", "3X3_SIZE 4\n1 0 0\n0 1 0\n0 0 1\n"},
        {"two numbers in a row", "3X3_SIZE 3\n1 0\n0 1 0\n0 0 1\n"},
        {"pre-offset last", "PRE_OFFSET"},
        {"post-offset of two", "POST_OFFSET\n0 0\n"},
        {"NaN coefficient", "3X3_SIZE 3\n1 0 nan\n0 1 0\n0 0 1\n"},
        {"infinite offset", "PRE_OFFSET\n0 inf 0\n"},
        {"missing rows", "3X3_SIZE 3\n1 0 0\n"},
        {"random bytes", noise(4096)},
        {"no block at all", "\n# nothing\nUNKNOWN 1 2\n"},
        {"empty file", ""},
        {"a word for a coefficient", "3X3_SIZE 3\n1 0 0\n0 one 0\n0 0 1\n"},
        {"a word for an offset", "PRE_OFFSET\n0 0 x\n"},
        {"a LUT under the name", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n"},
    };
    // The same path is rewritten for each case, and the handler carries over, so code 3 and the
    // empty file type must hold after consecutive failures.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_FALSE(read("bad.orvumtx", c.second));
        EXPECT_EQ(h.errorCode, 3);
        EXPECT_EQ(h.fileType, CMtxHandler::MtxFileTypeNone);
    }
}

TEST_F(MtxFiles, SpiFormat)
{
    // The fourth column is an offset on a 16-bit scale: 6553.5 / 65535 = 0.1.
    ASSERT_TRUE(read("m.spimtx", "1 0 0 0\n0 1 0 0\n0 0 1 6553.5\n"));
    EXPECT_EQ(h.fileType, CMtxHandler::MtxFileTypeSpiMtx);
    EXPECT_DOUBLE_EQ(h.postOffset[2], 0.1);
    EXPECT_DOUBLE_EQ(h.coefficients[8], 1.0);
    // Lines ended by carriage returns alone: one line of the same twelve numbers.
    ASSERT_TRUE(read("cr.spimtx", "0.5 0 0 0\r0 1 0 0\r0 0 1 6553.5\r")) << h.errorDetail.toStdString();
    EXPECT_DOUBLE_EQ(h.coefficients[0], 0.5);
    EXPECT_DOUBLE_EQ(h.postOffset[2], 0.1);

    // peer: OpenColorIO refuses the file too (it does not count lines and takes NaN).
    struct Case
    {
        const char* why;
        QByteArray content;
        // Code 4 stands for a wrong count of lines or numbers, code 3 for a right count with an
        // entry that is not a finite number.
        int code;
        bool peer;
    };
    const Case cases[] = {
        {"an extra empty line", "1 0 0 0\n0 1 0 0\n0 0 1 0\n\n", 4, false},
        {"11 numbers", "1 0 0 0\n0 1 0 0\n0 0 1\n", 4, true},
        {"13 numbers", "1 0 0 0\n0 1 0 0\n0 0 1 0 9\n", 4, true},
        {"4,096 numbers on a line", QByteArray("0 ").repeated(4096), 4, true},
        {"NaN", "1 0 0 0\n0 nan 0 0\n0 0 1 0\n", 3, false},
        {"a word for a number", "1 0 0 0\n0 one 0 0\n0 0 1 0\n", 3, true},
        {"random bytes", noise(4096), 4, true},
        {"twelve pieces of noise", "\x01\x02 \x03 \x04 \x05\n\x7f \x10 \x11 \x12\n\x13 \x14 \x15 \x16\n", 3, true},
    };
    QStringList peerFiles;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The position in the array gives each file its own name, because the peer run after the
        // loop still needs them on disk.
        const QByteArray name = "bad" + QByteArray::number(int(&c - cases)) + ".spimtx";
        EXPECT_FALSE(read(name.constData(), c.content));
        EXPECT_EQ(h.errorCode, c.code);
        if (c.peer)
            peerFiles << dir.path(QString::fromLatin1(name));
    }

    // OpenColorIO, which reads the same format, loads the good file and refuses these.
    const auto r = testsupport::runPython(QStringLiteral("ocio_loads.py"),
                                          QStringList{dir.path(QStringLiteral("m.spimtx")),
                                                      dir.path(QStringLiteral("cr.spimtx"))} + peerFiles);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The script prints one line per file in argument order: two good files, then the six cases
    // marked for the peer.
    EXPECT_EQ(r.out, "ok\nok\n" + QByteArray("refused\n").repeated(peerFiles.size()));
}

TEST_F(MtxFiles, NameAndOpenFailures)
{
    // An unlikely starting value shows that an unrecognised name returns false without setting a
    // code, while a missing file with a known name sets 1.
    h.errorCode = 42;
    EXPECT_FALSE(h.readMTXFile(dir.path(QStringLiteral("matrix.mtx"))));
    EXPECT_EQ(h.errorCode, 42) << "left as it was";
    EXPECT_FALSE(h.readMTXFile(dir.path(QStringLiteral("none.orvumtx"))));
    EXPECT_EQ(h.errorCode, 1);
    EXPECT_FALSE(h.readMTXFile(dir.path(QStringLiteral("none.spimtx"))));
    EXPECT_EQ(h.errorCode, 1);

    const QString never = dir.path(QStringLiteral("never.orvumtx"));
    EXPECT_TRUE(h.writeMTXFile(never, CMtxHandler::MtxFileTypeOrvuMtx));
    EXPECT_FALSE(h.writeFileFormatOrvuMtx(never));
    EXPECT_FALSE(h.writeFileFormatSPIMtx(never));
    // Checked last, so that it covers the three write calls above together.
    EXPECT_FALSE(QDir().exists(never));
}
