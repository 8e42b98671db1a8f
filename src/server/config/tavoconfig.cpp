// Store frame: construction, (re)initialisation, loading, saving, section getters and inserts.
#include "tavoconfig.h"

#include "sectionjson.h"
#include "sectionkeys.h"
#include "veliasignature.h"

#include "qt/configjson.h"

#include <QDebug>
#include <QDir>
#include <QStorageInfo>
#include <QTimer>

using sectionjson::arrayOf;
using sectionjson::modelFrom;

namespace {

constexpr int kConfigVersion = 2;
// Counted from the end of the initialisation that armed the timer, so the recall runs from the
// event loop about five seconds later.
constexpr int kStartupPresetDelayMs = 5000;
const char* const kDefaultMountConfigDir = "/mnt/config";

// Keys of the primary store that live in memory only.
constexpr const char* kMemoryOnlyKeys[] = {
    "fileInfos",     "1dLutLibrary",   "3dLutLibrary",        "matrixLibrary",
    "imageLibrary",  "overlayLibrary", "amfLibrary",          "systemPresetLibrary",
    "veliaPresetLibrary",
};

// The model is built from a copy of the stored object. Changing it does not change the store; that
// takes an insert or a setter.
template <class Model>
Model section(const orvu::ConfigJson& store, const char* key)
{
    return modelFrom<Model>(store.valueAsObject(QString::fromLatin1(key)));
}

// Stores the object as the whole section: a field it lacks is gone afterwards. Partial updates
// must therefore be merged with the stored section before they get here.
bool put(orvu::ConfigJson& store, const char* key, const QJsonObject& object)
{
    return store.insert(QString::fromLatin1(key), object);
}

} // namespace

TavoConfig::TavoConfig(const QMap<QString, QVariant>& options,
                       LibraryHandlerFactory libraryHandlerFactory)
    : QObject(nullptr)
    , m_options(options)
    , m_libraryHandlerFactory(std::move(libraryHandlerFactory))
{
    // Must be set before init, which builds the path of the login password file from it.
    m_configDir = option("configDir");
    setVeliaSigningKey(option("veliaSigningKey").toUtf8());
    init(true);
}

TavoConfig::~TavoConfig()
{
    // The handler was created with a pointer to this object, so it goes first, while the three
    // stores still exist.
    m_libraryHandler.reset();
    m_primary.reset();
    m_secondary.reset();
    m_statusStore.reset();
}

// An option that was not given reads as an empty string, the same as one given empty.
QString TavoConfig::option(const char* key) const
{
    return m_options.value(QString::fromLatin1(key)).toString();
}

QString TavoConfig::authPassPath() const
{
    return m_authPassFile;
}

QString TavoConfig::wifiPassPath() const
{
    return m_wifiPassFile;
}

// Fixes keepSecondaryChanges to true; only a direct call of reinit can drop unsaved secondary
// changes.
void TavoConfig::init(bool startTimer)
{
    reinit(startTimer, true);
}

// Makes new primary and secondary stores on every call, so no reference to either may be kept
// across it. The status store, the library handler and the two password paths are made on the
// first call only, which keeps a handler pointer that was handed out valid. m_initialized tells
// the two cases apart and is set at the very end.
void TavoConfig::reinit(bool startTimer, bool keepSecondaryChanges)
{
    const QString dir = option("configDir");
    // The secondary store is rebuilt from its file: write pending changes first so that a
    // re-initialisation does not drop them (a hard reset removes the file on purpose).
    if (m_initialized && keepSecondaryChanges && m_secondary)
        m_secondary->save();

    m_primary = std::make_unique<orvu::ConfigJson>(
        option("primaryConfigFile"), option("primaryConfigFileExt"), dir,
        m_options.value(QStringLiteral("configReset")).toBool(), kConfigVersion);
    m_secondary = std::make_unique<orvu::ConfigJson>(option("secondaryConfigFile"),
                                                     option("secondaryConfigFileExt"), dir,
                                                     false, kConfigVersion);
    // The list belongs to the store object, so it has to be given again to each new primary store,
    // before anything can save it.
    for (const char* key : kMemoryOnlyKeys)
        m_primary->addKeyToExcludeFromSaveList(QString::fromLatin1(key));
    // The new stores are not watched yet when they take the place of the old ones, so the kept
    // answers are dropped by hand.
    storesChanged();
    // The connections of the previous stores ended with those objects; without new ones, later
    // changes would leave outdated answers in the memo.
    watchStore(*m_primary);
    watchStore(*m_secondary);

    if (!m_initialized) {
        m_statusStore = std::make_unique<orvu::ConfigJson>(
            QStringLiteral("statusConfig"), QStringLiteral("json"), dir, false, kConfigVersion);
        watchStore(*m_statusStore);
        // The factory receives this store while its constructor is still running: the three stores
        // exist, but nothing is loaded and the password paths are still empty. A handler may keep
        // the pointer at this point but should not expect sections.
        if (m_libraryHandlerFactory)
            m_libraryHandler = m_libraryHandlerFactory(this);
        QString mountDir = option("mountConfigDir");
        if (mountDir.isEmpty())
            mountDir = QString::fromLatin1(kDefaultMountConfigDir);
        m_wifiPassFile = QDir(mountDir).filePath(QStringLiteral("wifiPass"));
        // One login password file for the REST service and the hard reset.
        m_authPassFile = QDir(m_configDir).filePath(QStringLiteral("authPass"));
        // Only the first initialisation passes the reset option to load; later ones load with
        // false.
        load(m_options.value(QStringLiteral("configReset")).toBool());
    } else {
        load(false);
    }

    // Comes after load so that the current build information replaces whatever a configuration
    // file brought along.
    insert(currentBuildInfo());
    initStatusInfo();

    // With this object as the context, the timer does nothing once the store is destroyed. Each
    // call with startTimer true arms a further single shot.
    if (startTimer)
        QTimer::singleShot(kStartupPresetDelayMs, this, [this] { runStartupPreset(); });
    m_initialized = true;
}

// Reads the three stores, then writes a set of sections back with their unset fields filled in.
// All three stores must exist, and the order matters where a step reads a section that an earlier
// one completed, as the library scan does.
void TavoConfig::load(bool reset)
{
    m_primary->load(reset);
    m_secondary->load(reset);
    m_statusStore->load(reset);
    // Ends the kept answers after the reload without relying on the stores to signal each loaded
    // value.
    storesChanged();

    doStagesDefaults();
    doRouteDefaults();
    doLibraryControlDefaults();
    doFrameStoreDefaults();
    doOverlayDefaults();
    // doSdiDefaults and doOutputDefaults work on a copy and return it, so the result has to be
    // inserted. The key decides where it goes: the two status keys lead to the status store, the
    // two config keys to the primary.
    insert(QString::fromLatin1(keys::kSdiInputStatus), doSdiDefaults(getSdiInputStatus()));
    insert(QString::fromLatin1(keys::kOutputStatus), doOutputDefaults(getOutputStatus()));
    insert(QString::fromLatin1(keys::kSdiInputConfig), doSdiDefaults(getSdiInputConfig()));
    insert(QString::fromLatin1(keys::kOutputConfig), doOutputDefaults(getOutputConfig()));

    OAIPreview preview = getPreviewImage();
    // Runs only when no image is set, so a preview that the status store already holds is left as
    // it is when load runs again.
    if (!preview.is_image_Set()) {
        preview.setImage(QByteArray(""));
        preview.setAncData(QByteArray(""));
        preview.setUserData1(QStringLiteral(""));
        preview.setUserData2(QStringLiteral(""));
        setPreviewImage(preview);
    }

    QList<OAINetDevice> devices = allNetDevices();
    // Guarantees at least one device, which makes devices[0] valid. Only this first device gets
    // defaults; further ones are stored back as they were read.
    if (devices.isEmpty())
        devices.append(OAINetDevice());
    filloutDefaults(0, devices[0]);
    insert(devices);

    // The return type of each getter selects the matching filloutDefaults and insert overloads,
    // and with the insert the store that is written.
    storeWithDefaults(wifiDeviceConfig());
    storeWithDefaults(wifiDeviceStatus());
    storeWithDefaults(systemConfig());
    storeWithDefaults(systemStatus());

    // The system presets are those of the transform mode: scanned once its default is in place
    // (a first start has no stored system configuration yet).
    if (m_libraryHandler)
        m_libraryHandler->scanLibraries();

    // An empty list is stored as an empty array, so the section holds an array even when no system
    // is listed.
    insert(allSystemDiscovers());

    storeWithDefaults(calibrationPattern());
}

bool TavoConfig::save()
{
    // Both saves run before their results are combined; joining the calls with && would skip the
    // secondary store after a failed primary one.
    const bool primary = m_primary->save();
    const bool secondary = m_secondary->save();
    const bool saved = primary && secondary;
    // Logs only when the outcome changes: for the results failed, failed, saved, there is one
    // error and then one note that saving works again. The reason kept in m_saveFailure is that of
    // the first failure in the row.
    if (!saved && !m_saveFailed) {
        const QStorageInfo storage(m_configDir);
        // Less than 65536 bytes free is reported as a full disk; anything else gets the general
        // message. Validity is tested first because bytesAvailable is -1 for an invalid volume,
        // which would pass for a full one.
        m_saveFailure = storage.isValid() && storage.bytesAvailable() < 64 * 1024
                            ? QStringLiteral("no space left for the configuration in %1").arg(m_configDir)
                            : QStringLiteral("the configuration cannot be written to %1").arg(m_configDir);
        qCritical().noquote() << "TavoConfig::save():" << m_saveFailure;
    } else if (saved && m_saveFailed) {
        qInfo().noquote() << "TavoConfig::save(): the configuration is saved again";
        m_saveFailure.clear();
    }
    // Updated last, since both branches above compare the new result with the previous one.
    m_saveFailed = !saved;
    return saved;
}

void TavoConfig::runStartupPreset()
{
    const OAISystemConfig system = systemConfig();
    if (!m_libraryHandler)
        return;
    QString error;
    // Presets count from 1, so an unset field, a 0 and a negative number all lead to the saved
    // dynamic LUTs instead.
    if (system.is_startup_preset_Set() && system.getStartupPreset() >= 1)
        m_libraryHandler->loadPreset(system.getStartupPreset(), error);
    else
        m_libraryHandler->loadDynamicLutsWhenNoPreset(error);
}

void TavoConfig::watchStore(orvu::ConfigJson& store)
{
    // Direct: a store changed from another thread ends the kept answers before it returns.
    connect(&store, &orvu::ConfigJson::valueChanged, this, [this] { storesChanged(); },
            Qt::DirectConnection);
    // Removing a key has its own signal; without this connection an answer could outlive the
    // section it was made from.
    connect(&store, &orvu::ConfigJson::keyRemoved, this, [this] { storesChanged(); },
            Qt::DirectConnection);
}

void TavoConfig::storesChanged()
{
    QMutexLocker locker(&m_memoMutex);
    // The count and the map change under one lock, so memo cannot see the new generation together
    // with the old answers.
    ++m_storeGeneration;
    m_memo.clear();
}

QByteArray TavoConfig::memoAnswer(const char* name, const std::function<QByteArray()>& make) const
{
    // Shares one map with memo, so a name must stand for the same answer in every caller;
    // otherwise one would receive what another had kept.
    return memo(name, [&make] { return QVariant(make()); }).toByteArray();
}

// Looks the name up under the lock, makes a missing answer without it, then takes the lock again
// to keep the result. Two threads that miss at the same time may both call make, and each returns
// its own answer.
QVariant TavoConfig::memo(const char* name, const std::function<QVariant()>& make) const
{
    // A copy of the name, so the kept entry does not depend on how long the caller's text lives.
    const QByteArray key(name);
    quint64 generation = 0;
    {
        QMutexLocker locker(&m_memoMutex);
        const auto it = m_memo.constFind(key);
        if (it != m_memo.constEnd())
            return it.value();
        generation = m_storeGeneration;
    }
    // The lock is not held here: the mutex is not recursive, and a store change made by make on
    // this thread would reach storesChanged, which takes the same mutex, and block for good.
    const QVariant answer = make();
    // A change while the answer was made leaves it unkept: it may hold the older state.
    QMutexLocker locker(&m_memoMutex);
    // If the generation was 7 at the lookup and a change made it 8 meanwhile, the answer goes to
    // this caller only and the next call makes a new one.
    if (m_storeGeneration == generation)
        m_memo.insert(key, answer);
    return answer;
}

// With the status key "outputStatus", the key "outputStatus" gives the status store and
// "outputConfig" the primary. The method can be const and still return a store that can be
// changed, because unique_ptr does not pass constness on to its object.
orvu::ConfigJson& TavoConfig::storeFor(const QString& key, const char* statusKey) const
{
    return key == QLatin1String(statusKey) ? *m_statusStore : *m_primary;
}

// Getters.
OAISDI TavoConfig::getSdiInputStatus() const { return section<OAISDI>(*m_statusStore, keys::kSdiInputStatus); }
OAISDI TavoConfig::getSdiInputConfig() const { return section<OAISDI>(*m_primary, keys::kSdiInputConfig); }
OAIOutputConfig TavoConfig::getOutputStatus() const { return section<OAIOutputConfig>(*m_statusStore, keys::kOutputStatus); }
OAIOutputConfig TavoConfig::getOutputConfig() const { return section<OAIOutputConfig>(*m_primary, keys::kOutputConfig); }
// Kept in the primary store, yet reinit writes it anew after each load, so a value from a file
// does not last.
OAIBuildInfo TavoConfig::buildInfo() const { return section<OAIBuildInfo>(*m_primary, keys::kBuildInfo); }
OAIPipelineStages TavoConfig::getStages() const { return section<OAIPipelineStages>(*m_primary, keys::kPipelineStages); }
// Library control sits in the status store although it is no measured state: it is not saved, and
// load fills its defaults in.
OAILibraryControl TavoConfig::getLibraryControl() const { return section<OAILibraryControl>(*m_statusStore, keys::kLibraryControl); }
OAIRouting TavoConfig::getRouting() const { return section<OAIRouting>(*m_primary, keys::kRouting); }
OAIFrameStore TavoConfig::getFrameStore() const { return section<OAIFrameStore>(*m_primary, keys::kFrameStore); }
OAIOverlay TavoConfig::getOverlay() const { return section<OAIOverlay>(*m_primary, keys::kOverlay); }
OAIPreview TavoConfig::getPreviewImage() const { return section<OAIPreview>(*m_statusStore, keys::kPreview); }
// Read from the secondary store, so the start-up preset number that runStartupPreset takes from
// here is not part of what a preset recall replaces.
OAISystemConfig TavoConfig::systemConfig() const { return section<OAISystemConfig>(*m_secondary, keys::kSystemConfig); }
OAISystemStatus TavoConfig::systemStatus() const { return section<OAISystemStatus>(*m_statusStore, keys::kSystemStatus); }
OAIAcesConfig TavoConfig::acesConfig() const { return section<OAIAcesConfig>(*m_primary, keys::kAcesConfig); }
OAIBbcConfig TavoConfig::bbcConfig() const { return section<OAIBbcConfig>(*m_primary, keys::kBbcConfig); }
OAIColorfrontConfig TavoConfig::colorfrontConfig() const { return section<OAIColorfrontConfig>(*m_primary, keys::kColorfrontConfig); }
OAINbcConfig TavoConfig::nbcConfig() const { return section<OAINbcConfig>(*m_primary, keys::kNbcConfig); }
OAIVeliaConfig TavoConfig::veliaConfig() const { return section<OAIVeliaConfig>(*m_primary, keys::kVeliaConfig); }
OAIStatus TavoConfig::status() const { return section<OAIStatus>(*m_statusStore, keys::kStatus); }
OAIAncCaptureFilter TavoConfig::ancCaptureFilter() const { return section<OAIAncCaptureFilter>(*m_primary, keys::kAncCaptureFilter); }
OAIWiFiDeviceConfig TavoConfig::wifiDeviceConfig() const { return section<OAIWiFiDeviceConfig>(*m_secondary, keys::kWifiConfig); }
OAIWiFiDeviceStatus TavoConfig::wifiDeviceStatus() const { return section<OAIWiFiDeviceStatus>(*m_statusStore, keys::kWifiStatus); }
OAICalibrationPattern TavoConfig::calibrationPattern() const { return section<OAICalibrationPattern>(*m_primary, keys::kCalibrationPattern); }

// Inserts: the section replaced whole.
bool TavoConfig::insert(const OAIPipelineStages& v) { return put(*m_primary, keys::kPipelineStages, v.asJsonObject()); }
// Must name the same store and key as getLibraryControl; a mismatch would compile, and the getter
// would simply not see what was stored. The same holds for each pair of getter and insert here.
bool TavoConfig::insert(const OAILibraryControl& v) { return put(*m_statusStore, keys::kLibraryControl, v.asJsonObject()); }
bool TavoConfig::insert(const OAIRouting& v) { return put(*m_primary, keys::kRouting, v.asJsonObject()); }
bool TavoConfig::insert(const OAIFrameStore& v) { return put(*m_primary, keys::kFrameStore, v.asJsonObject()); }
bool TavoConfig::insert(const OAIOverlay& v) { return put(*m_primary, keys::kOverlay, v.asJsonObject()); }
bool TavoConfig::insert(const OAISystemConfig& v) { return put(*m_secondary, keys::kSystemConfig, v.asJsonObject()); }
bool TavoConfig::insert(const OAISystemStatus& v) { return put(*m_statusStore, keys::kSystemStatus, v.asJsonObject()); }
bool TavoConfig::insert(const OAIAcesConfig& v) { return put(*m_primary, keys::kAcesConfig, v.asJsonObject()); }
bool TavoConfig::insert(const OAIBbcConfig& v) { return put(*m_primary, keys::kBbcConfig, v.asJsonObject()); }
bool TavoConfig::insert(const OAIColorfrontConfig& v) { return put(*m_primary, keys::kColorfrontConfig, v.asJsonObject()); }
bool TavoConfig::insert(const OAINbcConfig& v) { return put(*m_primary, keys::kNbcConfig, v.asJsonObject()); }
bool TavoConfig::insert(const OAIVeliaConfig& v) { return put(*m_primary, keys::kVeliaConfig, v.asJsonObject()); }
bool TavoConfig::insert(const OAIStatus& v) { return put(*m_statusStore, keys::kStatus, v.asJsonObject()); }
bool TavoConfig::insert(const OAIAncCaptureFilter& v) { return put(*m_primary, keys::kAncCaptureFilter, v.asJsonObject()); }
bool TavoConfig::insert(const OAICalibrationPattern& v) { return put(*m_primary, keys::kCalibrationPattern, v.asJsonObject()); }
bool TavoConfig::insert(const OAIWiFiDeviceConfig& v) { return put(*m_secondary, keys::kWifiConfig, v.asJsonObject()); }
bool TavoConfig::insert(const OAIWiFiDeviceStatus& v) { return put(*m_statusStore, keys::kWifiStatus, v.asJsonObject()); }
bool TavoConfig::insert(const OAIBuildInfo& v) { return put(*m_primary, keys::kBuildInfo, v.asJsonObject()); }
// Replaces the whole section despite its name: fields unset in the model are lost, unlike with the
// merging setters.
bool TavoConfig::setPreviewImage(const OAIPreview& v) { return put(*m_statusStore, keys::kPreview, v.asJsonObject()); }

bool TavoConfig::insert(const QList<OAISystemDiscover>& list)
{
    // The section is an array, so it cannot be read through section(), which expects an object.
    return m_statusStore->insert(QString::fromLatin1(keys::kDiscovers), arrayOf(list));
}

// Replaces the complete device list. To change one device, read them all, change the one and
// insert them all, as load does.
bool TavoConfig::insert(const QList<OAINetDevice>& list)
{
    return m_secondary->insert(QString::fromLatin1(keys::kNetDevices), arrayOf(list));
}

bool TavoConfig::insert(const QString& key, const OAISDI& value)
{
    // The caller's key is used as given: any text other than the status key, a misspelt one
    // included, is stored in the primary store under that text.
    return storeFor(key, keys::kSdiInputStatus).insert(key, value.asJsonObject());
}

bool TavoConfig::insert(const QString& key, const OAIOutputConfig& value)
{
    return storeFor(key, keys::kOutputStatus).insert(key, value.asJsonObject());
}

QString TavoConfig::getConfigFileExt() const
{
    // An extension option of "json" gives ".json"; an empty one gives just the dot.
    return QStringLiteral(".") + option("primaryConfigFileExt");
}
