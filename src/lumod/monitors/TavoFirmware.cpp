#include "TavoFirmware.h"

#include "fpgaloadmark.h"
#include "workercard.h"

#include "RestEnvironment.h"
#include "kvx3card.h"
#include "kvx3devicescanner.h"
#include "kvx3utilsnames.h"
#include "qt/quitsignals.h"

#include <QDebug>
#include <QElapsedTimer>

namespace {

constexpr uint32_t kProductFirst = DEVICE_ID_TAVO_3DLUT;
constexpr uint32_t kNativeFirst = DEVICE_ID_PEXA5_3DLUT;
constexpr uint32_t kDesignCount = 8;
// The register that shows the design's device id.
constexpr uint32_t kBoardIdRegister = 50;
// The flash and FPGA programming register and its bit: the FPGA holds a design.
constexpr uint32_t kFlashProgramRegister = 17;
constexpr uint32_t kProgrammedBit = 1u << 9;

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

// The design the card holds: the id it shows while its FPGA is programmed, DEVICE_ID_NOTFOUND
// while it holds none. Read register by register, so that a card object on the device node
// alone (not opened through the scan) reads it too; false when the card does not answer.
bool readDesignHeld(CKVX3Card& card, KVX3DeviceID& id)
{
    uint32_t raw = 0;
    uint32_t flash = 0;
    if (!card.ReadRegister(kBoardIdRegister, raw) || !card.ReadRegister(kFlashProgramRegister, flash))
        return false;
    id = (flash & kProgrammedBit) ? KVX3DeviceID(raw) : DEVICE_ID_NOTFOUND;
    return true;
}

QString hexId(KVX3DeviceID id)
{
    return QString("0x%1").arg(static_cast<uint32_t>(id), 8, 16, QChar('0'));
}

QString modelName(KVX3DeviceID id)
{
    return QString::fromStdString(KVX3DeviceIDToString(id, false));
}

// "5 minutes", "1 minute"; below a minute (a load wait cut short) in seconds, below a second
// in milliseconds.
QString durationText(qint64 ms)
{
    if (ms < 1000)
        return QString("%1 ms").arg(ms);
    const bool minutes = ms >= 60000;
    const qint64 n = minutes ? ms / 60000 : ms / 1000;
    return QString("%1 %2%3").arg(n).arg(minutes ? "minute" : "second").arg(n == 1 ? "" : "s");
}

// Resumes the suspended driver when it goes out of scope, whatever path the load took.
class DriverResume
{
public:
    explicit DriverResume(CKVX3Card& card) : _card(card) {}
    ~DriverResume() { resume(); }
    // Leaves the driver suspended: the load goes on without this process.
    void cancel() { _done = true; }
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
      _loadWaitMs(envPositive("LUMOD_FPGA_LOAD_WAIT_MS", 300000))
{
    for (uint32_t n = 0; n < kDesignCount; ++n)
        bitfileTable.insert(KVX3DeviceID(kProductFirst + n), kImages[n]);
}

const char* const TavoFirmware::kLoadTroublePrefix = "The FPGA design load ";
const char* const TavoFirmware::kTroubleOverPrefix = "The FPGA design load is over: ";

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

bool TavoFirmware::designShown(KVX3DeviceID& id)
{
    // On the device node: the scan does not list a card whose design it does not know.
    lumodmonitors::DriverNode card;
    if (!card.openNode(deviceIndex))
        return false;
    return readDesignHeld(card, id);
}

bool TavoFirmware::replaceForeignDesign()
{
    if (!waitWhileWriting())
        return false;
    KVX3DeviceID shown = DEVICE_ID_NOTFOUND;
    if (!designShown(shown) || tavoDeviceID(shown) != DEVICE_ID_NOTFOUND)
        return false;
    qWarning().noquote() << "the card holds no design of the product's" << hexId(shown)
                         << ": the 3D-LUT design is loaded";
    loadedDeviceId = DEVICE_ID_NOTFOUND;
    return loadBitfile(DEVICE_ID_TAVO_3DLUT, false);
}

bool TavoFirmware::pauseUnlessQuit(unsigned long ms)
{
    // The quit signal's byte is left for the event loop, which ends lumod once the load has
    // been let go.
    if (!orvu::waitForQuitSignal(static_cast<int>(ms)))
        return true;
    _quitDuringLoad = true;
    return false;
}

bool TavoFirmware::waitWhileWriting()
{
    QString state;
    QString error;
    if (!_manager.read("state", state, error) || state != QLatin1String("write"))
        return true;
    qInfo().noquote() << "a design load is still going in: waited for before any other";
    QElapsedTimer writing;
    writing.start();
    qint64 overdue = _loadWaitMs;
    while (state == QLatin1String("write")) {
        if (!pauseUnlessQuit(static_cast<unsigned long>(_statePollMs)))
            return false;
        noteStillWriting(overdue, writing.elapsed(), QString());
        if (!_manager.read("state", state, error))
            break;
    }
    qDebug().noquote() << "fpga state" << (error.isEmpty() ? state : error);
    return true;
}

bool TavoFirmware::loadBitfile(KVX3DeviceID id, bool force)
{
    const KVX3DeviceID p = tavoDeviceID(id);
    if (p == DEVICE_ID_NOTFOUND)
        return p == loadedDeviceId && !force;
    // Whatever the manager is writing goes in first: a second image is never written over a
    // load (an earlier try's, or an earlier process's) that has not ended.
    if (!waitWhileWriting())
        return false;
    if (p == loadedDeviceId && !force) {
        // The design remembered is skipped only while the card holds it: a load that ended
        // late, a design changed behind this process or one the product does not know (a
        // fallback or factory image) leaves the card on another. A card that does not answer
        // is left to the caller's open.
        KVX3DeviceID shown = DEVICE_ID_NOTFOUND;
        if (!designShown(shown))
            return true;
        if (tavoDeviceID(shown) == p) {
            noteTroubleOver(QString("the card holds %1, the design needed").arg(bitfileTable.value(p)));
            return true;
        }
        loadedDeviceId = tavoDeviceID(shown);
    }
    qDebug().noquote() << "bitfile load start";
    const auto entry = bitfileTable.constFind(p);
    if (entry == bitfileTable.constEnd()) {
        qDebug().noquote() << "no bitfile for device id" << hexId(id);
        return false;
    }
    KVX3DeviceID loaded = DEVICE_ID_NOTFOUND;
    bool loadedRead = false;
    bool ended;
    QString why;
    {
        // Marked while the driver may be suspended, so that a lumod started after this one
        // ended inside the load resumes it.
        lumodmonitors::FpgaLoadMark mark(deviceIndex, entry.value());
        ended = loadImage(entry.value(), id, loaded, loadedRead, why);
        if (_quitDuringLoad) {
            mark.keep();
            qWarning().noquote() << "quit during the load of" << entry.value()
                                 << ": the load is left to the FPGA manager and the next lumod";
            return false;
        }
    }
    // Whatever became of the load, the design the card carries now is the one remembered,
    // so that the next request for a design loads it when it is not there.
    if (loadedRead)
        loadedDeviceId = tavoDeviceID(loaded);
    if (!ended) {
        noteFailedTry(p, why);
        return false;
    }
    if (loadedDeviceId == p) {
        qDebug().noquote() << "bitfile load complete";
        const int tries = (p == _failedDesign ? _failedTries : 0) + 1;
        noteTroubleOver(tries > 1 ? QString("%1 loaded after %2 tries").arg(entry.value()).arg(tries)
                                  : QString("%1 loaded").arg(entry.value()));
        return true;
    }
    qDebug().noquote() << "unexpected loaded device" << modelName(loaded) << hexId(loaded);
    noteFailedTry(p, loaded == DEVICE_ID_NOTFOUND
                      ? QString("the card holds no design after the load of %1").arg(entry.value())
                      : QString("the card shows design %1 after the load of %2")
                            .arg(hexId(loaded), entry.value()));
    return false;
}

void TavoFirmware::report(const QString& text)
{
    if (_report)
        _report(text, _troubleTold);
    _troubleTold = true;
}

void TavoFirmware::noteTroubleOver(const QString& how)
{
    // The trouble told last is no longer so: said, so that the newest line of it is true.
    if (_troubleTold && _report)
        _report(QString("%1%2.").arg(kTroubleOverPrefix, how), false);
    _troubleTold = false;
    _failedTries = 0;
    _failedDesign = DEVICE_ID_NOTFOUND;
}

void TavoFirmware::noteStillWriting(qint64& overdue, qint64 writingMs, const QString& image)
{
    if (writingMs < overdue)
        return;
    overdue += _loadWaitMs;
    qWarning().noquote() << "fpga load still going in after" << writingMs << "ms";
    report(QString("%1has not ended after %2: the FPGA manager is still writing %3. It is waited "
                   "for, and no other design is written meanwhile; if it does not end, restart "
                   "the unit.")
               .arg(kLoadTroublePrefix, durationText(writingMs),
                    image.isEmpty() ? QString("a design") : image));
}

void TavoFirmware::noteFailedTry(KVX3DeviceID p, const QString& why)
{
    if (p != _failedDesign)
        _failedTries = 0;
    _failedDesign = p;
    ++_failedTries;
    qWarning().noquote() << QString("load failed, try %1: %2").arg(_failedTries).arg(why);
    report(QString("%1failed and is tried again, try %2: %3. If it goes on failing, restart the "
                   "unit.")
               .arg(kLoadTroublePrefix).arg(_failedTries).arg(why));
}

void TavoFirmware::endFailedTries()
{
    if (_failedTries == 0)
        return;
    const QString tries = QString("%1 failed %2").arg(_failedTries).arg(_failedTries == 1 ? "try" : "tries");
    const QString image = bitfileTable.value(_failedDesign);
    qInfo().noquote() << "the load of" << image << "is not tried again after" << tries;
    if (_troubleTold)
        report(QString("%1of %2 is not tried again after %3: the personality that needs it has "
                       "stopped.")
                   .arg(kLoadTroublePrefix, image, tries));
    _failedTries = 0;
    _failedDesign = DEVICE_ID_NOTFOUND;
    _troubleTold = false;
}

bool TavoFirmware::loadImage(const QString& image, KVX3DeviceID id, KVX3DeviceID& loaded, bool& loadedRead,
                             QString& why)
{
    // A card whose FPGA holds a design the device library does not know (a fallback or
    // factory image) is not listed by the scan: it is loaded through its device node.
    CKVX3Card scanned;
    lumodmonitors::DriverNode node;
    CKVX3Card* opened = &scanned;
    if (!lumodmonitors::openCard(scanned, deviceIndex, false)) {
        if (!node.openNode(deviceIndex)) {
            qDebug() << "device(" << deviceIndex << ") open failed";
            why = QString("the card did not open for the load of %1").arg(image);
            return false;
        }
        opened = &node;
    }
    CKVX3Card& card = *opened;
    qDebug().noquote() << "suspend kvx3 driver";
    card.BitstreamLoad(true, false);
    DriverResume resume(card);
    // Every path ends with the driver resumed and the design the card then holds read; a
    // programmed bit that is clear is no design.
    auto readBack = [&] {
        resume.resume();
        loadedRead = true;
        if (!readDesignHeld(card, loaded))
            loaded = DEVICE_ID_NOTFOUND;
        card.Close();
    };
    qDebug().noquote() << "load bitfile" << image << modelName(id) << hexId(id);

    QString error;
    auto failed = [&](const char* operation, const char* file, const QString& argument) {
        qDebug().noquote() << "command failed" << operation << _manager.path(file) << argument
                           << error;
        why = QString("the %1 of the FPGA manager's %2 failed for the load of %3 (%4)")
                  .arg(operation, _manager.path(file), image, error);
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
    // than the polls: that is waited through to its end, however long (the driver stays
    // suspended and nothing else is written meanwhile), with a line each load wait it is
    // overdue; the polls count the other readings.
    bool operating = false;
    int polls = 0;
    QElapsedTimer writing;
    qint64 overdue = _loadWaitMs;
    QString state;
    for (;;) {
        if (!_manager.read("state", state, error))
            return failed("read", "state", QString());
        qDebug().noquote() << "fpga state" << state;
        if (!pauseUnlessQuit(static_cast<unsigned long>(_statePollMs))) {
            // The load goes on without this process: the driver stays suspended for it.
            resume.cancel();
            card.Close();
            return false;
        }
        operating = state.contains("operating");
        if (operating)
            break;
        if (state == QLatin1String("write")) {
            if (!writing.isValid())
                writing.start();
            noteStillWriting(overdue, writing.elapsed(), image);
        } else if (++polls >= _statePolls) {
            break;
        }
    }
    if (!operating) {
        qDebug().noquote() << "timeout waiting for bitfile load complete";
        why = QString("the FPGA manager ended the load of %1 with \"%2\"").arg(image, state);
        readBack();
        return false;
    }
    readBack();
    return true;
}
