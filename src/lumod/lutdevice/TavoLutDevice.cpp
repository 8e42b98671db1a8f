// The LUT personality's construction, life cycle and the slots that only keep their data.
#include "TavoLutDevice.h"

#include "TavoFirmware.h"
#include "tavosupport.h"
#include "videosetup.h"

#include "kvx3devicescanner.h"

#include <QDebug>
#include <QProcessEnvironment>

namespace {

// The shared LUT store's key: a setting (environment LUMOD_DYNLUT_KEY for the daemon), so that
// tests never share the daemons' segment.
QString dynLutKey(const QMap<QString, QVariant>& settings)
{
    // The setting wins; the environment is read only when the setting is absent or empty, and the
    // default key serves when both are.
    QString key = settings.value(QStringLiteral("dynLutKey")).toString();
    if (key.isEmpty())
        key = QProcessEnvironment::systemEnvironment().value(QStringLiteral("LUMOD_DYNLUT_KEY"));
    return key.isEmpty() ? QString::fromLatin1(TNDynLutShmHandler::defaultKey) : key;
}

} // namespace

TavoLutDevice::TavoLutDevice(const QMap<QString, QVariant>& settings)
    : QObject(nullptr), settings(settings), shm(dynLutKey(settings))
{
    // A missing or non-numeric setting converts to 0, so index 0 is opened.
    deviceIndex = settings.value(QStringLiteral("device")).toUInt();
}

TavoLutDevice::~TavoLutDevice() = default;

bool TavoLutDevice::initialize(TavoFirmware* firmwareLoader)
{
    if (!firmwareLoader)
        return false;
    firmware = firmwareLoader;
    if (!CKVX3DeviceScanner::GetDeviceAtIndex(deviceIndex, card)) {
        qCritical() << "device(" << deviceIndex << ") open failed";
        return false;
    }
    if (!card.IsDeviceReady(false)) {
        qCritical() << "device(" << deviceIndex << ") not ready";
        return false;
    }
    qInfo() << "device(" << deviceIndex << ") open";
    // Read before the next line disables the tasks, because release() hands this value back to the
    // card; read later, it would be the disabled mode.
    card.GetEveryFrameServices(savedTaskMode);
    card.SetEveryFrameServices(KVX3_DISABLE_TASKS);
    card.ClearRouting();
    return true;
}

void TavoLutDevice::start()
{
    qInfo() << "device(" << deviceIndex << ") start";
    // While this is false, setFrameStore() and the library setters only store what they receive;
    // start() raises it, then brings the device up itself.
    running = true;
    initializeConfigs();
    readSdiInputState();
    setupDevice(false);
}

void TavoLutDevice::stop()
{
    qInfo() << "device(" << deviceIndex << ") stop";
    running = false;
}

void TavoLutDevice::release()
{
    qInfo() << "device(" << deviceIndex << ") release";
    // Its design is tried no more.
    videosetup::endDesignTries(firmware);
    // The saved task mode has to go back before Close() ends access to the card.
    if (card.IsOpen()) {
        card.SetEveryFrameServices(savedTaskMode);
        card.Close();
    }
}

void TavoLutDevice::initializeConfigs()
{
    // Input and output start alike; setStages() later replaces each on its own, when the stages
    // bring other values while running.
    OpenAPI::OAISDI config;
    config.setColorimetry(TavoSupport::oaiEnum<OpenAPI::OAIColorimetry>(1));
    config.setRgbRange(TavoSupport::oaiEnum<OpenAPI::OAIRgbRange>(1));
    config.setTransfer(TavoSupport::oaiEnum<OpenAPI::OAITransfer>(1));
    pipelineInputConfig = config;
    pipelineOutputConfig = config;
}

bool TavoLutDevice::bypassEnabled() const
{
    return videosetup::bypassEnabled(routing);
}

void TavoLutDevice::setFrameStore(const OpenAPI::OAIFrameStore& newFrameStore)
{
    const bool wasEnabled = frameStore.isEnabled();
    frameStore = newFrameStore;
    const KVX3VideoFormat format = TavoSupport::convertToKVX3(frameStore.getFormat());
    // A new format counts only with the store enabled: disabled before and after, it sets up
    // nothing, while a change of the enable flag does so even with the same format.
    if (running && (wasEnabled != frameStore.isEnabled()
                    || (frameStore.isEnabled() && format != videoFormat)))
        setupDevice(false);
}

void TavoLutDevice::setLutLibrary1D(QList<OpenAPI::OAILibraryEntry> list)
{
    qDebug() << "setLutLibrary1D";
    // Kept before the assignment, because the reload compares the old file names with the new
    // ones, entry by entry.
    const QList<OpenAPI::OAILibraryEntry> before = lut1DLibrary;
    if (!list.isSharedWith(lut1DLibrary))
        lut1DLibrary = list;
    reloadStagesOfChangedEntries(LibraryKind::Lut1D, before);
}

void TavoLutDevice::setLutLibrary3D(QList<OpenAPI::OAILibraryEntry> list)
{
    const QList<OpenAPI::OAILibraryEntry> before = lut3DLibrary;
    if (!list.isSharedWith(lut3DLibrary))
        lut3DLibrary = list;
    // If only entry 4 gets another file name, an enabled, non-dynamic 3D stage on entry 4 is
    // loaded again, unless its node has already read that very file.
    reloadStagesOfChangedEntries(LibraryKind::Lut3D, before);
}

void TavoLutDevice::setLibraryMatrix(QList<OpenAPI::OAILibraryEntry> list)
{
    const QList<OpenAPI::OAILibraryEntry> before = matrixLibrary;
    if (!list.isSharedWith(matrixLibrary))
        matrixLibrary = list;
    reloadStagesOfChangedEntries(LibraryKind::Matrix, before);
}

void TavoLutDevice::setLibraryControl(const OpenAPI::OAILibraryControl& control)
{
    libraryControl = control;
}

void TavoLutDevice::setStatus(const OpenAPI::OAIStatus& systemStatus)
{
    status = systemStatus;
}

QString TavoLutDevice::libraryPath(const char* kind, int entry) const
{
    // Entry 7 of kind "1d" gives a path ending in library/1d/07/; the closing slash lets callers
    // append the file name directly.
    return QStringLiteral("%1/library/%2/%3/")
        .arg(settings.value(QStringLiteral("libDir")).toString(), QLatin1String(kind))
        .arg(entry, 2, 10, QLatin1Char('0'));
}

QString TavoLutDevice::extraPath(const char* relative) const
{
    // Joined without a separator, so the slash has to come from the setting or from the argument.
    return settings.value(QStringLiteral("extraDir")).toString() + QLatin1String(relative);
}
