// Parameter dictionary and the base behaviour of a remote-device client.
#include "kvx3nubaccess.h"

#include <cstring>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "orvudebug.h"
#include "orvustringutils.h"

std::string KVX3Dictionary::valueForKey(const std::string& key) const
{
    const auto it = find(key);
    return it == end() ? std::string() : it->second;
}

uint16_t KVX3Dictionary::u16ValueForKey(const std::string& key, uint16_t defaultValue) const
{
    std::string text = valueForKey(key);
    if (text.empty())
        return defaultValue;
    int base = 10;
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
    if (text.empty())
        return defaultValue;
    // A number that does not fit 16 bits is not silently cut to another one.
    const uint64_t value = orvu::stoul(text, nullptr, base);
    return value > 0xFFFF ? defaultValue : uint16_t(value);
}

std::set<std::string> KVX3Dictionary::keys() const
{
    std::set<std::string> result;
    for (const auto& entry : *this)
        result.insert(entry.first);
    return result;
}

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

size_t KVX3Dictionary::AddFrom(const KVX3Dictionary& other)
{
    size_t added = 0;
    for (const auto& entry : other)
        if (insert(entry).second)
            ++added;
    return added;
}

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

std::ostream& KVX3RPCClientAPI::Print(std::ostream& stream) const
{
    stream << (IsConnected() ? "Connected" : "Disconnected");
    if (IsConnected() && !Name().empty())
        stream << " to '" << Name() << "'";
    return stream;
}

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

bool KVX3RPCClientAPI::IsConnected() const
{
    return false;
}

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
    std::ostringstream prefix;
    prefix << "0x" << std::hex << std::uppercase << std::setw(16) << std::setfill('0')
           << reinterpret_cast<uintptr_t>(this) << "::SetConnectParams: ";
    if (IsConnected())
    {
        ORVUDebug::Report(ORVU_DebugUnit_RPCClient, ORVU_DebugSeverity_Error, __FILE__, __LINE__,
                          prefix.str() + "Cannot set connect params while connected");
        return false;
    }
    std::ostringstream text;
    if (augment)
    {
        const size_t updated = mConnectParams.UpdateFrom(params);
        const size_t added = mConnectParams.AddFrom(params);
        text << prefix.str() << updated << " connect param(s) updated, " << added << " added: ";
        mConnectParams.Print(text, true);
    }
    else
    {
        const size_t removed = mConnectParams.size();
        mConnectParams = params;
        text << prefix.str() << removed << " connect param(s) removed, replaced with ";
        params.Print(text, true);
    }
    ORVUDebug::Report(ORVU_DebugUnit_RPCClient, ORVU_DebugSeverity_Debug, __FILE__, __LINE__, text.str());
    if (mConnectParams.empty())
        ORVUDebug::Report(ORVU_DebugUnit_RPCClient, ORVU_DebugSeverity_Warning, __FILE__, __LINE__,
                          prefix.str() + "No connect params");
    return true;
}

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

bool KVX3RPCClientAPI::KVX3QueryDevices(std::vector<std::string>& out)
{
    out.clear();
    return true;
}

bool KVX3RPCClientAPI::KVX3DriverGetBitFileInformationRemote(BITFILE_INFO_STRUCT& info, KVX3BitFileType)
{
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
    version = 0xFFFFFFFF;
    return false;
}

bool KVX3RPCClientAPI::KVX3OpenRemote() { return false; }

bool KVX3RPCClientAPI::KVX3CloseRemote()
{
    mConnectParams.clear();
    return true;
}

KVX3RPCClientAPI* KVX3RPCClientAPI::CreateClient(const KVX3Dictionary&)
{
    return nullptr;
}

std::ostream& operator<<(std::ostream& stream, const KVX3RPCClientAPI& client)
{
    return client.Print(stream);
}
