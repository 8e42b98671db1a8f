// Fuzzes the preset archive reader. The input is an archive unpacked into an
// empty folder; nothing may appear outside that folder, and inside it only
// folders and regular files. When the first input byte is odd, the target
// rewrites each member header's checksum before reading, so that the fuzzer
// reaches what lies behind the checksum.
#include "orvu_fuzz_seeds.h"
#include "tararchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kBlock = 512;

QTemporaryDir& runDir()
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    return dir;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
}

// A preset folder as the preset writer lays it out, packed by the archive writer.
std::string packedFolder(const QList<QPair<QString, QByteArray>>& files)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("preset"));
    QDir().mkpath(folder);
    for (const auto& f : files)
        writeFile(folder + QLatin1Char('/') + f.first, f.second);
    const QString archive = dir.filePath(QStringLiteral("preset.tar"));
    if (!tararchive::pack(archive, folder))
        std::abort();
    QFile in(archive);
    if (!in.open(QIODevice::ReadOnly))
        std::abort();
    return in.readAll().toStdString();
}

// Rewrites the checksum of every member header, walking the members by their size fields.
void fixChecksums(QByteArray& tar)
{
    int at = 0;
    while (at + kBlock <= tar.size()) {
        char* h = tar.data() + at;
        static const char kZero[kBlock] = {};
        if (std::memcmp(h, kZero, kBlock) == 0)
            return;
        std::memset(h + 148, ' ', 8);
        unsigned sum = 0;
        for (int i = 0; i < kBlock; ++i)
            sum += static_cast<unsigned char>(h[i]);
        char field[8];
        std::snprintf(field, sizeof field, "%06o", sum & 0777777);
        std::memcpy(h + 148, field, 7);
        h[155] = ' ';
        uint64_t size = 0;
        for (int i = 124; i < 136 && h[i] >= '0' && h[i] <= '7'; ++i)
            size = size * 8 + uint64_t(h[i] - '0');
        const uint64_t next = uint64_t(at) + kBlock + (size + kBlock - 1) / kBlock * kBlock;
        if (next > uint64_t(tar.size()))
            return;
        at = static_cast<int>(next);
    }
}

bool onlyFoldersAndFiles(const QString& folder)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() || !(info.isDir() || info.isFile()))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!std::getenv("ORVU_FUZZ_SEEDS"))
        return 0;
    const QByteArray config = R"({"v2": {"pipelineStages": {"lut3d_1": {"enabled": true}}}})";
    orvufuzz::writeSeedsAndExitIfAsked({
        {"preset.tar", std::string(1, '\0') + packedFolder({{"config.json", config},
                                                            {"lib/3d/01/grade.cube", "LUT_3D_SIZE 2\n"},
                                                            {"lib/3d/01/username", "grade.cube"}})},
        {"empty.tar", std::string(1, '\0') + packedFolder({})},
        {"pax_name.tar", std::string(1, '\0') + packedFolder({{"stage4/" + QString(150, QLatin1Char('n')) + ".cube", "x"}})},
        {"prefixed_name.tar", std::string(1, '\0') + packedFolder({{QString(90, QLatin1Char('n')) + "/" + QString(40, QLatin1Char('m')) + "/f", "x"}})},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    QByteArray tar(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    if (data[0] & 1)
        fixChecksums(tar);
    const QDir run(runDir().path());
    const QString archive = run.filePath(QStringLiteral("in.tar"));
    const QString folder = run.filePath(QStringLiteral("out"));
    writeFile(archive, tar);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QString error;
    const bool ok = tararchive::unpack(archive, folder, &error);
    if (!ok && (error.isEmpty() || error.contains(folder)))
        std::abort(); // a refusal says why, naming members, never the folder unpacked into
    // Nothing beside the archive and the target folder.
    const QStringList beside = run.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (beside != QStringList({QStringLiteral("in.tar"), QStringLiteral("out")}))
        std::abort();
    if (!onlyFoldersAndFiles(folder))
        std::abort();
    QDir(folder).removeRecursively();
    return 0;
}
