// CKVX3DeviceScanner: the devices the kernel driver offers (one record per device, found by
// opening index 0, 1, 2, ... until one fails), and the lookups that open one of them into a
// caller's card object.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "kvx3card.h"

// Declares the device record, the audio enumerations and lists it contains, and the scanner that
// owns a list of such records. Scanning creates a record per identified device and fills it
// through SetVideoAttributes and SetAudioAttributes; after that, instance queries read the stored
// list until the next scan. The static functions do not touch an instance: they scan for
// themselves, work on the card passed in, or check text. Stream operators print records and audio
// lists.
enum AudioSampleRateEnum : uint32_t { k48KHzSampleRate = 48000, k96KHzSampleRate = 96000 };
// The values are the counts themselves, so casting an enumerator to an integer gives the number of
// channels.
enum AudioChannelsPerFrameEnum : uint32_t { kNumAudioChannels2 = 2, kNumAudioChannels6 = 6, kNumAudioChannels8 = 8 };
enum AudioBitsPerSampleEnum : uint32_t { k32bitsPerSample = 32 };
enum AudioSourceEnum : uint32_t
{
    kSourceSDI = 0x69736469,
    kSourceAES = 0x69616573,
    kSourceAnalog = 0x69616C67,
    kSourceADAT = 0x69616474,
    kSourceNone = 0x6E6F696E,
    kSourceAll = 0x6F757420,
};

typedef std::vector<AudioSampleRateEnum> KVX3AudioSampleRateList;
typedef std::vector<AudioChannelsPerFrameEnum> KVX3AudioChannelsPerFrameList;
typedef std::vector<AudioBitsPerSampleEnum> KVX3AudioBitsPerSampleList;
typedef std::vector<AudioSourceEnum> KVX3AudioSourceList;

// What a scan learned about one device. It is a plain value and holds no open card, so it can be
// copied and kept, but it may be out of date once devices change.
struct KVX3DeviceInfo
{
    // The default is the not-found ID, so a record that was not filled in does not pass for a
    // device.
    KVX3DeviceID deviceID = DEVICE_ID_NOTFOUND;
    // The number the device was opened with. It can differ from the record's position in the list,
    // because a board without a readable ID is skipped.
    uint32_t deviceIndex = 0;
    uint32_t pciSlot = 0;
    uint64_t serialNumber = 0;
    // Device name, " - " and the index, as built by ScanHardware; GetFirstDeviceWithName searches
    // this text.
    std::string identifier;
    uint16_t numVideoInputs = 0, numVideoOutputs = 0;
    uint16_t numAnalogVideoInputs = 0, numAnalogVideoOutputs = 0;
    uint16_t numHDMIVideoInputs = 0, numHDMIVideoOutputs = 0;
    uint16_t numInputConverters = 0, numOutputConverters = 0;
    uint16_t numUpConverters = 0, numDownConverters = 0;
    uint16_t downConverterDelay = 0;
    bool canDoIsoConvert = false, canDoRateConvert = false;
    bool canDoDVCProHD = false, canDoQREZ = false, canDoHDV = false, canDoQuarterExpand = false;
    bool canDoVideoProcessing = false, canDoDualLink = false;
    bool canDoColorCorrection = false, canDoProgrammableCSC = false;
    bool canDoRGBPlusAlphaOut = false, canDoBreakoutBox = false;
    bool canDo2KVideo = false, canDo4KVideo = false, canDo8KVideo = false;
    bool canDo3GLevelConversion = false, canDoProRes = false;
    // Answers for the first output only.
    bool canDo3GOut = false;
    bool canDo12GSDI = false, canDoIP = false, hasBiDirectionalSDI = false;
    bool hasLTCIn = false, hasLTCOut = false;
    bool canDoLTCInOnRefPort = false;
    bool canDoStereoOut = false, canDoStereoIn = false, canDoMultiFormat = false;
    // This and the next four lists stay empty for a device that reports no audio streams.
    // Otherwise the rates begin with 48 kHz, and 96 kHz follows where supported.
    KVX3AudioSampleRateList audioSampleRates;
    KVX3AudioChannelsPerFrameList audioChannelCounts;
    KVX3AudioBitsPerSampleList audioBitsPerSample;
    KVX3AudioSourceList audioInSources;
    KVX3AudioSourceList audioOutSources;
    uint16_t numAudioStreams = 0;
    uint16_t numAnalogAudioInputChannels = 0, numAESAudioInputChannels = 0;
    uint16_t numEmbeddedAudioInputChannels = 0, numHDMIAudioInputChannels = 0;
    uint16_t numAnalogAudioOutputChannels = 0, numAESAudioOutputChannels = 0;
    uint16_t numEmbeddedAudioOutputChannels = 0, numHDMIAudioOutputChannels = 0;
    uint16_t numDMAEngines = 0;
    uint16_t numSerialPorts = 0;
    uint32_t pingLED = 0;

    // Same device: ID, index, slot and serial number; every other field is ignored.
    bool operator==(const KVX3DeviceInfo& other) const;
    // Defined through operator==, so the two can't disagree about which fields count.
    bool operator!=(const KVX3DeviceInfo& other) const { return !(*this == other); }
};

typedef std::vector<KVX3DeviceInfo> KVX3DeviceInfoList;

// One audio format of one board. The defaults describe 48 kHz, two channels and 32 bits.
struct KVX3AudioPhysicalFormat
{
    uint32_t boardNumber = 0;
    AudioSampleRateEnum sampleRate = k48KHzSampleRate;
    AudioChannelsPerFrameEnum numChannels = kNumAudioChannels2;
    AudioBitsPerSampleEnum bitsPerSample = k32bitsPerSample;
};
typedef std::vector<KVX3AudioPhysicalFormat> KVX3AudioPhysicalFormatList;

class CKVX3DeviceScanner
{
public:
    // Scans by default, which opens every device in turn. Pass false for an empty list to be
    // filled later. The scan runs inside the constructor, where virtual calls do not reach a
    // derived class, so overrides of ScanHardware or the attribute setters are not used for it.
    explicit CKVX3DeviceScanner(bool scanNow = true);
    CKVX3DeviceScanner(bool scanNow, uint16_t ignored);
    CKVX3DeviceScanner(const CKVX3DeviceScanner& other);
    virtual CKVX3DeviceScanner& operator=(const CKVX3DeviceScanner& other);
    virtual void ScanHardware();
    virtual void ScanHardware(uint16_t ignored);
    virtual size_t GetNumDevices() const;
    virtual bool DeviceIDPresent(KVX3DeviceID id, bool rescan = false);
    // The index must be both the list position and the device index of the record found there;
    // otherwise the result is false.
    virtual bool GetDeviceInfo(uint32_t index, KVX3DeviceInfo& outInfo, bool rescan = false);
    // The non-const form lets callers change the stored records, and the next scan discards such
    // changes.
    virtual KVX3DeviceInfoList& GetDeviceInfoList();
    virtual const KVX3DeviceInfoList& GetDeviceInfoList() const;
    virtual void SortDeviceInfoList();
    virtual ~CKVX3DeviceScanner();
    virtual void SetAudioAttributes(KVX3DeviceInfo& record, CKVX3Card& card) const;
    virtual void SetVideoAttributes(KVX3DeviceInfo& record) const;
    virtual void DeepCopy(const CKVX3DeviceScanner& other);

    // Returns true if either output list ends up with an entry. Records are matched by position,
    // so pass both lists in the same order.
    static bool CompareDeviceInfoLists(const KVX3DeviceInfoList& oldList, const KVX3DeviceInfoList& newList,
                                       KVX3DeviceInfoList& addedList, KVX3DeviceInfoList& removedList);

    // Lookups: each scans, closes the card first and opens it on the device found.
    static bool GetDeviceAtIndex(uint32_t index, CKVX3Card& card);
    static bool GetFirstDeviceWithID(KVX3DeviceID id, CKVX3Card& card);
    static bool GetFirstDeviceWithName(const std::string& name, CKVX3Card& card);
    static bool GetDeviceWithSerial(uint64_t serialNumber, CKVX3Card& card);
    static bool GetFirstDeviceWithSerial(const std::string& serialText, CKVX3Card& card);
    // A false result also follows a request to list the devices, so it does not by itself mean
    // that something failed.
    static bool GetFirstDeviceFromArgument(const std::string& argument, CKVX3Card& card);
    // Unlike the lookups above, this neither scans nor opens anything; it names a card that is
    // already open.
    static std::string GetDeviceRefName(CKVX3Card& card);
    static bool IsLegalSerialNumber(const std::string& text);
    // Gives the number itself, not a yes or no; 0 means the text was refused.
    static uint64_t IsLegalHexSerialNumber(const std::string& text);
    static bool IsLegalDecimalNumber(const std::string& text, size_t maxLength = 2);
    static bool IsHexDigit(char c);
    static bool IsDecimalDigit(char c);
    static bool IsAlphaNumeric(char c);
    static bool IsAlphaNumeric(const std::string& text);

private:
    // The scanner's only state. ScanHardware and DeepCopy clear it before refilling it, so old and
    // new records do not mix.
    KVX3DeviceInfoList mDeviceList;
};

std::ostream& operator<<(std::ostream& stream, const KVX3DeviceInfo& info);
std::ostream& operator<<(std::ostream& stream, const KVX3DeviceInfoList& infos);
std::ostream& operator<<(std::ostream& stream, const KVX3AudioSampleRateList& rates);
std::ostream& operator<<(std::ostream& stream, const KVX3AudioChannelsPerFrameList& counts);
std::ostream& operator<<(std::ostream& stream, const KVX3AudioBitsPerSampleList& bits);
std::ostream& operator<<(std::ostream& stream, const KVX3AudioSourceList& sources);
std::ostream& operator<<(std::ostream& stream, const KVX3AudioPhysicalFormat& format);
std::ostream& operator<<(std::ostream& stream, const KVX3AudioPhysicalFormatList& formats);
