// Parameter dictionary, the plug-in loader, and the base behaviour of remote-device clients and servers.
#include "kvx3nubaccess.h"

#include <cstring>
#include <iomanip>
#include <ostream>
#include <sstream>

#include <dlfcn.h>

#include "orvudebug.h"
#include "system/orvusysteminfo.h"
#include "system/orvutime.h"
#include "orvustringutils.h"

// A missing key and a key stored with an empty value both give an empty string here; where the
// difference matters, test count() first, as GetKVX3PluginFunction does for the scheme. Looking up
// through find also means that asking never adds an entry.
std::string KVX3Dictionary::valueForKey(const std::string& key) const
{
    const auto it = find(key);
    return it == end() ? std::string() : it->second;
}

namespace {

// Handed to every plug-in entry point by createFromPlugin. This is a different layout from
// KVX3_SDK_VERSION_RAW, which packs the same 17 from bit 22 up and comes to 0x04400000, so the two
// can't be swapped.
constexpr uint32_t kLibraryVersion = 0x11000000;  // 17 in the top byte
// The trailing slash belongs to the text: the path code cuts exactly these nine characters and
// relies on the slash before them to join the rest.
const char kFirmwareFolder[] = "firmware/";

// File and line are taken here, so they are the same for every message sent through this helper.
// The prefix in the text is what tells the callers apart.
void report(int32_t unit, int32_t severity, const std::string& text)
{
    ORVUDebug::Report(unit, severity, __FILE__, __LINE__, text);
}

// Zero-padded to 16 upper-case digits, so 0x7F12 appears as 0x0000000000007F12. The "0x" goes out
// before setw, because setw pads only the next item written.
std::string addressText(const void* address)
{
    std::ostringstream oss;
    oss << "0x" << std::hex << std::uppercase << std::setw(16) << std::setfill('0')
        << reinterpret_cast<uintptr_t>(address);
    return oss.str();
}

std::string compactText(const KVX3Dictionary& params)
{
    std::ostringstream oss;
    params.Print(oss, true);
    return oss.str();
}

// Replaces the parameters, or with augment updates and adds to them, and logs what changed.
void mergeParams(KVX3Dictionary& target, const KVX3Dictionary& params, bool augment, const std::string& prefix,
                 const std::string& noun, int32_t unit)
{
    // The update must run before the add. With target {a=1} and params {a=2, b=3} it reports 1
    // updated and 1 added; the other way round, b would already be present and be counted as
    // updated too.
    std::ostringstream text;
    if (augment)
    {
        const size_t updated = target.UpdateFrom(params);
        const size_t added = target.AddFrom(params);
        text << prefix << updated << " " << noun << " param(s) updated, " << added << " added: ";
        target.Print(text, true);
    }
    else
    {
        // The old size has to be read before the assignment, which discards the old entries.
        const size_t removed = target.size();
        target = params;
        text << prefix << removed << " " << noun << " param(s) removed, replaced with ";
        params.Print(text, true);
    }
    report(unit, ORVU_DebugSeverity_Debug, text.str());
    // Tested after the merge, so augmenting an empty dictionary with an empty one warns as well.
    // It is only a warning: the empty result stays in place.
    if (target.empty())
        report(unit, ORVU_DebugSeverity_Warning, prefix + "No " + noun + " params");
}

// The plug-in name is what follows "kvx3" in the scheme; only letters and digits are taken
// (the parser's own scheme rule), so no scheme can name a file outside the plug-in folder.
bool pluginName(const std::string& scheme, std::string& name)
{
    name.clear();
    // A scheme shorter than the prefix simply compares unequal, and the bare prefix is refused
    // because it leaves no name. After this test the substr below yields at least one character:
    // "kvx3demo" gives "demo".
    if (scheme.compare(0, kLegalSchemeKVX3.size(), kLegalSchemeKVX3) != 0 || scheme.size() == kLegalSchemeKVX3.size())
        return false;
    name = scheme.substr(kLegalSchemeKVX3.size());
    for (char c : name)
        if (!KVX3DeviceSpecParser::IsLetter(c) && !KVX3DeviceSpecParser::IsDecimalDigit(c))
        {
            // A failed check leaves no partial name behind: "kvx3a/b" returns false with name
            // empty.
            name.clear();
            return false;
        }
    return true;
}

// The address of the plug-in's entry point, or null with the reason logged. The library stays
// loaded once an entry point was found.
void* GetKVX3PluginFunction(const KVX3Dictionary& params, const std::string& functionName)
{
    const std::string prefix = "GetKVX3PluginFunction: ";
    // Presence is tested apart from content, so a missing scheme and an unusable one get separate
    // messages.
    if (!params.count(kConnectParamScheme))
    {
        report(ORVU_DebugUnit_RPCClient, ORVU_DebugSeverity_Error,
               prefix + "Missing scheme -- params: " + compactText(params));
        return nullptr;
    }
    const std::string scheme = params.valueForKey(kConnectParamScheme);
    std::string name;
    if (!pluginName(scheme, name))
    {
        report(ORVU_DebugUnit_RPCClient, ORVU_DebugSeverity_Error,
               prefix + "Scheme '" + scheme + "' results in empty plugin name");
        return nullptr;
    }
    ORVUSystemInfo info(ORVUSystemInfoMemoryUnit(2), ORVUSystemInfoSections(0x10));
    std::string firmwarePath;
    if (info.GetValue(ORVU_SystemInfoTag_Path_Firmware, firmwarePath) != ORVU_STATUS_SUCCESS)
    {
        report(ORVU_DebugUnit_RPCClient, ORVU_DebugSeverity_Error, prefix + "ORVU_SystemInfoTag_Path_Firmware failed");
        return nullptr;
    }
    report(ORVU_DebugUnit_RPCClient, ORVU_DebugSeverity_Debug,
           prefix + "ORVU firmware path is '" + firmwarePath + "', seeking '" + name + ".so'");
    const size_t folder = firmwarePath.find(kFirmwareFolder);
    if (folder == std::string::npos)
    {
        report(ORVU_DebugUnit_RPCServer, ORVU_DebugSeverity_Error,
               prefix + "'" + firmwarePath + "' doesn't end with '" + kFirmwareFolder + "'");
        return nullptr;
    }
    // Takes the folder name out of the path and appends the file name: "/opt/x/firmware/" with the
    // name "demo" becomes "/opt/x/demo.so". The -1 leaves out the terminating null that sizeof
    // counts; without it substr would start one character too far.
    const std::string path = firmwarePath.substr(0, folder) + firmwarePath.substr(folder + sizeof(kFirmwareFolder) - 1) +
                             name + ".so";
    // With RTLD_LAZY, functions the plug-in itself needs are resolved when first called, so a
    // successful open doesn't prove that they all exist.
    void* library = ::dlopen(path.c_str(), RTLD_LAZY);
    if (!library)
    {
        const char* why = ::dlerror();
        report(ORVU_DebugUnit_RPCClient, ORVU_DebugSeverity_Error,
               prefix + "Unable to open '" + path + "': " + (why ? why : ""));
        return nullptr;
    }
    report(ORVU_DebugUnit_RPCClient, ORVU_DebugSeverity_Debug, prefix + "'" + path + "' opened");
    ::dlerror();
    // The dlerror call just before this discards any older error text, so what is read after a
    // null result belongs to this lookup.
    void* function = ::dlsym(library, functionName.c_str());
    if (!function)
    {
        // The reason must be read and logged before dlclose, which may replace or invalidate the
        // text dlerror returned.
        const char* why = ::dlerror();
        report(ORVU_DebugUnit_RPCClient, ORVU_DebugSeverity_Error,
               prefix + "'dlsym' failed for '" + functionName + "' in '" + path + "': " + (why ? why : ""));
        ::dlclose(library);
        return nullptr;
    }
    report(ORVU_DebugUnit_RPCClient, ORVU_DebugSeverity_Debug,
           prefix + "Calling '" + functionName + "' in '" + path + "'");
    // The library handle is not passed on, so callers can't unload the plug-in. The objects it
    // creates run code from that library and would break if it went away.
    return function;
}

// Calls the plug-in's entry point for the parameters and logs what came back.
template <typename API>
API* createFromPlugin(const KVX3Dictionary& params, const std::string& functionName, int32_t unit,
                      const char* apiName)
{
    void* entry = GetKVX3PluginFunction(params, functionName);
    if (!entry)
        return nullptr;
    // This signature is a contract with the plug-in. dlsym returns an untyped address, so neither
    // compiler nor loader notices a mismatch; changing the parameters here means changing every
    // plug-in's entry point too.
    typedef API* (*Factory)(void*, const KVX3Dictionary&, uint32_t);
    API* made = reinterpret_cast<Factory>(entry)(nullptr, params, kLibraryVersion);
    const std::string prefix = functionName + ": '" + functionName + "' ";
    if (made)
        report(unit, ORVU_DebugSeverity_Info, prefix + "created instance " + addressText(made));
    else
        report(unit, ORVU_DebugSeverity_Error, prefix + "failed to return " + apiName +
                                                   " instance using: " + compactText(params));
    // A raw pointer, or null after a logged error. Nothing here keeps a copy, so the caller has to
    // hold on to it.
    return made;
}

}  // namespace

// Reads a number whose prefix selects the base: "0x1F" and "x1F" are hexadecimal, "o17" octal,
// "b101" binary, and anything else is parsed as decimal. A leading zero alone does not mean octal.
// The default is returned for a missing or empty value, for a prefix without digits, and for a
// number above 65535.
uint16_t KVX3Dictionary::u16ValueForKey(const std::string& key, uint16_t defaultValue) const
{
    std::string text = valueForKey(key);
    if (text.empty())
        return defaultValue;
    int base = 10;
    // The two-character form is tested first, since its first character, '0', would otherwise
    // leave the base at 10. The size check keeps text[1] in range for a value such as "0".
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        base = 16;
        text.erase(0, 2);
    }
    else
    {
        const char first = text[0];
        if (first == 'x' || first == 'X')
            base = 16;
        else if (first == 'o' || first == 'O')
            base = 8;
        else if (first == 'b' || first == 'B')
            base = 2;
        if (base != 10)
            text.erase(0, 1);
    }
    // Second emptiness test, needed because the prefix has been removed by now: "0x" or "b" alone
    // leaves nothing to parse.
    if (text.empty())
        return defaultValue;
    // A number that does not fit 16 bits is not silently cut to another one.
    const uint64_t value = orvu::stoul(text, nullptr, base);
    // Compared in 64 bits before narrowing: "0x10000" is 65536 and gives the default, where a
    // plain cast would give 0.
    return value > 0xFFFF ? defaultValue : uint16_t(value);
}

std::set<std::string> KVX3Dictionary::keys() const
{
    std::set<std::string> result;
    for (const auto& entry : *this)
        result.insert(entry.first);
    return result;
}

// Zero for an empty dictionary. Together with largestValueSize it sets the column widths of the
// table form of Print.
size_t KVX3Dictionary::largestKeySize() const
{
    size_t largest = 0;
    for (const auto& entry : *this)
        largest = std::max(largest, entry.first.size());
    return largest;
}

size_t KVX3Dictionary::largestValueSize() const
{
    size_t largest = 0;
    for (const auto& entry : *this)
        largest = std::max(largest, entry.second.size());
    return largest;
}

// Overwrites only keys that already exist here and skips the others. The result counts matching
// keys, including those whose new value equals the old one.
size_t KVX3Dictionary::UpdateFrom(const KVX3Dictionary& other)
{
    size_t changed = 0;
    for (const auto& entry : other)
    {
        auto it = find(entry.first);
        if (it == end())
            continue;
        it->second = entry.second;
        ++changed;
    }
    return changed;
}

// The counterpart of UpdateFrom: insert leaves an existing key and its value alone, so only new
// keys are added and counted.
size_t KVX3Dictionary::AddFrom(const KVX3Dictionary& other)
{
    size_t added = 0;
    for (const auto& entry : other)
        if (insert(entry).second)
            ++added;
    return added;
}

// The compact form is a single line for logs, such as host=abc name='my box', with quotes only
// around values that contain a space. The other form is a table with a dashed rule on top and no
// newline after the last row. An empty dictionary prints nothing in compact form and "0 entries"
// in the other.
std::ostream& KVX3Dictionary::Print(std::ostream& stream, bool compact) const
{
    if (compact)
    {
        bool first = true;
        for (const auto& entry : *this)
        {
            if (!first)
                stream << " ";
            first = false;
            stream << entry.first << "=";
            if (entry.second.find(' ') != std::string::npos)
                stream << "'" << entry.second << "'";
            else
                stream << entry.second;
        }
        return stream;
    }
    if (empty())
        return stream << "0 entries";
    const size_t keyWidth = largestKeySize(), valueWidth = largestValueSize();
    // The three spaces between the dashes match the width of the " : " separator in the rows
    // below.
    stream << std::string(keyWidth, '-') << "   " << std::string(valueWidth, '-') << std::endl;
    bool first = true;
    for (const auto& entry : *this)
    {
        if (!first)
            stream << std::endl;
        first = false;
        stream << std::setw(int(keyWidth)) << std::right << entry.first << " : " << entry.second;
    }
    return stream;
}

// Only stores the parameters; no connection is attempted until KVX3Connect is called.
KVX3RPCClientAPI::KVX3RPCClientAPI(const KVX3Dictionary& params) : mConnectParams(params)
{
    ORVUDebug::Open(false);
}

KVX3RPCClientAPI::~KVX3RPCClientAPI() = default;

std::string KVX3RPCClientAPI::HostName() const
{
    return ConnectParam(kConnectParamHost);
}

std::string KVX3RPCClientAPI::Name() const
{
    return std::string();
}

std::string KVX3RPCClientAPI::Description() const
{
    return std::string();
}

// The name is added only when connected and not empty; with this class's own IsConnected the text
// is "Disconnected".
std::ostream& KVX3RPCClientAPI::Print(std::ostream& stream) const
{
    stream << (IsConnected() ? "Connected" : "Disconnected");
    if (IsConnected() && !Name().empty())
        stream << " to '" << Name() << "'";
    return stream;
}

// An open connection is closed first, so KVX3OpenRemote starts from the disconnected state. The
// result is that of the open alone; a failed close doesn't stop it.
bool KVX3RPCClientAPI::KVX3Connect()
{
    if (IsConnected())
        KVX3Disconnect();
    return KVX3OpenRemote();
}

bool KVX3RPCClientAPI::KVX3Disconnect()
{
    return KVX3CloseRemote();
}

// The base class has no transport and is never connected. SetConnectParams, KVX3Connect and Print
// all depend on this answer, so a working client has to supply its own.
bool KVX3RPCClientAPI::IsConnected() const
{
    return false;
}

// A reference to the live dictionary, not a snapshot: SetConnectParams and KVX3CloseRemote change
// what it shows.
const KVX3Dictionary& KVX3RPCClientAPI::ConnectParams() const
{
    return mConnectParams;
}

bool KVX3RPCClientAPI::HasConnectParam(const std::string& key) const
{
    return mConnectParams.count(key) != 0;
}

std::string KVX3RPCClientAPI::ConnectParam(const std::string& key) const
{
    return mConnectParams.valueForKey(key);
}

bool KVX3RPCClientAPI::ConnectHasScheme() const
{
    return HasConnectParam(kConnectParamScheme);
}

bool KVX3RPCClientAPI::SetConnectParams(const KVX3Dictionary& params, bool augment)
{
    const std::string prefix = addressText(this) + "::SetConnectParams: ";
    // Parameters are frozen while connected, so they keep describing the connection in use. A
    // refusal leaves them untouched.
    if (IsConnected())
    {
        report(ORVU_DebugUnit_RPCClient, ORVU_DebugSeverity_Error, prefix + "Cannot set connect params while connected");
        return false;
    }
    mergeParams(mConnectParams, params, augment, prefix, "connect", ORVU_DebugUnit_RPCClient);
    return true;
}

// This and the other remote operations below are placeholders that report failure. Those without a
// body of their own leave the caller's reference arguments as they were, so outputs mean nothing
// after false.
bool KVX3RPCClientAPI::KVX3ReadRegisterRemote(uint32_t, uint32_t&, uint32_t, uint32_t) { return false; }
bool KVX3RPCClientAPI::KVX3WriteRegisterRemote(uint32_t, uint32_t, uint32_t, uint32_t) { return false; }
bool KVX3RPCClientAPI::KVX3AutoCirculateRemote(AUTOCIRCULATE_DATA&) { return false; }
bool KVX3RPCClientAPI::KVX3WaitForInterruptRemote(INTERRUPT_ENUMS, uint32_t) { return false; }

bool KVX3RPCClientAPI::KVX3DMATransferRemote(KVX3DMAEngine, bool, uint32_t, KVX3Buffer&, uint32_t,
                                             uint32_t, uint32_t, uint32_t, bool)
{
    return false;
}

bool KVX3RPCClientAPI::KVX3MessageRemote(KVX3_HEADER*) { return false; }

// Unlike the register read above, this one and the next clear the output, so a caller that ignores
// the result sees 0 rather than an old value.
bool KVX3RPCClientAPI::KVX3GetBoolParamRemote(uint32_t, uint32_t& value)
{
    value = 0;
    return false;
}

bool KVX3RPCClientAPI::KVX3GetNumericParamRemote(uint32_t, uint32_t& value)
{
    value = 0;
    return false;
}

bool KVX3RPCClientAPI::KVX3GetSupportedRemote(uint32_t, std::set<uint32_t>& out)
{
    out.clear();
    return false;
}

// Succeeds with an empty list, unlike its neighbours: true here doesn't mean that a device was
// found.
bool KVX3RPCClientAPI::KVX3QueryDevices(std::vector<std::string>& out)
{
    out.clear();
    return true;
}

bool KVX3RPCClientAPI::KVX3DriverGetBitFileInformationRemote(BITFILE_INFO_STRUCT& info, KVX3BitFileType)
{
    // Clearing by memset works only while this struct stays plain data; a member such as
    // std::string would be corrupted by it. The same holds for the build information below.
    std::memset(&info, 0, sizeof(info));
    return false;
}

bool KVX3RPCClientAPI::KVX3DriverGetBuildInformationRemote(BUILD_INFO_STRUCT& info)
{
    std::memset(&info, 0, sizeof(info));
    return false;
}

bool KVX3RPCClientAPI::KVX3DownloadTestPatternRemote(KVX3Channel, KVX3FrameBufferFormat, uint16_t, bool,
                                                     uint32_t)
{
    return false;
}

bool KVX3RPCClientAPI::KVX3ReadRegisterMultiRemote(uint32_t, uint32_t&, KVX3RegInfo*) { return false; }

bool KVX3RPCClientAPI::KVX3GetDriverVersionRemote(uint32_t& version)
{
    // All bits set marks the version as unknown, which keeps it apart from a version of 0.
    version = 0xFFFFFFFF;
    return false;
}

bool KVX3RPCClientAPI::KVX3OpenRemote() { return false; }

// Also forgets the connect parameters: afterwards HostName returns an empty string and
// ConnectHasScheme false, until SetConnectParams supplies new ones.
bool KVX3RPCClientAPI::KVX3CloseRemote()
{
    mConnectParams.clear();
    return true;
}

// The scheme in the parameters decides which plug-in is loaded. Null means that the plug-in was
// not found or made no client; the reason is in the log.
KVX3RPCClientAPI* KVX3RPCClientAPI::CreateClient(const KVX3Dictionary& params)
{
    return createFromPlugin<KVX3RPCClientAPI>(params, kFuncNameCreateClient, ORVU_DebugUnit_RPCClient,
                                              "KVX3RPCClientAPI");
}

KVX3RPCServerAPI::KVX3RPCServerAPI(const KVX3Dictionary& params) : mConfigParams(params), mTerminate(0)
{
    ORVUDebug::Open(false);
}

KVX3RPCServerAPI::~KVX3RPCServerAPI() = default;

std::ostream& KVX3RPCServerAPI::Print(std::ostream& stream) const
{
    return mConfigParams.Print(stream, true);
}

const KVX3Dictionary& KVX3RPCServerAPI::ConfigParams() const
{
    return mConfigParams;
}

bool KVX3RPCServerAPI::HasConfigParam(const std::string& key) const
{
    return mConfigParams.count(key) != 0;
}

std::string KVX3RPCServerAPI::ConfigParam(const std::string& key) const
{
    return mConfigParams.valueForKey(key);
}

// Has no connected state to check, unlike the client's version, so it accepts the change at any
// time and returns true even if the result is empty.
bool KVX3RPCServerAPI::SetConfigParams(const KVX3Dictionary& params, bool augment)
{
    mergeParams(mConfigParams, params, augment, "SetConfigParams: ", "config", ORVU_DebugUnit_RPCServer);
    return true;
}

// Blocks the calling thread until mTerminate becomes nonzero, so the flag has to be set from
// elsewhere. It is tested between sleeps, so a stop request takes effect only when the current
// sleep ends; a flag set beforehand returns without sleeping. This base loop serves no requests.
void KVX3RPCServerAPI::RunServer()
{
    report(ORVU_DebugUnit_RPCServer, ORVU_DebugSeverity_Debug, "RunServer: Started");
    while (!mTerminate.load())
        ORVUTime::Sleep(500);
    report(ORVU_DebugUnit_RPCServer, ORVU_DebugSeverity_Debug, "RunServer: Terminated");
}

KVX3RPCServerAPI* KVX3RPCServerAPI::CreateServer(const KVX3Dictionary& params)
{
    return createFromPlugin<KVX3RPCServerAPI>(params, kFuncNameCreateServer, ORVU_DebugUnit_RPCServer,
                                              "KVX3RPCServerAPI");
}

KVX3RPCServerAPI* KVX3RPCServerAPI::CreateServer(const std::string& deviceSpec)
{
    const KVX3DeviceSpecParser parser(deviceSpec);
    // A malformed spec ends here, before any plug-in is looked up; this function logs nothing for
    // it.
    if (parser.HasErrors())
        return nullptr;
    return CreateServer(parser.Results());
}

std::ostream& operator<<(std::ostream& stream, const KVX3RPCClientAPI& client)
{
    return client.Print(stream);
}
