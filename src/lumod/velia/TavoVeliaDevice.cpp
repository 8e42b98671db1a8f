/*
 * Runs the Velia colour transform on one KVX3 card, either by loading a 3D cube or by programming
 * engine registers, as the configuration demands. start() and the first configuration lead to
 * setupDevice(), which hands the shared video set-up a view of this object's state and a policy;
 * the view's hooks lead back to setupVeliaTransform() and neededDesign(). initialize() has to
 * succeed first, but start() and the first setVeliaConfig() may come in either order, because the
 * set-up is skipped until both have happened.
 */
#include "TavoVeliaDevice.h"

#include "engine_device.h"
#include "triplet_request.h"
#include "velia_settings.h"

#include <QDebug>
#include <QElapsedTimer>

#include <cstring>

namespace {
// Choices run from 0 to 8, and 0 is the 3D-LUT design.
constexpr int kEngineChoiceCount = 9;
} // namespace

TavoVeliaDevice::TavoVeliaDevice(const QMap<QString, QVariant>& settings)
    : QObject(nullptr), settings(settings), deviceIndex(settings.value("device").toUInt())
{
    // A zeroed cube is not a pass-through, so setupVeliaTransform() fills the table before it is
    // written to the card.
    std::memset(&lut3D, 0, sizeof lut3D);
}

TavoVeliaDevice::~TavoVeliaDevice() = default;

bool TavoVeliaDevice::initialize(TavoFirmware* loader)
{
    if (!loader)
        return false;
    firmware = loader;
    if (!enginedevice::openCard(card, deviceIndex, savedTaskMode))
        return false;
    engineChoiceMap.clear();
    for (int choice = 0; choice < kEngineChoiceCount; ++choice)
        engineChoiceMap.insert(choice, static_cast<KVX3DeviceID>(velia::engineDesign(choice).deviceId));
    return true;
}

void TavoVeliaDevice::release()
{
    qInfo() << "device(" << deviceIndex << ") release";
    enginedevice::releaseCard(card, savedTaskMode, firmware);
}

void TavoVeliaDevice::start()
{
    qInfo() << "device(" << deviceIndex << ") start";
    running = true;
    {
        // The input state is read even if no configuration has arrived and setupDevice() returns
        // early.
        auto v = view();
        videosetup::readSdiInputState(v);
    }
    setupDevice(false);
}

void TavoVeliaDevice::stop()
{
    // Only the flag changes here: the card stays open until release(), and a configuration that
    // arrives meanwhile is stored without programming the card.
    running = false;
    qInfo() << "device(" << deviceIndex << ") stop";
}

bool TavoVeliaDevice::bypassEnabled() const
{
    return videosetup::bypassEnabled(routing);
}

void TavoVeliaDevice::setVeliaConfig(OpenAPI::OAIVeliaConfig config)
{
    // Must be taken before the assignment, which would make the stored configuration count as set.
    const bool first = !veliaConfig.isSet();
    veliaConfig = config;
    if (running && first) {
        // The set-up the start left for the configuration, now with the design it needs.
        setupDevice(false);
    } else if (running) {
        // A later change redoes just the transform and the two colour space converters; a changed
        // engine choice still gets its design checked inside setupVeliaTransform().
        setupVeliaTransform();
        auto v = view();
        videosetup::setupInputCSC(v, policy());
        videosetup::setupOutputCSC(v, policy());
    }
    // Sent whether running or not, so the overlay text follows the stored configuration.
    emit setPipelineConfig(pipelineOutputConfig, velia::overlayText(veliaConfig));
}

void TavoVeliaDevice::setStages(OpenAPI::OAIPipelineStages newStages)
{
    EngineDevice::setStages(*this, newStages);
}

void TavoVeliaDevice::setFrameStore(OpenAPI::OAIFrameStore newFrameStore)
{
    EngineDevice::setFrameStore(*this, newFrameStore);
}

void TavoVeliaDevice::requestRGBTripletExpectedValue(QJsonObject obj)
{
    // The answer is predicted from the requested codes and the enabled flag, not measured on the
    // card.
    const std::array<int, 3> codes = triplet::requestedCodes(obj);
    const std::array<int16_t, 3> predicted =
        velia::predictTriplet(codes[0], codes[1], codes[2], veliaConfig.isEnabled());
    qInfo() << "xxxxxGot RGB Triplet object this far" << obj;
    emit setRGBTripletValueInFrameStore(triplet::answer(obj, codes, {predicted[0], predicted[1], predicted[2]}));
}

void TavoVeliaDevice::setSdiInputState(OpenAPI::OAISDI state)
{
    // The callback forwards the state the latch hands it, not the argument of this call.
    inputLatch.take(this, state, [this](const OpenAPI::OAISDI& newest) {
        EngineDevice::forward(*this, &videosetup::setSdiInputState, newest);
    });
}

void TavoVeliaDevice::setSdiInputConfig(OpenAPI::OAISDI config)
{
    EngineDevice::forward(*this, &videosetup::setSdiInputConfig, config);
}

void TavoVeliaDevice::setOutputConfig(OpenAPI::OAIOutputConfig config)
{
    EngineDevice::forward(*this, &videosetup::setOutputConfig, config);
}

void TavoVeliaDevice::setRouting(OpenAPI::OAIRouting newRouting)
{
    EngineDevice::forward(*this, &videosetup::setRouting, newRouting);
}

bool TavoVeliaDevice::configured() const
{
    if (veliaConfig.isSet())
        return true;
    qDebug() << "the set-up waits for the Velia configuration";
    return false;
}

void TavoVeliaDevice::setupDevice(bool)
{
    if (!configured())
        return;
    auto v = view();
    videosetup::setupDevice(v, policy());
}

void TavoVeliaDevice::setupVeliaTransform()
{
    if (!configured())
        return;
    QElapsedTimer timer;
    timer.start();
    const velia::VeliaSettings settingsNow = velia::settingsOf(veliaConfig);
    // Has to run before the engine record is built, which reads the derived parameters through
    // veliaParams().
    velia::deriveVeliaParams(settingsNow);
    // The engine choice (0, the 3D-LUT design, for "Render") and, on an engine design, the
    // pass-through direction when the conversion is off.
    engineRecord = velia::engineRecordForSettings(velia::veliaParams(), settingsNow);

    auto v = view();
    // The design check comes before any register or cube write, since both branches below program
    // the design it settles on.
    videosetup::checkFirmware(v, policy());

    if (engineRecord.engineChoice != 0) {
        setupVeliaWidget();
    } else {
        qDebug() << "ENGINE_LUT";
        if (!veliaConfig.isEnabled()) {
            // Disabled is pass-through, as the triplet prediction says.
            enginecube::fillIdentity(lut3D);
            write3DLUTtoHW();
        } else {
            if (!velia::RenderLut(kLut3DHardwareEdge))
                qWarning() << "velia render thread failed; the cube may be incomplete";
            set3DLUTData(velia::lutValues3D());
        }
    }
    qInfo() << "Time Elapsed: " << timer.elapsed();
}

void TavoVeliaDevice::setupVeliaWidget()
{
    // The writes go out in the order of the list; the cube is not touched on this path.
    for (const velia::RegisterWrite& w : velia::engineRegisterWrites(engineRecord))
        card.WriteRegister(w.reg, w.value);
}

void TavoVeliaDevice::set3DLUTData(RGBValues<unsigned short>* values)
{
    // Copying the table onto itself would be an overlapping memcpy, so that case only writes it
    // out. Any other source must hold a full table, as the copied size is that of lut3D.table.
    if (values != lut3D.table.lut)
        std::memcpy(lut3D.table.lut, values, sizeof lut3D.table);
    write3DLUTtoHW();
}

void TavoVeliaDevice::write3DLUTtoHW()
{
    enginecube::writeToCard(card, 20, lut3D);
}

KVX3DeviceID TavoVeliaDevice::neededDesign() const
{
    // From the configuration, so that the set-up checks the design before it programs the card.
    const int choice = veliaConfig.isSet() ? velia::engineChoiceForSettings(velia::settingsOf(veliaConfig))
                                           : engineRecord.engineChoice;
    // A choice that is not in the map, as when initialize() has not filled it yet, gives the LUT
    // design.
    return engineChoiceMap.value(choice, videosetup::kLutDesignId);
}

const videosetup::TavoVideoPolicy& TavoVeliaDevice::policy()
{
    return videosetup::kVeliaPolicy;
}

videosetup::TavoVideoSetupView TavoVeliaDevice::view()
{
    // Built afresh for each use. It points at veliaConfig and its hooks capture this, so a view
    // must not outlive the device.
    auto v = EngineDevice::view(*this);
    v.veliaConfig = &veliaConfig;
    v.hooks.transform = [this] { setupVeliaTransform(); };
    v.hooks.neededDesign = [this] { return neededDesign(); };
    return v;
}
