// The system configuration section and the two factory-reset levels it commands.
#include "tavoconfig.h"

#include "qt/configjson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Merges partial requests into the stored system section and carries out the soft and hard factory
// resets. setSystemConfig looks for a reset flag first and, if one is true, hands over to
// factoryReset and ignores the rest of the request. Otherwise it copies the fields that were sent,
// stores the section and has the library handler rescan two preset lists. factoryReset deletes
// files through the removal helpers, which decide what may go, and then calls reinit to rebuild
// the stores.
constexpr double kFanSpeedMin = 0;
constexpr double kFanSpeedMax = 255;

// Works on the text of the path and does not resolve links, which lets isWithin compare plain
// strings: "/a/b/../c/" becomes "/a/c".
QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// True when folder is inside (or is) other.
bool isWithin(const QString& folder, const QString& other)
{
    // The added slash keeps siblings apart: "/data/config2" is not inside "/data/config".
    return folder == other || folder.startsWith(other + QLatin1Char('/'));
}

bool removeFileIfPresent(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so the link test is needed to have
    // such a link removed too.
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(path);
}

void reportError(const char* format, const QString& path)
{
    std::fprintf(stderr, format, path.toLocal8Bit().constData());
}

} // namespace

bool TavoConfig::isAuthEnabled() const
{
    const OAISystemConfig config = systemConfig();
    return config.is_authentication_enable_Set() && config.isAuthenticationEnable();
}

bool TavoConfig::setSystemConfig(const OAISystemConfig& request)
{
    // The hard reset wins when both flags are true. Neither flag is copied into the section below,
    // so a flag sent as false leaves no trace.
    if (request.is_factory_reset_Set() && request.isFactoryReset())
        return factoryReset(true);
    if (request.is_factory_preset_Set() && request.isFactoryPreset())
        return factoryReset(false);

    OAISystemConfig config = systemConfig();
    if (request.is_host_name_Set())
        config.setHostName(request.getHostName());
    if (request.is_system_organization_name_Set())
        config.setSystemOrganizationName(request.getSystemOrganizationName());
    if (request.is_ssdp_enable_Set())
        config.setSsdpEnable(request.isSsdpEnable());
    if (request.is_identify_Set())
        config.setIdentify(request.isIdentify());
    if (request.is_update_request_Set())
        config.setUpdateRequest(request.isUpdateRequest());
    if (request.is_reboot_Set())
        config.setReboot(request.isReboot());
    if (request.is_transform_mode_Set())
        config.setTransformMode(request.getTransformMode());
    if (request.is_preview_anc_enable_Set())
        config.setPreviewAncEnable(request.isPreviewAncEnable());
    if (request.is_authentication_enable_Set()) {
        config.setAuthenticationEnable(request.isAuthenticationEnable());
        // The login switches before the section is stored, also when the value is unchanged.
        if (request.isAuthenticationEnable())
            emit authEnabled();
        else
            emit authDisabled();
    }
    // A speed outside 0 to 255 is skipped and the stored one stays, while the other fields still
    // apply.
    if (request.is_fan_speed_Set() && request.getFanSpeed() >= kFanSpeedMin
        && request.getFanSpeed() <= kFanSpeedMax)
        config.setFanSpeed(request.getFanSpeed());
    if (request.is_startup_preset_Set())
        config.setStartupPreset(request.getStartupPreset());

    const bool result = insert(config);
    if (m_libraryHandler) {
        m_libraryHandler->scanAndInsertLibrary(QStringLiteral("sp"),
                                               QStringLiteral("systemPresetLibrary"), 10);
        m_libraryHandler->scanAndInsertLibrary(QStringLiteral("op"),
                                               QStringLiteral("veliaPresetLibrary"), 10);
    }
    return result;
}

// Removes one of the folders the store was started with, with all its content. Refuses an
// empty path, the root, a link, and a folder that holds the configuration folder; links inside
// are removed, never followed. A missing folder counts as removed.
bool TavoConfig::removeOwnedFolder(const QString& folder) const
{
    if (folder.trimmed().isEmpty())
        return false;
    const QFileInfo info(folder);
    // Tested before exists(), which follows links: a dangling link would otherwise count as a
    // missing folder and report success.
    if (info.isSymLink())
        return false;
    if (!info.exists())
        return true;
    const QString path = cleanAbsolute(folder);
    if (path == QLatin1String("/") || !info.isDir())
        return false;
    // The question is whether the configuration folder lies inside path. With "/data/config" as
    // that folder, "/data" and "/data/config" are refused, while "/data/config/lib" may go.
    if (!m_configDir.isEmpty() && isWithin(cleanAbsolute(m_configDir), path))
        return false;
    return QDir(path).removeRecursively();
}

// Removes the "*.log" files of the log folder (links as links); false when one stays.
bool TavoConfig::removeLogFiles(const QString& folder) const
{
    if (folder.trimmed().isEmpty())
        return true;
    const QFileInfo info(folder);
    if (info.isSymLink())
        return false;
    QDir dir(folder);
    if (!dir.exists())
        return true;
    bool ok = true;
    // Name filters ignore case by default, so "OLD.LOG" matches as well. QDir::System brings in
    // links whose target is gone.
    const QStringList names =
        dir.entryList({QStringLiteral("*.log")}, QDir::Files | QDir::System | QDir::Hidden,
                      QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        if (!QFile::remove(dir.filePath(name))) {
            reportError("ERROR removing library log file '%s' during hard factory reset\n", name);
            ok = false;
        }
    }
    return ok;
}

// A failed removal does not stop the later steps; the result is false when at least one removal
// failed or was refused.
bool TavoConfig::factoryReset(bool hard)
{
    // Copied before the reset, because the list can no longer be read back once the stores are
    // rebuilt.
    const QList<OAINetDevice> devices = allNetDevices();
    bool ok = true;

    const QString primaryPath = m_primary->configFilePath();
    if (!removeFileIfPresent(primaryPath)) {
        reportError("ERROR removing primary configuration file '%s' during factory reset\n",
                    primaryPath);
        ok = false;
    }

    bool keepNetwork = false;
    if (hard) {
        // The first device decides for the whole list: "DHCP" there keeps all devices as they are,
        // another value or an unset one lets the network defaults return.
        keepNetwork = !devices.isEmpty() && devices.first().getConfig().is_ip_config_Set()
                      && devices.first().getConfig().getIpConfig().asJson()
                             == QLatin1String("DHCP");

        const QString secondaryPath = m_secondary->configFilePath();
        if (!removeFileIfPresent(secondaryPath)) {
            reportError("ERROR removing secondary configuration file '%s' during hard factory "
                        "reset\n",
                        secondaryPath);
            ok = false;
        }
        for (const char* key : {"libDir", "presetDir"}) {
            const QString folder = option(key);
            if (!removeOwnedFolder(folder)) {
                reportError("ERROR removing library directory '%s' during hard factory reset\n",
                            folder);
                ok = false;
            }
        }
        // The call stands to the left of && so that it runs even when ok is already false.
        ok = removeLogFiles(option("logDir")) && ok;
        ok = removeFileIfPresent(m_wifiPassFile) && ok;
        ok = removeFileIfPresent(m_authPassFile) && ok;
        emit authReset();
    }

    // After a hard reset the secondary store must start from its removed file.
    reinit(false, !hard);

    // Must follow reinit, which would otherwise put the network defaults over the kept devices.
    if (hard && keepNetwork)
        insert(devices);
    return ok;
}
