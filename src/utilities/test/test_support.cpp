/*
 * Supplies what the tests share: file access, running other programs, capturing Qt's log output,
 * parsing number triples and comparing rendered tables with reference values. Captured messages go
 * into one list for the process, because Qt's message handler is a plain function without an
 * object to write to. A static object at the end creates the Qt application before tests run.
 */
#include "test_support.h"
#include "lut_handler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace testsupport {

TempDir::TempDir() = default;

QString TempDir::path(const QString& name) const
{
    return dir.filePath(name);
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure, as does an error, which returns -1.
    return f.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// The exit code stays -1 when the program does not start, runs out of time or crashes, so a check
// for 0 catches these cases too.
ProcessResult run(const QString& program, const QStringList& args)
{
    ProcessResult result;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return result;
    // A program that reads its standard input sees the end at once instead of waiting until the
    // time limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        // Waits for the killed process to end before the QProcess object is destroyed.
        p.waitForFinished();
        return result;
    }
    result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    result.out = p.readAllStandardOutput();
    result.err = p.readAllStandardError();
    return result;
}

ProcessResult runPython(const QString& script, const QStringList& args)
{
    QStringList all{QStringLiteral(ORVU_TEST_SCRIPTS "/") + script};
    all += args;
    return run(QStringLiteral(ORVU_TEST_PYTHON), all);
}

namespace {
// One list serves every capture, and a new capture clears it, so captures must not overlap.
QStringList g_messages;

void collectMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_messages.append(text);
}
} // namespace

// The previous handler is kept so that the destructor can put it back; captures therefore have to
// end in reverse order of their creation.
MessageCapture::MessageCapture() : previous(qInstallMessageHandler(collectMessage))
{
    g_messages.clear();
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(previous);
}

// Counts messages that contain the text; a message with the text twice counts once.
int MessageCapture::count(const QString& text) const
{
    int n = 0;
    for (const QString& m : g_messages)
        n += m.contains(text) ? 1 : 0;
    return n;
}

bool MessageCapture::contains(const QString& text) const
{
    return count(text) > 0;
}

const QStringList& MessageCapture::messages() const
{
    return g_messages;
}

QVector<RGBValues<double>> parseTriples(const QByteArray& text)
{
    QVector<RGBValues<double>> values;
    for (const QByteArray& line : text.split('\n')) {
        // Collapses runs of blanks and drops a trailing carriage return, so a valid row splits
        // into exactly three parts.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() != 3)
            continue;
        bool ok[3];
        RGBValues<double> v{parts[0].toDouble(&ok[0]), parts[1].toDouble(&ok[1]), parts[2].toDouble(&ok[2])};
        if (ok[0] && ok[1] && ok[2])
            values.append(v);
    }
    return values;
}

// Reference values must be in table order and no more numerous than the table, since one index
// walks both.
void expectHardwareTable(CLUTHandler& h, bool threeD, const QVector<RGBValues<double>>& applied)
{
    // Clamps before scaling, then rounds halves away from zero: 0.5 at full scale 65535 becomes
    // 32768, so 32767 to 32769 pass.
    auto code = [](double v, double full) { return std::lround(std::min(1.0, std::max(0.0, v)) * full); };
    int off = 0;
    int first = -1;
    auto compare = [&](const auto& table, double full) {
        for (int i = 0; i < applied.size(); ++i) {
            const bool bad = std::abs(table[i].r - code(applied[i].r, full)) > 1
                || std::abs(table[i].g - code(applied[i].g, full)) > 1
                || std::abs(table[i].b - code(applied[i].b, full)) > 1;
            off += bad;
            // Keeps the first bad index; -1 means none so far.
            first = first < 0 && bad ? i : first;
        }
    };
    if (threeD) {
        std::vector<RGBValues<unsigned short>> table(kLut3DHardwareEntries);
        ASSERT_TRUE(h.render3DLut(table.data(), kLut3DHardwareEdge));
        compare(table, 65535.0);
    } else {
        std::vector<RGBValues<short>> table(kLut1DHardwareEntries);
        ASSERT_TRUE(h.render1DLut(table.data(), kLut1DHardwareEntries));
        compare(table, 4095.0);
    }
    EXPECT_EQ(off, 0) << "first at entry " << first << ": OpenColorIO " << applied[std::max(first, 0)].r << " "
                      << applied[std::max(first, 0)].g << " " << applied[std::max(first, 0)].b;
}

} // namespace testsupport

namespace {

// QProcess and the shared-memory lock want an application object.
struct ApplicationForTests
{
    ApplicationForTests()
    {
        // Static because QCoreApplication holds a reference to argc and uses argv after this
        // constructor has returned.
        static int argc = 1;
        static char name[] = "orvuutilities_tests";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
    }
    QCoreApplication* app;
};

// Built during static initialisation, so the application exists before the first test body.
const ApplicationForTests g_application;

} // namespace
