/*
 * Maps numeric parameter ids onto fields of JSON resources reached through a REST client. The
 * table kParams drives everything: a read finds the row, fetches the resource and lets readField()
 * pick out one field, while a write has writeBody() build an object with that one field and puts
 * it to the row's write resource. The constructor copies names and types from the table into
 * _params, which answers the existence, name and type queries; writability and transfers go to the
 * table directly. A new parameter therefore needs a row, and a new field also a case in
 * readField(), writeBody() or both.
 */
#include "ConfigMapRestV2.h"

#include "OAIDHCPState.h"
#include "OAIIpConfig.h"
#include "OAINetConfig.h"
#include "OAINetParams.h"
#include "OAINetStatus.h"
#include "OAIStatus.h"
#include "OAISystemConfig.h"
#include "OAISystemStatus.h"

#include <curl/curl.h>

using namespace OpenAPI;

namespace {

// The Dev resources exist per device and have the device number in their path; the others ignore
// it.
enum class Res { None, DevConfig, DevStaged, DevActive, DevStatus, SysConfig, SysStatus, Status };

// A field has meaning only together with a resource: Address is read from both the staged and the
// active parameters, which share one model class.
enum class Fld {
    None, IpConfig, IpChangeCommit, Address, Subnet, Gateway, HostName, SsdpEnable, AuthEnable,
    FactoryReset, Mac, IpOffered, DhcpState, Connected, LinkState, Mainboot, Safeboot,
    SafebootMode, SerialNumber,
};

// Reading and writing are described separately because a parameter may allow just one of them.
// isInt must agree with the member of Value that readField() fills for readFld, or reads return an
// empty text or 0.
struct ParamRow {
    unsigned id;
    const char *shortName;
    bool isInt;
    Res readRes;
    Fld readFld;
    Res writeRes;  // None: read only
    Fld writeFld;
};

// Ids must be unique: row() would use the first of two equal ids, while _params would keep the
// last. Several ids may share a field, as 516 and 517 do. LinkErrors has no resource at all, so it
// exists but reads as empty or 0 and cannot be written.
constexpr ParamRow kParams[] = {
    {257, "IPConfig", true, Res::DevConfig, Fld::IpConfig, Res::DevConfig, Fld::IpConfig},
    {258, "IPAddress", false, Res::DevStaged, Fld::Address, Res::DevStaged, Fld::Address},
    {259, "SubnetMask", false, Res::DevStaged, Fld::Subnet, Res::DevStaged, Fld::Subnet},
    {260, "DefaultGateway", false, Res::DevStaged, Fld::Gateway, Res::DevStaged, Fld::Gateway},
    {261, "IPAddress_Actual", false, Res::DevActive, Fld::Address, Res::DevActive, Fld::Address},
    {262, "SubnetMask_Actual", false, Res::DevActive, Fld::Subnet, Res::DevActive, Fld::Subnet},
    {263, "DefaultGateway_Actual", false, Res::DevActive, Fld::Gateway, Res::DevActive, Fld::Gateway},
    {264, "SystemName", false, Res::SysConfig, Fld::HostName, Res::SysConfig, Fld::HostName},
    {265, "MACAddress", false, Res::DevStatus, Fld::Mac, Res::None, Fld::None},
    {266, "IPAddress_Offered", false, Res::DevStatus, Fld::IpOffered, Res::None, Fld::None},
    {267, "IPChangeCommit", true, Res::DevConfig, Fld::IpChangeCommit, Res::DevConfig, Fld::IpChangeCommit},
    {268, "DHCPState", false, Res::DevStatus, Fld::DhcpState, Res::None, Fld::None},
    {269, "SSDP_Enable_Host", true, Res::SysConfig, Fld::SsdpEnable, Res::SysConfig, Fld::SsdpEnable},
    {270, "NetworkConnected", true, Res::DevStatus, Fld::Connected, Res::None, Fld::None},
    {275, "LinkState", false, Res::DevStatus, Fld::LinkState, Res::None, Fld::None},
    {276, "LinkErrors", false, Res::None, Fld::None, Res::None, Fld::None},
    {513, "CurrentlyRunningImageVersion", false, Res::SysStatus, Fld::Mainboot, Res::None, Fld::None},
    {516, "SafebootImageVersion", false, Res::SysStatus, Fld::Safeboot, Res::None, Fld::None},
    {517, "BootloaderVersion", false, Res::SysStatus, Fld::Safeboot, Res::None, Fld::None},
    {0x02000002, "SerialNumber", false, Res::Status, Fld::SerialNumber, Res::None, Fld::None},
    {0x32090000, "Authentication", true, Res::SysConfig, Fld::AuthEnable, Res::SysConfig, Fld::AuthEnable},
    {0x50010000, "FormattedSerialNumber", false, Res::Status, Fld::SerialNumber, Res::None, Fld::None},
    {0x50040000, "SafebootMode", true, Res::SysStatus, Fld::SafebootMode, Res::None, Fld::None},
    {0x63010000, "FactorySettings", true, Res::None, Fld::None, Res::SysConfig, Fld::FactoryReset},
};

// Lookups by name need the full form: id 257 is found as "eParamID_IPConfig", not as "IPConfig".
constexpr const char *kNamePrefix = "eParamID_";

// Null for an unknown id, which callers must test before using the row.
const ParamRow *row(unsigned id)
{
    for (const ParamRow &r : kParams)
        if (r.id == id)
            return &r;
    return nullptr;
}

// Device 0 with DevStaged gives "/v2/net/device/0/stagedParams". None gives a null string, but the
// callers turn such rows away before asking for a path.
QString resourcePath(Res res, int device)
{
    const QString dev = QString("/v2/net/device/%1/").arg(device);
    switch (res) {
    case Res::DevConfig: return dev + "config";
    case Res::DevStaged: return dev + "stagedParams";
    case Res::DevActive: return dev + "activeParams";
    case Res::DevStatus: return dev + "status";
    case Res::SysConfig: return "/v2/system/config";
    case Res::SysStatus: return "/v2/system/status";
    case Res::Status: return "/v2/status";
    case Res::None: break;
    }
    return QString();
}

// A field's value as text or number; an absent field reads as the empty text or 0.
struct Value {
    QString text;
    int number = 0;
};

// Each case parses the body with the model class of the resource its field belongs to, so a row
// pairing a field with the wrong resource finds the field unset and yields the default Value.
Value readField(Fld f, const QString &body)
{
    Value v;
    auto text = [&v](bool isSet, const QString &t) { if (isSet) v.text = t; };
    auto flag = [&v](bool isSet, bool b) { if (isSet) v.number = b ? 1 : 0; };
    switch (f) {
    case Fld::IpConfig: {
        OAINetConfig m(body);
        // The model's enum value is passed on as it is, whereas writeBody() translates 1 and 2 by
        // hand; renumbering the enum would change reads but not writes.
        if (m.is_ip_config_Set())
            v.number = static_cast<int>(m.getIpConfig().getValue());
        break;
    }
    case Fld::IpChangeCommit: {
        OAINetConfig m(body);
        if (m.is_ip_change_commit_Set())
            v.number = m.getIpChangeCommit();
        break;
    }
    case Fld::Address: { OAINetParams m(body); text(m.is_address_Set(), m.getAddress()); break; }
    case Fld::Subnet: { OAINetParams m(body); text(m.is_subnet_Set(), m.getSubnet()); break; }
    case Fld::Gateway: { OAINetParams m(body); text(m.is_gateway_Set(), m.getGateway()); break; }
    case Fld::HostName: { OAISystemConfig m(body); text(m.is_host_name_Set(), m.getHostName()); break; }
    case Fld::SsdpEnable: { OAISystemConfig m(body); flag(m.is_ssdp_enable_Set(), m.isSsdpEnable()); break; }
    case Fld::AuthEnable: {
        OAISystemConfig m(body);
        flag(m.is_authentication_enable_Set(), m.isAuthenticationEnable());
        break;
    }
    case Fld::Mac: { OAINetStatus m(body); text(m.is_mac_Set(), m.getMac()); break; }
    case Fld::IpOffered: {
        OAINetStatus m(body);
        text(m.is_ip_address_offered_Set(), m.getIpAddressOffered());
        break;
    }
    case Fld::DhcpState: { OAINetStatus m(body); text(m.is_dhcp_state_Set(), m.getDhcpState().asJson()); break; }
    case Fld::Connected: { OAINetStatus m(body); flag(m.is_connected_Set(), m.isConnected()); break; }
    case Fld::LinkState: { OAINetStatus m(body); text(m.is_link_state_Set(), m.getLinkState()); break; }
    case Fld::Mainboot: {
        OAISystemStatus m(body);
        text(m.is_mainboot_version_Set(), m.getMainbootVersion());
        break;
    }
    case Fld::Safeboot: {
        OAISystemStatus m(body);
        text(m.is_safeboot_version_Set(), m.getSafebootVersion());
        break;
    }
    // This is the flag for running in safeboot, not the version text that Fld::Safeboot reads from
    // the same resource.
    case Fld::SafebootMode: { OAISystemStatus m(body); flag(m.is_safeboot_Set(), m.isSafeboot()); break; }
    case Fld::SerialNumber: {
        OAIStatus m(body);
        text(m.is_system_serial_number_Set(), m.getSystemSerialNumber());
        break;
    }
    // FactoryReset can only be written; its row has no read resource, so getString() and getInt()
    // return before they get here.
    case Fld::FactoryReset:
    case Fld::None:
        break;
    }
    return v;
}

// The JSON body of a write: an object of the resource with only the one field set (or none).
QString writeBody(Fld f, const QString &text, int number)
{
    // The caller passes the value in both forms and each case takes the one its field needs.
    switch (f) {
    case Fld::IpConfig: {
        OAINetConfig m;
        // 1 selects DHCP and 2 STATIC. With another number the field stays unset, yet set() still
        // sends the body and returns the outcome of that put.
        if (number == 1 || number == 2) {
            OAIIpConfig c;
            c.setValue(number == 1 ? OAIIpConfig::DHCP : OAIIpConfig::STATIC);
            m.setIpConfig(c);
        }
        return m.asJson();
    }
    case Fld::IpChangeCommit: { OAINetConfig m; m.setIpChangeCommit(number); return m.asJson(); }
    case Fld::Address: { OAINetParams m; m.setAddress(text); return m.asJson(); }
    case Fld::Subnet: { OAINetParams m; m.setSubnet(text); return m.asJson(); }
    case Fld::Gateway: { OAINetParams m; m.setGateway(text); return m.asJson(); }
    case Fld::HostName: { OAISystemConfig m; m.setHostName(text); return m.asJson(); }
    // Every nonzero number switches the flag on. A text such as "true" arrives here as 0, because
    // set() converts it with toInt(), and so switches it off.
    case Fld::SsdpEnable: { OAISystemConfig m; m.setSsdpEnable(number != 0); return m.asJson(); }
    case Fld::AuthEnable: { OAISystemConfig m; m.setAuthenticationEnable(number != 0); return m.asJson(); }
    case Fld::FactoryReset: {
        OAISystemConfig m;
        // Only 2 requests the reset; other numbers send an object without the field.
        if (number == 2)
            m.setFactoryReset(true);
        return m.asJson();
    }
    // Read-only fields end up here, but set() has already refused their rows.
    default:
        return QString();
    }
}

} // namespace

ConfigMapRestV2::ConfigMapRestV2(DaemonRestClient client) : _client(std::move(client))
{
    // libcurl counts these calls, so each needs the matching curl_global_cleanup() in the
    // destructor.
    curl_global_init(CURL_GLOBAL_ALL);
    initParamMap();
}

ConfigMapRestV2::~ConfigMapRestV2()
{
    curl_global_cleanup();
}

// A parameter is either integer or string, never both, since isString is the negation of isInt.
void ConfigMapRestV2::initParamMap()
{
    for (const ParamRow &r : kParams)
        _params[r.id] = paramData{std::string(kNamePrefix) + r.shortName, r.isInt, !r.isInt};
}

// True also for parameters that can be neither read nor written, such as 276.
bool ConfigMapRestV2::paramExists(unsigned id) const
{
    return _params.count(id) != 0;
}

// Exact, case-sensitive match over all entries. 0 stands for an unknown name, so no row may use 0
// as its id.
unsigned ConfigMapRestV2::getParamIDFromName(const std::string &name) const
{
    for (const auto &p : _params)
        if (p.second.name == name)
            return p.first;
    return 0;
}

std::string ConfigMapRestV2::getParamNameFromID(unsigned id) const
{
    auto it = _params.find(id);
    return it == _params.end() ? std::string() : it->second.name;
}

// False for an unknown id as well, so it does not imply a string parameter.
bool ConfigMapRestV2::isParamIntType(unsigned id) const
{
    auto it = _params.find(id);
    return it != _params.end() && it->second.isInt;
}

bool ConfigMapRestV2::isParamStringType(unsigned id) const
{
    auto it = _params.find(id);
    return it != _params.end() && it->second.isString;
}

// Says nothing about reading: FactorySettings is writable although it always reads as 0.
bool ConfigMapRestV2::isParamWritable(unsigned id) const
{
    const ParamRow *r = row(id);
    return r && r->writeRes != Res::None;
}

// A null string means an unknown id, a parameter without a read resource or a failed request. An
// integer parameter whose field is absent from the reply gives "0" instead.
QString ConfigMapRestV2::getString(int device, unsigned id)
{
    const ParamRow *r = row(id);
    if (!r || r->readRes == Res::None)
        return QString();
    QString body;
    if (!get(resourcePath(r->readRes, device), body))
        return QString();
    Value v = readField(r->readFld, body);
    return r->isInt ? QString::number(v.number) : v.text;
}

// 0 can be a real value, an absent field or a failure; the caller cannot tell which. Text that is
// not a plain integer, such as an IP address, also gives 0.
int ConfigMapRestV2::getInt(int device, unsigned id)
{
    const ParamRow *r = row(id);
    if (!r || r->readRes == Res::None)
        return 0;
    QString body;
    if (!get(resourcePath(r->readRes, device), body))
        return 0;
    Value v = readField(r->readFld, body);
    return r->isInt ? v.number : v.text.toInt();
}

// For integer parameters the text is converted first, so "2" for IPConfig selects STATIC.
bool ConfigMapRestV2::set(int device, unsigned id, const QString &text)
{
    const ParamRow *r = row(id);
    if (!r || r->writeRes == Res::None)
        return false;
    return put(resourcePath(r->writeRes, device), writeBody(r->writeFld, text, text.toInt()));
}

// A string parameter receives the number in decimal: 5 for SystemName sets the host name "5".
bool ConfigMapRestV2::set(int device, unsigned id, int value)
{
    const ParamRow *r = row(id);
    if (!r || r->writeRes == Res::None)
        return false;
    return put(resourcePath(r->writeRes, device),
               writeBody(r->writeFld, QString::number(value), value));
}
