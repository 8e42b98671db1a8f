/*
 * Sets up a simulated board, folders and an initialised firmware for each test, and gives tests
 * byte-level views of what the board latched. SetUp fills settings, which startDevice later hands
 * to each device, so it must run before any device is made. The identity builders produce the
 * expected bytes independently of the code under test.
 */
#include "lutsetdevice_fixture.h"

#include <QDir>
#include <QFile>

#include <cstring>

void LutSetDeviceTest::SetUp()
{
    MonitorBoard::SetUp();
    // Waits for frames return at once.
    _board->SetClockMode(kvx3sim::ClockMode::Virtual);
    ASSERT_TRUE(QDir().mkpath(libDir()));
    ASSERT_TRUE(QDir().mkpath(extraDir()));
    // The key ends in the last dash-separated part of the test folder's name, tying it to this
    // test's folder.
    settings = {{QStringLiteral("device"), 0u},
                {QStringLiteral("libDir"), libDir()},
                {QStringLiteral("extraDir"), extraDir()},
                {QStringLiteral("dynLutKey"), QStringLiteral("lutsets-test-%1").arg(QString::fromStdString(_folder).section('-', -1))}};
    firmware = std::make_unique<TavoFirmware>(settings);
    firmware->initialize();
}

void LutSetDeviceTest::TearDown()
{
    // Reverse order of SetUp: the firmware goes while the board still exists.
    firmware.reset();
    MonitorBoard::TearDown();
}

QString LutSetDeviceTest::libDir() const
{
    return QString::fromStdString(_folder) + QStringLiteral("/lib");
}

QString LutSetDeviceTest::extraDir() const
{
    return QString::fromStdString(_folder) + QStringLiteral("/opt");
}

QByteArray LutSetDeviceTest::latched(unsigned unit)
{
    const std::vector<uint8_t> bytes = _board->LatchedLut(unit);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

uint32_t LutSetDeviceTest::loads(unsigned unit)
{
    return _board->LutLoads(unit);
}

QByteArray LutSetDeviceTest::identity3D()
{
    // Lattice point k: 0, then 2048 k - 1.
    QByteArray bytes;
    auto v = [](int k) { return static_cast<uint16_t>(k == 0 ? 0 : 2048 * k - 1); };
    // Red runs fastest; 33 x 33 x 33 points of 6 bytes give 215622 bytes. v(1) is 2047 and v(32)
    // is 65535, the top of uint16_t.
    for (int b = 0; b < 33; ++b)
        for (int g = 0; g < 33; ++g)
            for (int r = 0; r < 33; ++r) {
                const uint16_t e[3] = {v(r), v(g), v(b)};
                bytes.append(reinterpret_cast<const char*>(e), sizeof e);
            }
    return bytes;
}

QByteArray LutSetDeviceTest::identity1D()
{
    QByteArray bytes;
    for (int16_t i = 0; i < 4096; ++i) {
        const int16_t e[3] = {i, i, i};
        bytes.append(reinterpret_cast<const char*>(e), sizeof e);
    }
    return bytes;
}

QByteArray LutSetDeviceTest::fileBytes(const QString& path)
{
    QFile file(path);
    // An unreadable file gives no bytes, which then differs from a full latched table.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

OpenAPI::OAIStage LutSetDeviceTest::stage(bool enabled, int entry, bool dynamic)
{
    OpenAPI::OAIStage s;
    s.setEnabled(enabled);
    s.setDynamic(dynamic);
    s.setLibraryEntry(entry);
    return s;
}
