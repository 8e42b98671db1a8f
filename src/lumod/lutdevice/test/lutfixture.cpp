/*
 * Gives each test its own simulated card, file root and shared store, then removes the folder
 * again. SetUp creates the board before the firmware object and takes over Qt's message handler
 * last; makeDevice builds on that firmware, so it must run after SetUp. Messages land in a list
 * shared by the whole process, which a lock guards against messages from other threads. The board
 * helpers read what the simulated card applies, while the store helpers open the store by its key,
 * apart from the device under test.
 */
#include "lutfixture.h"

#include "kvx3syscallport.h"
#include "system/orvuplatformroot.h"

#include "OAILibraryEntry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QStringList>
#include <QtGlobal>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

QtMessageHandler gPrevious = nullptr;
QMutex gLinesLock;
QStringList gLines;
int gStoreCounter = 0;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        // The lock ends with this block, so the previous handler runs without it and may itself
        // log without a deadlock.
        QMutexLocker lock(&gLinesLock);
        gLines.append(message);
    }
    if (gPrevious && std::getenv("LUTDEVICE_TEST_VERBOSE"))
        gPrevious(type, context, message);
}

// The DMA requests that write card memory (frame and address forms, whole and segmented).
constexpr uint32_t kDmaWrites[] = {147, 149, 176, 178};

} // namespace

void LutBoard::clearLines()
{
    QMutexLocker lock(&gLinesLock);
    gLines.clear();
}

// Counts lines, not occurrences: a line holding the text twice adds 1.
int LutBoard::logged(const QString& text) const
{
    QMutexLocker lock(&gLinesLock);
    int n = 0;
    for (const QString& line : gLines)
        n += line.contains(text) ? 1 : 0;
    return n;
}

void LutBoard::SetUp()
{
    // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char pattern[] = "/tmp/lumod-lutdevice-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    _folder = pattern;
    _sim = _folder + "/sim";
    ::setenv("ORVU_KVX3_SIM", _sim.c_str(), 1);
    KVX3InstallSyscallPort(nullptr);
    orvu::setPlatformRoot(_folder + "/root");
    std::string error;
    ASSERT_TRUE(kvx3sim::CreateBoard(_sim, 0, 0x10922400, kvx3sim::ClockMode::Virtual, &error)) << error;
    _board = kvx3sim::Board::Open(_sim, 0, &error);
    ASSERT_TRUE(_board) << error;
    // The process ID keeps parallel test runs apart and the counter keeps tests within one run
    // apart.
    _shmKey = QStringLiteral("lutdevice-test-%1-%2").arg(::getpid()).arg(++gStoreCounter);
    _firmware = std::make_unique<TavoFirmware>(QMap<QString, QVariant>{{"device", 0}});
    clearLines();
    gPrevious = qInstallMessageHandler(collect);
}

// The handler goes back first, so messages from the teardown itself are not collected. The
// firmware object goes before the board it was made on, and the folder last, when nothing here
// uses it.
void LutBoard::TearDown()
{
    qInstallMessageHandler(gPrevious);
    _firmware.reset();
    _board.reset();
    orvu::setPlatformRoot("");
    ::unsetenv("ORVU_KVX3_SIM");
    std::system(("rm -rf '" + _folder + "'").c_str());
}

std::unique_ptr<LutProbe> LutBoard::makeDevice(bool startIt)
{
    QMap<QString, QVariant> settings{{"device", 0},
                                     {"libDir", QString::fromStdString(libDir())},
                                     {"extraDir", QString::fromStdString(extraDir())},
                                     {"dynLutKey", _shmKey}};
    auto device = std::make_unique<LutProbe>(settings);
    EXPECT_TRUE(device->initialize(_firmware.get()));
    if (startIt)
        device->start();
    return device;
}

Tavo1DLUTContainer LutBoard::latched1D(unsigned unit)
{
    Tavo1DLUTContainer t{};
    const std::vector<uint8_t> bytes = _board->LatchedLut(unit);
    EXPECT_EQ(bytes.size(), sizeof(t));
    // Copies no more than either side holds, so a wrong size fails the check above without reading
    // past the end.
    std::memcpy(&t, bytes.data(), std::min(bytes.size(), sizeof(t)));
    return t;
}

std::unique_ptr<Tavo3DLUTContainer> LutBoard::latched3D()
{
    auto t = std::make_unique<Tavo3DLUTContainer>();
    const std::vector<uint8_t> bytes = _board->LatchedLut(8);
    EXPECT_EQ(bytes.size(), sizeof(*t));
    std::memcpy(t.get(), bytes.data(), std::min(bytes.size(), sizeof(*t)));
    return t;
}

std::vector<uint32_t> LutBoard::allLoads()
{
    // Unit 8 sits at index 4, so the lists compared with this have five places.
    return {loads(0), loads(1), loads(2), loads(3), loads(8)};
}

void LutBoard::failNextDma()
{
    // Which request a transfer uses depends on its form, so one failure is armed for each of the
    // four.
    for (uint32_t number : kDmaWrites)
        ASSERT_TRUE(_board->FailRequests(number, 1, EIO));
}

std::unique_ptr<TavoAllLutsContainer> LutBoard::storeContents()
{
    TNDynLutShmHandler reader(_shmKey);
    auto all = std::make_unique<TavoAllLutsContainer>();
    EXPECT_TRUE(reader.retrieve(all.get()));
    return all;
}

void LutBoard::markStore()
{
    TNDynLutShmHandler writer(_shmKey);
    auto marker = std::make_unique<TavoAllLutsContainer>();
    // storeStillMarked compares against this same byte, so the two values must change together.
    std::memset(marker.get(), 0x5A, sizeof(*marker));
    ASSERT_TRUE(writer.store(marker.get()));
}

bool LutBoard::storeStillMarked()
{
    const auto all = storeContents();
    const auto* bytes = reinterpret_cast<const unsigned char*>(all.get());
    for (size_t i = 0; i < sizeof(*all); ++i) {
        if (bytes[i] != 0x5A)
            return false;
    }
    return true;
}

void LutBoard::writeFile(const std::string& path, const void* data, size_t bytes)
{
    std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
    ASSERT_TRUE(out.good()) << path;
}

void LutBoard::installFile(const std::string& path, const void* data, size_t bytes)
{
    writeFile(path + ".incoming", data, bytes);
    // Renaming gives the path a new inode in one step, so even equal bytes count as a new file.
    ASSERT_EQ(std::rename((path + ".incoming").c_str(), path.c_str()), 0) << path;
}

void LutBoard::writeText(const std::string& path, const std::string& text)
{
    writeFile(path, text.data(), text.size());
}

OpenAPI::OAIStage stageOf(const QString& json)
{
    OpenAPI::OAIStage s;
    s.fromJson(json);
    return s;
}

OpenAPI::OAIPipelineStages stagesOf(const QString& json)
{
    OpenAPI::OAIPipelineStages s;
    s.fromJson(json);
    return s;
}

OpenAPI::OAIPipelineStages stagesWithEntries(const int entries[7])
{
    static const char* const kNames[] = {"lut1d_1", "m3x3_2", "lut1d_2", "lut3d_1",
                                         "lut1d_3", "m3x3_3", "lut1d_4"};
    QJsonObject o;
    for (int n = 0; n < 7; ++n)
        o.insert(kNames[n], QJsonObject{{"enabled", true}, {"dynamic", false},
                                        {"libraryEntry", entries[n]}});
    return stagesOf(QString::fromUtf8(QJsonDocument(o).toJson()));
}

QList<OpenAPI::OAILibraryEntry> libraryOf(const QStringList& fileNames)
{
    QList<OpenAPI::OAILibraryEntry> list;
    for (const QString& name : fileNames) {
        OpenAPI::OAILibraryEntry e;
        e.setFileName(name);
        list.append(e);
    }
    return list;
}

Tavo1DLUTContainer shifted1D(int r, int g, int b)
{
    Tavo1DLUTContainer t;
    // The mask wraps: i = 4095 with r = 1 gives 0, so each value stays within 0..4095 and fits the
    // 1D stage.
    for (int i = 0; i < kLut1DHardwareEntries; ++i)
        t.lut[i] = {static_cast<short>((i + r) & 4095), static_cast<short>((i + g) & 4095),
                    static_cast<short>((i + b) & 4095)};
    return t;
}
