// Helpers shared by the utilities tests: temporary files and running peer programs.
#ifndef ORVU_UTILITIES_TEST_SUPPORT_H
#define ORVU_UTILITIES_TEST_SUPPORT_H

#include "lut_containers.h"

class CLUTHandler;

#include <QByteArray>
#include <QtGlobal>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

namespace testsupport {

// The small 16-bit source picture that the image reader tests write and read back.
constexpr int kPictureWidth = 7;
constexpr int kPictureHeight = 3;
inline unsigned short pictureValue(int x, int y, int c)
{
    return static_cast<unsigned short>((x * 9001 + y * 7919 + c * 21001) % 65536);
}

// A temporary folder removed at the end of the test.
class TempDir
{
public:
    TempDir();
    QString path(const QString& name) const;
    bool isValid() const { return dir.isValid(); }

private:
    QTemporaryDir dir;
};

bool writeFile(const QString& path, const QByteArray& content);
QByteArray readFile(const QString& path);

struct ProcessResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to completion (two minutes at most).
ProcessResult run(const QString& program, const QStringList& args);
// Runs a script of this folder with Debian's python3 (PyOpenColorIO, numpy).
ProcessResult runPython(const QString& script, const QStringList& args);

// Collects the Qt log messages of its lifetime.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    bool contains(const QString& text) const;
    int count(const QString& text) const;
    const QStringList& messages() const;

private:
    QtMessageHandler previous;
};

// Parses "N" lines of "r g b" from text, skipping lines that do not have 3 numbers.
QVector<RGBValues<double>> parseTriples(const QByteArray& text);

// The handler's table rendered for the hardware (a 33-point 3D table, or the 4096-entry 1D
// table) is within one code of its depth of OpenColorIO's values at the hardware's inputs,
// clamped as the hardware stores them.
void expectHardwareTable(CLUTHandler& h, bool threeD, const QVector<RGBValues<double>>& applied);

} // namespace testsupport

#endif
