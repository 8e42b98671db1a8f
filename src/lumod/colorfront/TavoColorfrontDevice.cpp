/*
 * Drives a video card whose 3D LUT holds either a cube rendered by the parametric engine or the
 * identity cube. initialize creates the engine and opens the card, start runs the shared set-up,
 * and release undoes initialize. The slots pass their settings to shared helpers, which reach this
 * object's state through view. The view also carries a hook back to setupColorfrontTransform, so
 * the shared set-up can have the cube rebuilt.
 */
#include "TavoColorfrontDevice.h"

#include "colorfront_settings.h"
#include "engine_device.h"
#include "triplet_request.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>

#include <cstring>

TavoColorfrontDevice::TavoColorfrontDevice(const QMap<QString, QVariant>& settings)
    : QObject(nullptr), settings(settings), deviceIndex(settings.value("device").toUInt())
{
    std::memset(&lutTable, 0, sizeof lutTable);
}

TavoColorfrontDevice::~TavoColorfrontDevice()
{
    delete engine;
}

// A null loader is refused before anything changes. Calling again replaces the engine, and the
// result depends on opening the card alone, not on the LUT folder.
bool TavoColorfrontDevice::initialize(TavoFirmware* loader)
{
    if (!loader)
        return false;
    firmware = loader;
    delete engine;
    engine = nullptr;

    // Only the configured folder is searched: a missing folder leaves the tables without
    // data, which the transform reports and answers with the identity cube.
    const QString folder = colorfront::engineFolder();
    qDebug() << "Colorfront path exists? " << folder << (QDir(folder).exists() ? "true" : "false");
    engine = new ParametricLut(QDir::toNativeSeparators(folder).toLocal8Bit().constData(), 65);
    int lutVersion = 0;
    int programVersion = 0;
    engine->getVersion(lutVersion, programVersion);
    qDebug() << "CF Version " << lutVersion << programVersion;

    return enginedevice::openCard(card, deviceIndex, savedTaskMode);
}

void TavoColorfrontDevice::release()
{
    qInfo() << "device(" << deviceIndex << ") release";
    delete engine;
    // Cleared so that the destructor does not delete it again and a later transform falls back to
    // the identity cube.
    engine = nullptr;
    enginedevice::releaseCard(card, savedTaskMode, firmware);
}

void TavoColorfrontDevice::start()
{
    qInfo() << "device(" << deviceIndex << ") start";
    // Set before the set-up so that settings arriving from now on go to the card. The input state
    // is read before setupDevice uses the shared view.
    running = true;
    {
        auto v = view();
        videosetup::readSdiInputState(v);
    }
    setupDevice(false);
}

void TavoColorfrontDevice::stop()
{
    qInfo() << "device(" << deviceIndex << ") stop";
    running = false;
}

bool TavoColorfrontDevice::bypassEnabled() const
{
    return videosetup::bypassEnabled(routing);
}

// The configuration is stored first because the transform and the view read the member. While
// stopped the card is left alone, but the overlay text is still sent.
void TavoColorfrontDevice::setColorfrontConfig(OpenAPI::OAIColorfrontConfig config)
{
    colorfrontConfig = config;
    if (running) {
        setupColorfrontTransform();
        auto v = view();
        videosetup::setupInputCSC(v, policy());
        videosetup::setupOutputCSC(v, policy());
    }
    emit setPipelineConfig(pipelineOutputConfig, colorfront::overlayText(colorfrontConfig));
}

void TavoColorfrontDevice::setStages(OpenAPI::OAIPipelineStages newStages)
{
    EngineDevice::setStages(*this, newStages);
}

void TavoColorfrontDevice::setFrameStore(OpenAPI::OAIFrameStore newFrameStore)
{
    EngineDevice::setFrameStore(*this, newFrameStore);
}

void TavoColorfrontDevice::requestRGBTripletExpectedValue(QJsonObject obj)
{
    // The engine's effect is not modelled: the expected output is the request itself.
    const std::array<int, 3> codes = triplet::requestedCodes(obj);
    qInfo() << "Got RGB Triplet object this far" << obj;
    emit setRGBTripletValueInFrameStore(triplet::answer(obj, codes, codes));
}

void TavoColorfrontDevice::setSdiInputConfig(OpenAPI::OAISDI config)
{
    EngineDevice::forward(*this, &videosetup::setSdiInputConfig, config);
}

void TavoColorfrontDevice::setOutputConfig(OpenAPI::OAIOutputConfig config)
{
    EngineDevice::forward(*this, &videosetup::setOutputConfig, config);
}

void TavoColorfrontDevice::setRouting(OpenAPI::OAIRouting newRouting)
{
    EngineDevice::forward(*this, &videosetup::setRouting, newRouting);
}

void TavoColorfrontDevice::setSdiInputState(OpenAPI::OAISDI state)
{
    // The latch chooses the state to apply: the lambda forwards the one it is handed, which need
    // not be the argument of this call.
    inputLatch.take(this, state, [this](const OpenAPI::OAISDI& newest) {
        EngineDevice::forward(*this, &videosetup::setSdiInputState, newest);
    });
}

// The flag is ignored, so every call runs the same full set-up.
void TavoColorfrontDevice::setupDevice(bool)
{
    auto v = view();
    videosetup::setupDevice(v, policy());
}

void TavoColorfrontDevice::write3DLUTtoHW()
{
    enginecube::writeToCard(card, 5, lutTable);
}

void TavoColorfrontDevice::initialize3DLUT()
{
    enginecube::fillIdentity(lutTable);
    write3DLUTtoHW();
}

void TavoColorfrontDevice::set3DLUTData(RGBValues<unsigned short>* values)
{
    // The transform renders straight into lutTable and passes that same table, so there is nothing
    // to copy then. Any other caller must supply a complete table, as the copy takes its full
    // size.
    if (values != lutTable.table.lut)
        std::memcpy(lutTable.table.lut, values, sizeof lutTable.table);
    write3DLUTtoHW();
}

// Rebuilds the colour converters and then the cube for the current configuration. Each path ends
// by writing a complete cube to the card: identity when disabled, bypassed, without an engine or
// after a failed render, otherwise the rendered one.
void TavoColorfrontDevice::setupColorfrontTransform()
{
    QElapsedTimer timer;
    timer.start();
    qDebug() << "Setting up CF Transform";
    auto v = view();
    videosetup::checkFirmware(v, policy());
    videosetup::setupInputCSC(v, policy());
    videosetup::setupOutputCSC(v, policy());

    if (!colorfrontConfig.isEnabled() || bypassEnabled() || !engine) {
        initialize3DLUT();
    } else {
        // Sent before the engine work starts, so that the receiver hears of it ahead of the new
        // cube.
        emit delayPreview(200);
        // Any mode other than TV is handled as live, the same split overlayText uses.
        if (static_cast<int>(colorfrontConfig.getMode().getValue()) == colorfront::ModeTV) {
            emit setTextLumaScale(0.92f);
            colorfront::applyTvMode(*engine, colorfront::tvSettingsOf(colorfrontConfig.getTvMode()));
        } else {
            emit setTextLumaScale(1.0f);
            colorfront::applyLiveMode(*engine, colorfront::liveSettingsOf(colorfrontConfig.getLiveMode()));
        }
        // The engine fills the table as a flat run of unsigned shorts, so the layout of RGBValues
        // must match the order in which it writes.
        auto* out = reinterpret_cast<unsigned short*>(lutTable.table.lut);
        if (engine->RenderLut(out, kLut3DHardwareEdge)) {
            set3DLUTData(lutTable.table.lut);
        } else {
            // A table the configuration needs is missing or could not be decoded: its zeros
            // would put black on air.
            qCritical() << "colorfront engine tables missing or unreadable in"
                        << colorfront::engineFolder() << "- loading the identity cube";
            initialize3DLUT();
        }
    }
    qInfo() << "Time Elapsed: " << timer.elapsed();
}

const videosetup::TavoVideoPolicy& TavoColorfrontDevice::policy()
{
    return videosetup::kColorfrontPolicy;
}

// Built anew for each operation. It points at the member configuration and its hook captures this
// object, so a view must not outlive the device.
videosetup::TavoVideoSetupView TavoColorfrontDevice::view()
{
    auto v = EngineDevice::view(*this);
    v.colorfrontConfig = &colorfrontConfig;
    v.hooks.transform = [this] { setupColorfrontTransform(); };
    return v;
}
