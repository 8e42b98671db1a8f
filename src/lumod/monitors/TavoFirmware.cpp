#include "TavoFirmware.h"

#include "fpgaloadmark.h"
#include "workercard.h"

#include "RestEnvironment.h"
#include "kvx3card.h"
#include "kvx3devicescanner.h"
#include "kvx3utilsnames.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

namespace {

constexpr uint32_t kProductFirst = DEVICE_ID_TAVO_3DLUT;
constexpr uint32_t kNativeFirst = DEVICE_ID_PEXA5_3DLUT;
constexpr uint32_t kDesignCount = 8;

// The eight designs in id order: the 3D-LUT design and the seven Velia engine builds.
constexpr const char* kImages[kDesignCount] = {
    "tavo_3dlut.sbt",   "tavo_ve_cfg1.sbt", "tavo_ve_cfg2.sbt", "tavo_ve_cfg3.sbt",
    "tavo_ve_cfg4.sbt", "tavo_ve_cfg5.sbt", "tavo_ve_cfg6.sbt", "tavo_ve_cfg7.sbt",
};

// The design number of either form of id, or -1. The ids are compared as unsigned 32-bit
// words, DEVICE_ID_NOTFOUND (0xFFFFFFFF) included.
int designOf(KVX3DeviceID id)
{
    const uint32_t v = static_cast<uint32_t>(id);
    if (v - kProductFirst < kDesignCount)
        return static_cast<int>(v - kProductFirst);
    if (v - kNativeFirst < kDesignCount)
        return static_cast<int>(v - kNativeFirst);
    return -1;
}

QString hexId(KVX3DeviceID id)
{
    return QString("0x%1").arg(static_cast<uint32_t>(id), 8, 16, QChar('0'));
}

QString modelName(KVX3DeviceID id)
{
    return QString::fromStdString(KVX3DeviceIDToString(id, false));
}

// Resumes the suspended driver when it goes out of scope, whatever path the load took.
class DriverResume
{
public:
    explicit DriverResume(CKVX3Card& card) : _card(card) {}
    ~DriverResume() { resume(); }
    void resume()
    {
        if (_done)
            return;
        _done = true;
        qDebug().noquote() << "resume kvx3 driver";
        _card.BitstreamLoad(false, true);
    }

private:
    CKVX3Card& _card;
    bool _done = false;
};

} // namespace

TavoFirmware::TavoFirmware(const QMap<QString, QVariant>& settings)
    : QObject(nullptr),
      settings(settings),
      deviceIndex(settings.value("device").toUInt()),
      loadedDeviceId(DEVICE_ID_NOTFOUND),
      _statePolls(static_cast<int>(envPositive("LUMOD_FPGA_STATE_POLLS", 30))),
      _statePollMs(static_cast<int>(envPositive("LUMOD_FPGA_STATE_POLL_MS", 100))),
      _loadWaitMs(envPositive("LUMOD_FPGA_LOAD_WAIT_MS", 60000))
{
    for (uint32_t n = 0; n < kDesignCount; ++n)
        bitfileTable.insert(KVX3DeviceID(kProductFirst + n), kImages[n]);
}

TavoFirmware::~TavoFirmware()
{
    release();
}

KVX3DeviceID TavoFirmware::tavoDeviceID(KVX3DeviceID id)
{
    const int n = designOf(id);
    return n < 0 ? DEVICE_ID_NOTFOUND : KVX3DeviceID(kProductFirst + static_cast<uint32_t>(n));
}

KVX3DeviceID TavoFirmware::pexaDeviceID(KVX3DeviceID id)
{
    const int n = designOf(id);
    return n < 0 ? DEVICE_ID_NOTFOUND : KVX3DeviceID(kNativeFirst + static_cast<uint32_t>(n));
}

bool TavoFirmware::readCardDeviceId(KVX3DeviceID& id)
{
    CKVX3Card card;
    if (!lumodmonitors::openCard(card, deviceIndex))
        return false;
    id = card.GetDeviceID();
    card.Close();
    return true;
}

bool TavoFirmware::initialize()
{
    resumeInterruptedLoad();
    KVX3DeviceID raw = DEVICE_ID_NOTFOUND;
    if (!readCardDeviceId(raw))
        return false;
    loadedDeviceId = tavoDeviceID(raw);
    qDebug().noquote() << "device index " << deviceIndex << "  device" << modelName(raw) << hexId(raw);
    return true;
}

void TavoFirmware::release() {}

bool TavoFirmware::reloadBitfile()
{
    return loadBitfile(loadedDeviceId, true);
}

KVX3DeviceID TavoFirmware::designShown()
{
    CKVX3Card card;
    if (!CKVX3DeviceScanner::GetDeviceAtIndex(deviceIndex, card))
        return DEVICE_ID_NOTFOUND;
    const KVX3DeviceID id = card.IsDeviceReady(false) ? card.GetDeviceID() : DEVICE_ID_NOTFOUND;
    card.Close();
    return id;
}

bool TavoFirmware::loadBitfile(KVX3DeviceID id, bool force)
{
    const KVX3DeviceID p = tavoDeviceID(id);
    if (p == loadedDeviceId && !force) {
        // The design remembered is skipped only while the card shows no other one: a load
        // that ended after its wait, or a design changed behind this process, leaves the
        // card on another. A card that does not answer is left to the caller's open.
        const KVX3DeviceID shown = tavoDeviceID(designShown());
        if (shown == p || shown == DEVICE_ID_NOTFOUND)
            return true;
        loadedDeviceId = shown;
    }
    if (p == DEVICE_ID_NOTFOUND)
        return false;
    qDebug().noquote() << "bitfile load start";
    const auto entry = bitfileTable.constFind(p);
    if (entry == bitfileTable.constEnd()) {
        qDebug().noquote() << "no bitfile for device id" << hexId(id);
        return false;
    }
    KVX3DeviceID loaded = DEVICE_ID_NOTFOUND;
    bool loadedRead = false;
    bool ended;
    {
        // Marked while the driver may be suspended, so that a lumod started after this one
        // ended inside the load resumes it.
        const lumodmonitors::FpgaLoadMark mark(deviceIndex, entry.value());
        ended = loadImage(entry.value(), id, loaded, loadedRead);
    }
    // Whatever became of the load, the design the card carries now is the one remembered,
    // so that the next request for a design loads it when it is not there.
    if (loadedRead)
        loadedDeviceId = tavoDeviceID(loaded);
    if (!ended)
        return false;
    if (loadedDeviceId == p) {
        qDebug().noquote() << "bitfile load complete";
        return true;
    }
    qDebug().noquote() << "unexpected loaded device" << modelName(loaded) << hexId(loaded);
    return false;
}

bool TavoFirmware::loadImage(const QString& image, KVX3DeviceID id, KVX3DeviceID& loaded, bool& loadedRead)
{
    CKVX3Card card;
    if (!lumodmonitors::openCard(card, deviceIndex))
        return false;
    qDebug().noquote() << "suspend kvx3 driver";
    card.BitstreamLoad(true, false);
    DriverResume resume(card);
    // Every path ends with the driver resumed and the design the card then shows read.
    auto readBack = [&] {
        resume.resume();
        loaded = card.GetDeviceID();
        loadedRead = true;
        card.Close();
    };
    qDebug().noquote() << "load bitfile" << image << modelName(id) << hexId(id);

    QString error;
    auto failed = [&](const char* operation, const char* file, const QString& argument) {
        qDebug().noquote() << "command failed" << operation << _manager.path(file) << argument
                           << error;
        readBack();
        return false;
    };
    if (!_manager.write("flags", "0", error))
        return failed("write", "flags", "0");
    if (!_manager.write("firmware", image, error))
        return failed("write", "firmware", image);

    // The manager takes the write synchronously: from the write until the load ends "state"
    // reads "write", so every reading from here on is this load's, the first one included,
    // and "operating" is its end, never the previous design's. While it reads "write" the
    // image is still going in, which a large design or a slow flash makes last far longer
    // than the polls: that is waited for up to the load wait, the polls count the rest.
    bool operating = false;
    bool timedOut = false;
    int polls = 0;
    QElapsedTimer writing;
    while (!operating && !timedOut) {
        QString state;
        if (!_manager.read("state", state, error))
            return failed("read", "state", QString());
        qDebug().noquote() << "fpga state" << state;
        QThread::msleep(static_cast<unsigned long>(_statePollMs));
        operating = state.contains("operating");
        if (operating)
            break;
        if (state == QLatin1String("write")) {
            if (!writing.isValid())
                writing.start();
            timedOut = writing.elapsed() >= _loadWaitMs;
        } else {
            timedOut = ++polls >= _statePolls;
        }
    }
    if (!operating) {
        qDebug().noquote() << "timeout waiting for bitfile load complete";
        readBack();
        return false;
    }
    readBack();
    return true;
}
