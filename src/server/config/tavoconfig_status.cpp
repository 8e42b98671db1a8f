// Build information and the start-up status record, rebuilt whole by every init.
#include "tavoconfig.h"

#include "buildinfo.h"

#include "qt/sysstatus.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

// Gathers what the unit reports about itself: a build description copied from the build record,
// and a start-up status made of clock readings, system facts, fixed texts and engine versions.
// initStatusInfo starts from an empty OAIStatus, has initVersionStatus add the rows of the version
// table, and stores the finished record with one insert.
const char* const tavo_catalog_number = "TBD";
const char* const tavo_system_support_info =
    "Support telephone: +1 555 0100 200\nSupport e-mail: support@tintora.example";

// Versions of the colour engines and LUT sets the unit carries.
constexpr std::pair<void (OAIStatus::*)(const QString&), const char*> kVersions[] = {
    {&OAIStatus::setColorfrontTransformVersion, "175"},
    {&OAIStatus::setColorfrontEngineVersion, "55234"},
    {&OAIStatus::setVeliaVersion, "1.1"},
    {&OAIStatus::setBbcLutVersion, "1.7"},
    {&OAIStatus::setNbcuLutVersion, "1.1"},
    {&OAIStatus::setAcesVersion, "1.3.0"},
};

} // namespace

OAIBuildInfo TavoConfig::currentBuildInfo()
{
    const orvu::tintora::BuildInfo* record = orvu::tintora::getBuildInfo();
    OAIBuildInfo info;
    info.setDate(QString::fromUtf8(record->buildDate));
    info.setTime(QString::fromUtf8(record->buildTime));
    info.setRepoident(QString::fromUtf8(record->sourceRevision));
    info.setBuildType(QString::fromUtf8(record->buildType));
    info.setAppVersion(QString::fromUtf8(record->appVersion));
    // The Qt the program runs with, not the one it was built against.
    info.setQtVersion(QString::fromLatin1(qVersion()));
    return info;
}

void TavoConfig::initVersionStatus(OAIStatus& status)
{
    // Each row pairs a pointer to a setter with its text, so another version needs just a new row,
    // provided its setter has the same signature.
    for (const auto& version : kVersions)
        (status.*version.first)(QString::fromLatin1(version.second));
}

void TavoConfig::initStatusInfo()
{
    OAIStatus status;
    // Date and time come from one reading of the clock, so they cannot disagree around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    status.setSystemDate(now.date().toString(Qt::TextDate));
    status.setSystemTime(now.time().toString(Qt::TextDate));
    status.setSystemUptime(orvu::SysStatus::uptime().toString());
    status.setSystemOsName(orvu::SysStatus::osProductName().toString());
    const QVariant serial = orvu::SysStatus::tintoraSerialNumber();
    // An invalid serial number becomes an empty string, so the field is set either way;
    // veliaConfigDataWrite copies it into "exporterId".
    status.setSystemSerialNumber(serial.isValid() ? serial.toString() : QString(""));
    status.setSystemCatalogNumber(QString::fromLatin1(tavo_catalog_number));
    status.setSystemAppSwVersion(QStringLiteral("TBD"));
    status.setSystemSupportInfo(QString::fromUtf8(tavo_system_support_info));
    status.setEulaAccepted(false);
    status.setShutdownTime(-1);
    status.setResetTime(-1);
    status.setCpuBusy(false);
    initVersionStatus(status);
    insert(status);
}
