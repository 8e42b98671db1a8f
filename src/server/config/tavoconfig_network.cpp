// Wired network devices, discovered systems and the Wi-Fi sections. The Wi-Fi password is
// handed to the system's Wi-Fi set-up through a file and never kept in the store.
#include "tavoconfig.h"

#include "secretfile.h"
#include "sectionjson.h"
#include "sectionkeys.h"

#include "qt/configjson.h"

using sectionjson::Field;
using sectionjson::listFrom;
using sectionjson::merged;

namespace {

// These lists decide what a merging setter takes over. A model member that is not named here is
// ignored when sent, so a new member must be added to its list as well as to the model.
const std::initializer_list<Field> kNetConfigFields = {{"ipConfig"}, {"ipChangeCommit"}};

const std::initializer_list<Field> kNetStatusFields = {
    {"name"},     {"mac"},        {"connected"}, {"dhcpState"},     {"interfaceSetupState"},
    {"ipAddressOffered"}, {"linkErrors"}, {"linkState"}, {"lldpName"}, {"lldpChassisId"},
    {"lldpPortId"}};

// One list serves both the active and the staged parameters, as they share a model type.
const std::initializer_list<Field> kNetParamsFields = {
    {"address"}, {"subnet"}, {"gateway"}, {"dnsServer1"}, {"dnsServer2"}, {"dnsSearch"}};

const std::initializer_list<Field> kWifiStatusFields = {
    {"name"},      {"mac"},       {"address"},          {"subnet"},
    {"gateway"},   {"networks"},  {"connected"},        {"dhcpState"},
    {"interfaceSetupState"}, {"ipAddressOffered"}, {"linkState"}, {"wifiDongleState"},
    {"authenticationState"}};

// wifiPassword and wifiPasswordLength are handled apart.
const std::initializer_list<Field> kWifiConfigFields = {
    {"wifiControl"}, {"wifiNetwork"}, {"wifiSecurity"}, {"wifiIpConfig"}, {"address"},
    {"subnet"},      {"gateway"},     {"wifiIpChangeCommit"}, {"wifiRegion"}};

// Accepts 0 up to count - 1: with two devices that is 0 and 1. A negative index fails, and an
// empty list accepts no index.
bool inRange(int index, int count)
{
    return index >= 0 && index < count;
}

} // namespace

// Builds a new list from the store on each call. Changing the result has no effect until it is
// passed to insert().
QList<OAINetDevice> TavoConfig::allNetDevices() const
{
    return listFrom<OAINetDevice>(m_secondary->valueAsArray(QString::fromLatin1(keys::kNetDevices)));
}

QList<OAISystemDiscover> TavoConfig::allSystemDiscovers() const
{
    return listFrom<OAISystemDiscover>(
        m_statusStore->valueAsArray(QString::fromLatin1(keys::kDiscovers)));
}

// An index outside the list yields a default-constructed model and no error. The three accessors
// that follow treat a bad index the same way.
OAINetStatus TavoConfig::netStatusAt(int index) const
{
    const QList<OAINetDevice> devices = allNetDevices();
    return inRange(index, devices.size()) ? devices[index].getStatus() : OAINetStatus();
}

OAINetConfig TavoConfig::netConfigAt(int index) const
{
    const QList<OAINetDevice> devices = allNetDevices();
    return inRange(index, devices.size()) ? devices[index].getConfig() : OAINetConfig();
}

OAINetParams TavoConfig::netActiveParamsAt(int index) const
{
    const QList<OAINetDevice> devices = allNetDevices();
    return inRange(index, devices.size()) ? devices[index].getActiveParams() : OAINetParams();
}

OAINetParams TavoConfig::netStagedParamsAt(int index) const
{
    const QList<OAINetDevice> devices = allNetDevices();
    return inRange(index, devices.size()) ? devices[index].getStagedParams() : OAINetParams();
}

// Reads the whole device list, merges the value into one entry and writes the whole list back. A
// bad index returns false before anything is written, so the method never adds a device.
bool TavoConfig::insert(int index, const OAINetConfig& value)
{
    QList<OAINetDevice> devices = allNetDevices();
    if (!inRange(index, devices.size()))
        return false;
    devices[index].setConfig(merged(devices[index].getConfig(), value, kNetConfigFields));
    return insert(devices);
}

bool TavoConfig::insert(int index, const OAINetStatus& value)
{
    QList<OAINetDevice> devices = allNetDevices();
    if (!inRange(index, devices.size()))
        return false;
    devices[index].setStatus(merged(devices[index].getStatus(), value, kNetStatusFields));
    return insert(devices);
}

bool TavoConfig::insert(int index, bool active, const OAINetParams& value)
{
    QList<OAINetDevice> devices = allNetDevices();
    if (!inRange(index, devices.size()))
        return false;
    // A reference into the local list, so the merged parameters land in the list that is stored
    // below. Through a copy the change would be lost.
    OAINetDevice& device = devices[index];
    if (active)
        device.setActiveParams(merged(device.getActiveParams(), value, kNetParamsFields));
    else
        device.setStagedParams(merged(device.getStagedParams(), value, kNetParamsFields));
    return insert(devices);
}

// Replaces the stored list outright, without merging; systems missing from the new list disappear.
bool TavoConfig::setAllSystemDiscovers(const QList<OAISystemDiscover>& list)
{
    return insert(list);
}

bool TavoConfig::setWiFiStatus(const OAIWiFiDeviceStatus& value)
{
    // The merge alone cannot clear the network list, because an empty list is not written to JSON
    // and so looks like a field that was not sent. The check below handles that case by itself.
    OAIWiFiDeviceStatus status = merged(wifiDeviceStatus(), value, kWifiStatusFields);
    if (value.is_networks_Set() && value.getNetworks().isEmpty())
        status.setNetworks({});
    return insert(status);
}

bool TavoConfig::setWiFiConfig(const OAIWiFiDeviceConfig& value)
{
    // The merge leaves the password and its length alone, so config still holds the old length
    // when the placeholder is tested. With a stored length of 8, eight dashes mean "unchanged",
    // while seven dashes count as a new password.
    OAIWiFiDeviceConfig config = merged(wifiDeviceConfig(), value, kWifiConfigFields);
    if (value.is_wifi_password_Set()) {
        const QString password = value.getWifiPassword();
        // The web UI shows a stored password as one "-" per character and sends that row
        // back when the user leaves the field alone.
        const bool placeholder =
            !password.isEmpty()
            && password == QString(config.getWifiPasswordLength(), QLatin1Char('-'));
        // An empty password is not a placeholder: it is written to the file as empty and the
        // length becomes 0. A failed write returns before the insert, so the other fields of the
        // same request are not stored either.
        if (!placeholder) {
            // The old password and length stay when the new one cannot be handed over.
            if (!writeSecretFile(m_wifiPassFile, password.toUtf8()))
                return false;
            // Only the length goes into the store. It counts QString characters, not the UTF-8
            // bytes in the file, which matches how the placeholder row is built.
            config.setWifiPassword(QStringLiteral(""));
            config.setWifiPasswordLength(password.size());
        }
    }
    return insert(config);
}
