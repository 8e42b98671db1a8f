// Fuzzes the AMF reader: the input is an AMF document read into an OpenColorIO
// configuration, from a folder that also holds a small cube file for the
// documents that name one. A document that cannot be used must end in an
// exception derived from std::exception; a configuration that was built must
// hold together.
#include "../test/amf_fixture.h"
#include "amfparser.h"
#include "orvu_fuzz_seeds.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <exception>

namespace OCIO = OCIO_NAMESPACE;
using namespace amftest;

namespace {

std::pair<std::string, std::string> seed(const char* name, const QByteArray& document)
{
    return {name, document.toStdString()};
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const QByteArray look = cdlLook("1.1 1.0 0.9", "0.01 0 -0.01", "1 1 1", "0.9", " applied=\"false\"");
    const QByteArray fileInput = "    <aces:inputTransform>\n      <aces:file>luts/grade.cube</aces:file>\n"
                                 "    </aces:inputTransform>\n";
    orvufuzz::writeSeedsAndExitIfAsked({
        seed("idt_odt.amf", amfDocument(inputById(kLogC4Idt) + outputById(kRec709Odt))),
        seed("look.amf", amfDocument(inputById(kLogC3Idt) + look + outputById(kHlgRrtOdt))),
        seed("lmt.amf", amfDocument(inputById(kLogC4Idt) + "    <aces:lookTransform>\n      <aces:transformId>"
                                    + kGamutCompressLmt + "</aces:transformId>\n    </aces:lookTransform>\n"
                                    + outputById(kRec709Odt))),
        seed("inverse.amf", amfDocument(inputById(kRec709InvOdt, " applied=\"true\"") + outputById(kRec709Odt),
                                        "<aces:uuid>urn:uuid:0f3d1a2b-0000-4000-8000-000000000001</aces:uuid>")),
        seed("file.amf", amfDocument(fileInput + outputById(kRec709Odt))),
        seed("empty.amf", amfDocument("")),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const bool ready = [] {
        if (!dir.isValid())
            std::abort();
        writeFile(dir.filePath(QStringLiteral("luts/grade.cube")), gainCube(0.5));
        return true;
    }();
    (void)ready;
    const QString path = dir.filePath(QStringLiteral("in.amf"));
    writeFile(path, QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    auto info = std::make_shared<OCIO::AMFInfo>();
    try {
        OCIO::ConstConfigRcPtr config = OCIO::CreateFromAMF(info, path.toUtf8().constData());
        if (!config)
            std::abort();
        config->validate();
    } catch (const std::exception&) {
        // Refused with a message: what a bad document must end in.
    }
    return 0;
}
