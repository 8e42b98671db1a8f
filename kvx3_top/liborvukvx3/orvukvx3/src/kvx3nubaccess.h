// Remote devices: the parameter dictionary and the remote-client interface through which a
// device object reaches a device that is not in this machine. A plug-in's client overrides
// the operations it serves; the base answers every remote operation with false.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kvx3publicinterface.h"

static const std::string kConnectParamScheme("Scheme");
static const std::string kConnectParamHost("Host");
static const std::string kConnectParamPort("Port");
static const std::string kConnectParamDevIndex("DeviceIndex");
static const std::string kConnectParamDevSerial("DeviceSerial");
static const std::string kConnectParamDevModel("DeviceModel");
static const std::string kConnectParamDevID("DeviceID");
static const std::string kConnectParamResource("ResourcePath");
static const std::string kConnectParamQuery("Query");
static const std::string kLegalSchemeKVX3("kvx3");
static const std::string kLegalSchemeKVX3Local("kvx3local");
static const std::string kFuncNameCreateClient("CreateClient");
static const std::string kFuncNameCreateServer("CreateServer");

// Ordered text-to-text map with the lookups and the compact print of the remote layer.
class KVX3Dictionary : public std::map<std::string, std::string>
{
public:
    using std::map<std::string, std::string>::map;
    std::string valueForKey(const std::string& key) const;
    // The value read as a number: "0x"/"x" hexadecimal, "o" octal, "b" binary, else decimal;
    // the default for an absent or empty value, a bare prefix, or a number above 65535.
    uint16_t u16ValueForKey(const std::string& key, uint16_t defaultValue) const;
    std::set<std::string> keys() const;
    size_t largestKeySize() const;
    size_t largestValueSize() const;
    // Values of keys present in both replaced from other; answers how many.
    size_t UpdateFrom(const KVX3Dictionary& other);
    // Keys of other absent here added; answers how many.
    size_t AddFrom(const KVX3Dictionary& other);
    std::ostream& Print(std::ostream& stream, bool compact = true) const;
};

// Turns a device specification ("3", "kvx3local://12345678", "0X10922400", a model name, or
// "kvx3xyz://host:port/path?k=v") into named results; parsing happens at construction.
class KVX3DeviceSpecParser
{
public:
    explicit KVX3DeviceSpecParser(const std::string& specification = std::string());
    void Reset(const std::string& specification = std::string());

    bool HasErrors() const { return !mErrors.empty(); }
    bool IsValid() const { return mErrors.empty(); }
    const std::vector<std::string>& Errors() const { return mErrors; }
    const KVX3Dictionary& Results() const { return mResults; }
    const KVX3Dictionary& QueryParams() const { return mQueryParams; }
    size_t Position() const { return mPos; }
    const std::string& DeviceSpec() const { return mSpec; }

    std::string Resource(bool stripLeadingSlash = false) const;
    uint64_t DeviceSerial() const;
    KVX3DeviceID DeviceID() const;
    uint16_t DeviceIndex() const;
    std::string InfoString() const;
    std::ostream& Print(std::ostream& stream, bool dump = false) const;
    std::ostream& PrintErrors(std::ostream& stream) const;

    static bool IsSupportedScheme(const std::string& scheme);
    static bool IsUpperLetter(char c);
    static bool IsLowerLetter(char c);
    static bool IsLetter(char c, bool includeUnderscore = false);
    static bool IsDecimalDigit(char c);
    static bool IsHexDigit(char c);
    static bool IsLegalSerialNumChar(char c);

protected:
    bool Parse();
    bool ParseScheme(size_t& pos, std::string& scheme) const;
    bool ParseDNSName(size_t& pos, std::string& name) const;
    bool ParseIPv4Address(size_t& pos, std::string& address) const;
    bool ParseHostAddressAndPortNumber(size_t& pos, std::string& host, std::string& port) const;
    bool ParseResourcePath(size_t& pos, std::string& path) const;
    bool ParseParamAssignment(size_t& pos, std::string& key, std::string& value) const;
    bool ParseQuery(size_t& pos, KVX3Dictionary& params) const;
    bool ParseSerialNum(size_t& pos, std::string& serial) const;
    bool ParseDeviceID(size_t& pos, std::string& id) const;
    bool ParseModelName(size_t& pos, std::string& model) const;
    bool ParseDecNumber(size_t& pos, std::string& digits) const;
    bool ParseHexNumber(size_t& pos, std::string& text) const;
    bool ParseAlphaNumeric(size_t& pos, std::string& word, const std::string& extraChars = std::string()) const;

private:
    // The run of word characters (letters, digits, extra) at pos; pos moves past it.
    std::string wordRun(size_t& pos, const std::string& extraChars) const;
    // Parts joined by '.'; ends at the first missing part and commits the position reached.
    template <typename ReadPart> bool parseDotted(size_t& pos, std::string& out, ReadPart readPart) const;
    char at(size_t pos) const { return pos < mSpec.size() ? mSpec[pos] : '\0'; }

    std::string mSpec;
    std::vector<std::string> mErrors;
    KVX3Dictionary mResults;
    KVX3Dictionary mQueryParams;
    size_t mPos;
};

std::ostream& operator<<(std::ostream& stream, const KVX3DeviceSpecParser& parser);

class KVX3RPCClientAPI
{
public:
    explicit KVX3RPCClientAPI(const KVX3Dictionary& params = KVX3Dictionary());
    virtual std::string HostName() const;
    virtual std::string Name() const;
    virtual std::string Description() const;
    virtual std::ostream& Print(std::ostream& stream) const;
    virtual bool KVX3Connect();
    virtual bool KVX3Disconnect();
    virtual bool IsConnected() const;
    virtual const KVX3Dictionary& ConnectParams() const;
    virtual bool HasConnectParam(const std::string& key) const;
    virtual std::string ConnectParam(const std::string& key) const;
    virtual bool ConnectHasScheme() const;
    virtual bool SetConnectParams(const KVX3Dictionary& params, bool augment = false);
    virtual bool KVX3ReadRegisterRemote(uint32_t regNum, uint32_t& value, uint32_t mask, uint32_t shift);
    virtual bool KVX3WriteRegisterRemote(uint32_t regNum, uint32_t value, uint32_t mask, uint32_t shift);
    virtual bool KVX3AutoCirculateRemote(AUTOCIRCULATE_DATA& data);
    virtual bool KVX3WaitForInterruptRemote(INTERRUPT_ENUMS kind, uint32_t timeout);
    virtual bool KVX3DMATransferRemote(KVX3DMAEngine engine, bool isRead, uint32_t frameNumber,
                                       KVX3Buffer& host, uint32_t cardOffsetBytes,
                                       uint32_t numSegments, uint32_t segmentHostPitch,
                                       uint32_t segmentCardPitch, bool synchronous);
    virtual bool KVX3MessageRemote(KVX3_HEADER* message);
    virtual bool KVX3GetBoolParamRemote(uint32_t paramID, uint32_t& value);
    virtual bool KVX3GetNumericParamRemote(uint32_t paramID, uint32_t& value);
    virtual bool KVX3GetSupportedRemote(uint32_t enumsID, std::set<uint32_t>& out);
    virtual bool KVX3QueryDevices(std::vector<std::string>& out);
    virtual ~KVX3RPCClientAPI();
    virtual bool KVX3DriverGetBitFileInformationRemote(BITFILE_INFO_STRUCT& info, KVX3BitFileType type);
    virtual bool KVX3DriverGetBuildInformationRemote(BUILD_INFO_STRUCT& info);
    virtual bool KVX3DownloadTestPatternRemote(KVX3Channel channel, KVX3FrameBufferFormat format,
                                               uint16_t number, bool flag, uint32_t value);
    virtual bool KVX3ReadRegisterMultiRemote(uint32_t numRegs, uint32_t& failedRegNum, KVX3RegInfo* regs);
    virtual bool KVX3GetDriverVersionRemote(uint32_t& version);
    virtual bool KVX3OpenRemote();
    virtual bool KVX3CloseRemote();

    // A client made by the plug-in that the parameters' scheme names, or null.
    static KVX3RPCClientAPI* CreateClient(const KVX3Dictionary& params);

protected:
    KVX3Dictionary mConnectParams;
};

// Serves a device to remote clients; a plug-in's server overrides RunServer's work and sets
// the stop request (from any thread) to end it.
class KVX3RPCServerAPI
{
public:
    explicit KVX3RPCServerAPI(const KVX3Dictionary& params = KVX3Dictionary());
    virtual std::ostream& Print(std::ostream& stream) const;
    virtual const KVX3Dictionary& ConfigParams() const;
    virtual bool HasConfigParam(const std::string& key) const;
    virtual std::string ConfigParam(const std::string& key) const;
    virtual bool SetConfigParams(const KVX3Dictionary& params, bool augment = false);
    // Blocks until the stop request is set, looking every 500 ms.
    virtual void RunServer();
    virtual ~KVX3RPCServerAPI();

    static KVX3RPCServerAPI* CreateServer(const KVX3Dictionary& params);
    static KVX3RPCServerAPI* CreateServer(const std::string& deviceSpec);

protected:
    KVX3Dictionary mConfigParams;
    std::atomic<uint32_t> mTerminate;
};

// The entry points a plug-in exports as "CreateClient" and "CreateServer": an opaque
// reference (null from this library), the parameters and the library's version.
typedef KVX3RPCClientAPI* (*KVX3ClientFactory)(void* reference, const KVX3Dictionary& params, uint32_t version);
typedef KVX3RPCServerAPI* (*KVX3ServerFactory)(void* reference, const KVX3Dictionary& params, uint32_t version);

std::ostream& operator<<(std::ostream& stream, const KVX3RPCClientAPI& client);
