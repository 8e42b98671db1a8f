// Hand-written ACES Metadata Files for the reader's tests: a temporary folder, an AMF document
// assembled from its pipeline parts, and small LUT files for the transforms to name.
#pragma once

#include "amfparser.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace amftest {

// Transform IDs as the reference configuration lists them.
extern const char* const kLogC4Idt;
extern const char* const kLogC3Idt;
extern const char* const kRec709Odt;
extern const char* const kRec709InvOdt;
extern const char* const kHlgRrtOdt;
extern const char* const kGamutCompressLmt;
extern const char* const kToAcescct;
extern const char* const kFromAcescct;

// An AMF document: clip ID and pipeline body are given as XML text.
QByteArray amfDocument(const QByteArray& pipeline, const QByteArray& clipId = "<aces:clipName>A001</aces:clipName>");
QByteArray inputById(const char* id, const char* attributes = "");
QByteArray outputById(const char* id, const char* attributes = "");
// A look given as CDL values in ACEScct, pretty-printed so that the markers are present.
QByteArray cdlLook(const char* slope, const char* offset, const char* power, const char* saturation,
                   const char* attributes = "", bool workingSpace = true);

// A 1D cube file that maps v to v * gain.
QByteArray gainCube(double gain);

class AmfTest : public ::testing::Test
{
protected:
    void SetUp() override;
    QString path(const QString& name) const { return m_dir.filePath(name); }
    std::string stdPath(const QString& name) const { return path(name).toStdString(); }
    void write(const QString& name, const QByteArray& bytes);
    // Reads the AMF written under name; the info is kept in info().
    OCIO_NAMESPACE::ConstConfigRcPtr read(const QString& name, const QByteArray& document);
    // The message of the exception a read of document ends with (empty when none).
    std::string failure(const QString& name, const QByteArray& document);
    const OCIO_NAMESPACE::AMFInfo& info() const { return *m_info; }

    QTemporaryDir m_dir;
    std::shared_ptr<OCIO_NAMESPACE::AMFInfo> m_info;
};

// Runs Debian's python3 with a script and arguments; returns its standard output, failing the
// test when it does not exit with 0.
QByteArray runPython(const char* script, const QStringList& arguments);

} // namespace amftest
