// Device enumeration, device records and the lookups that open a device into a card.
#include "kvx3devicescanner.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "orvustringutils.h"

namespace {

// Finds devices by opening them in index order, keeps one record for each, and opens a card from a
// search by index, ID, serial number or name. ScanHardware fills the list, taking identity from
// the open card and capabilities from the device ID and the card. The static lookups do not use an
// existing scanner's list: they build a scanner of their own, so each search sees the hardware as
// it is then. Records refer to a device by index, and the lookups pass that index to the card's
// Open. The rest checks argument text and prints records.
std::string toLower(const std::string& text)
{
    // The text is const, so the conversion works on a copy and the caller's string keeps its case.
    std::string copy = text;
    return orvu::lower(copy);
}

// The character sets, built once on first use (thread-safe static initialisation).
const std::string& hexDigits()
{
    static const std::string set("0123456789ABCDEFabcdef");
    return set;
}

const std::string& decimalDigits()
{
    static const std::string set("0123456789");
    return set;
}

const std::string& alphaNumerics()
{
    static const std::string set("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return set;
}

bool inSet(const std::string& set, char c)
{
    // The explicit test makes a NUL character a member of no set.
    return c != '\0' && set.find(c) != std::string::npos;
}

// Zero and the not-found value both mean that there is no usable device behind a record.
// CompareDeviceInfoLists uses this to keep such records out of the added list.
bool isValidDeviceID(KVX3DeviceID id)
{
    return id != 0 && id != DEVICE_ID_NOTFOUND;
}

// Opens the card on the first record that matches, by the record's index.
template <typename Match> bool openFirstMatching(CKVX3Card& card, Match match)
{
    // Closed before the scan, so a search that finds nothing leaves the card closed and not on its
    // earlier device.
    card.Close();
    CKVX3DeviceScanner scanner(true);
    // The first match is final: if opening it fails, the result is false and later matches are not
    // tried. The cast loses nothing, because ScanHardware counts indexes in 16 bits.
    for (const KVX3DeviceInfo& info : scanner.GetDeviceInfoList())
        if (match(info))
            return card.Open(uint16_t(info.deviceIndex));
    return false;
}

}  // namespace

bool KVX3DeviceInfo::operator==(const KVX3DeviceInfo& o) const
{
    return deviceID == o.deviceID && deviceIndex == o.deviceIndex && pciSlot == o.pciSlot &&
           serialNumber == o.serialNumber;
}

CKVX3DeviceScanner::CKVX3DeviceScanner(bool scanNow)
{
    if (scanNow)
        ScanHardware();
}

// The second argument has no effect; this form just delegates to the one above.
CKVX3DeviceScanner::CKVX3DeviceScanner(bool scanNow, uint16_t) : CKVX3DeviceScanner(scanNow)
{
}

CKVX3DeviceScanner::CKVX3DeviceScanner(const CKVX3DeviceScanner& other)
{
    DeepCopy(other);
}

CKVX3DeviceScanner& CKVX3DeviceScanner::operator=(const CKVX3DeviceScanner& other)
{
    // DeepCopy empties the destination before it reads the source, so without this test assigning
    // a scanner to itself would lose the list.
    if (this != &other)
        DeepCopy(other);
    return *this;
}

CKVX3DeviceScanner::~CKVX3DeviceScanner() = default;

void CKVX3DeviceScanner::DeepCopy(const CKVX3DeviceScanner& other)
{
    mDeviceList.clear();
    mDeviceList.insert(mDeviceList.end(), other.mDeviceList.begin(), other.mDeviceList.end());
}

// Hands out the live list, so callers can edit it. References to its records stop being valid when
// a scan clears and refills it.
KVX3DeviceInfoList& CKVX3DeviceScanner::GetDeviceInfoList()
{
    return mDeviceList;
}

const KVX3DeviceInfoList& CKVX3DeviceScanner::GetDeviceInfoList() const
{
    return mDeviceList;
}

size_t CKVX3DeviceScanner::GetNumDevices() const
{
    return GetDeviceInfoList().size();
}

void CKVX3DeviceScanner::ScanHardware(uint16_t)
{
    ScanHardware();
}

// Rebuilds the list from nothing. The first index that does not open ends the scan, so devices are
// found as long as their indexes run on without a gap.
void CKVX3DeviceScanner::ScanHardware()
{
    KVX3DeviceInfoList& list = GetDeviceInfoList();
    list.clear();
    for (uint16_t index = 0;; ++index)
    {
        CKVX3Card card(index, std::string());
        if (!card.IsOpen())
            break;
        const KVX3DeviceID id = card.GetDeviceID();
        // The board opened but could not be identified. It gets no record, yet the scan goes on,
        // so list positions can fall behind device indexes: if board 1 is skipped, board 2 sits at
        // position 1.
        if (id == DEVICE_ID_NOTFOUND)
        {
            card.Close();
            continue;
        }
        KVX3DeviceInfo info;
        info.deviceID = id;
        info.deviceIndex = index;
        // Every scanned record has slot 0, so for scanned records equality rests on ID, index and
        // serial number.
        info.pciSlot = 0;
        info.serialNumber = card.GetSerialNumber();
        std::ostringstream identifier;
        // The index at the end tells two boards of the same model apart, and it is part of the
        // text that GetFirstDeviceWithName searches.
        identifier << KVX3DeviceIDToString(id, card.IsSupported(KVX3BoolParamID(104))) << " - " << index;
        info.identifier = identifier.str();
        // Needs info.deviceID to be set already, since the video attributes are looked up from the
        // ID alone.
        SetVideoAttributes(info);
        // Queries the card itself, so it has to run before the card is closed below.
        SetAudioAttributes(info, card);
        list.push_back(info);
        card.Close();
    }
}

// Without a rescan the answer comes from the stored list, which is empty if the scanner was built
// with scanNow false and has not scanned since.
bool CKVX3DeviceScanner::DeviceIDPresent(KVX3DeviceID id, bool rescan)
{
    if (rescan)
        ScanHardware();
    for (const KVX3DeviceInfo& info : GetDeviceInfoList())
        if (info.deviceID == id)
            return true;
    return false;
}

// Reads the record at a list position and returns true only if that record's device index is the
// same number. After a false result outInfo should not be used, as it may already have been
// overwritten.
bool CKVX3DeviceScanner::GetDeviceInfo(uint32_t index, KVX3DeviceInfo& outInfo, bool rescan)
{
    if (rescan)
        ScanHardware();
    const KVX3DeviceInfoList& list = GetDeviceInfoList();
    if (index >= list.size())
        return false;
    outInfo = list[index];
    return outInfo.deviceIndex == index;
}

// A scan already appends in rising index order. Sorting matters for a list that was edited through
// GetDeviceInfoList, for instance before CompareDeviceInfoLists, which depends on order.
void CKVX3DeviceScanner::SortDeviceInfoList()
{
    std::sort(mDeviceList.begin(), mDeviceList.end(),
              [](const KVX3DeviceInfo& a, const KVX3DeviceInfo& b) { return a.deviceIndex < b.deviceIndex; });
}

// Fills the video, converter and port fields from the device ID, so it works on any record with
// deviceID set and needs no open card.
void CKVX3DeviceScanner::SetVideoAttributes(KVX3DeviceInfo& r) const
{
    const KVX3DeviceID id = r.deviceID;
    r.numVideoInputs = KVX3DeviceGetNumVideoInputs(id);
    r.numVideoOutputs = KVX3DeviceGetNumVideoOutputs(id);
    r.numAnalogVideoInputs = KVX3DeviceGetNumAnalogVideoInputs(id);
    r.numAnalogVideoOutputs = KVX3DeviceGetNumAnalogVideoOutputs(id);
    r.numHDMIVideoInputs = KVX3DeviceGetNumHDMIVideoInputs(id);
    r.numHDMIVideoOutputs = KVX3DeviceGetNumHDMIVideoOutputs(id);
    r.numInputConverters = KVX3DeviceGetNumInputConverters(id);
    r.numOutputConverters = KVX3DeviceGetNumOutputConverters(id);
    r.numUpConverters = KVX3DeviceGetNumUpConverters(id);
    r.numDownConverters = KVX3DeviceGetNumDownConverters(id);
    r.downConverterDelay = KVX3DeviceGetDownConverterDelay(id);
    r.canDoIsoConvert = KVX3DeviceCanDoIsoConvert(id);
    r.canDoRateConvert = KVX3DeviceCanDoRateConvert(id);
    r.canDoDVCProHD = KVX3DeviceCanDoDVCProHD(id);
    r.canDoQREZ = KVX3DeviceCanDoQREZ(id);
    r.canDoHDV = KVX3DeviceCanDoHDV(id);
    r.canDoQuarterExpand = KVX3DeviceCanDoQuarterExpand(id);
    r.canDoVideoProcessing = KVX3DeviceCanDoVideoProcessing(id);
    r.canDoDualLink = KVX3DeviceCanDoDualLink(id);
    r.canDoColorCorrection = KVX3DeviceCanDoColorCorrection(id);
    r.canDoProgrammableCSC = KVX3DeviceCanDoProgrammableCSC(id);
    r.canDoRGBPlusAlphaOut = KVX3DeviceCanDoRGBPlusAlphaOut(id);
    r.canDoBreakoutBox = KVX3DeviceCanDoBreakoutBox(id);
    r.canDo2KVideo = KVX3DeviceCanDo2KVideo(id);
    r.canDo4KVideo = KVX3DeviceCanDo4KVideo(id);
    r.canDo8KVideo = KVX3DeviceCanDo8KVideo(id);
    r.canDo3GLevelConversion = KVX3DeviceCanDo3GLevelConversion(id);
    r.canDoProRes = KVX3DeviceCanDoProRes(id);
    // Asks about output 0, so the flag says nothing about the other outputs.
    r.canDo3GOut = KVX3DeviceCanDo3GOut(id, 0);
    r.canDo12GSDI = KVX3DeviceCanDo12GSDI(id);
    r.canDoIP = KVX3DeviceCanDoIP(id);
    r.hasBiDirectionalSDI = KVX3DeviceHasBiDirectionalSDI(id);
    r.hasLTCIn = KVX3DeviceGetNumLTCInputs(id) != 0;
    r.hasLTCOut = KVX3DeviceGetNumLTCOutputs(id) != 0;
    r.canDoLTCInOnRefPort = KVX3DeviceCanDoLTCInOnRefPort(id);
    r.canDoStereoOut = KVX3DeviceCanDoStereoOut(id);
    r.canDoStereoIn = KVX3DeviceCanDoStereoIn(id);
    r.canDoMultiFormat = KVX3DeviceCanDoMultiFormat(id);
    r.numDMAEngines = KVX3DeviceGetNumDMAEngines(id);
    r.numSerialPorts = KVX3DeviceGetNumSerialPorts(id);
    r.pingLED = KVX3DeviceGetPingLED(id);
}

// Fills the audio fields by querying the card. The lists are emptied first, so a record can be
// filled twice without doubled entries.
void CKVX3DeviceScanner::SetAudioAttributes(KVX3DeviceInfo& r, CKVX3Card& card) const
{
    CKVX3Card& device = card.features().card();
    auto number = [&device](uint32_t id) { return uint16_t(device.GetNumSupported(KVX3NumericParamID(id))); };
    auto flag = [&device](uint32_t id) { return device.IsSupported(KVX3BoolParamID(id)); };
    r.audioSampleRates.clear();
    r.audioChannelCounts.clear();
    r.audioBitsPerSample.clear();
    r.audioInSources.clear();
    r.audioOutSources.clear();
    // The value is the number of audio streams, as the assignment at the end of the block shows.
    // With none, the lists stay empty and numAudioStreams is left as it was.
    if (number(2019))
    {
        // Starts at zero, so AES is left out of the sources if the register read leaves the
        // variable untouched.
        uint32_t control = 0;
        device.ReadRegister(24, control);
        r.audioSampleRates.push_back(k48KHzSampleRate);
        if (flag(15))
            r.audioSampleRates.push_back(k96KHzSampleRate);
        r.audioBitsPerSample.push_back(k32bitsPerSample);
        r.audioInSources.push_back(kSourceSDI);
        // AES input is listed according to bit 21 of register 24, read at this moment, while the
        // analog source depends on a feature query.
        if (control & 0x200000)
            r.audioInSources.push_back(kSourceAES);
        if (flag(9))
            r.audioInSources.push_back(kSourceAnalog);
        r.audioOutSources.push_back(kSourceAll);
        if (flag(12))
            r.audioChannelCounts.push_back(kNumAudioChannels2);
        if (flag(13))
            r.audioChannelCounts.push_back(kNumAudioChannels6);
        if (flag(14))
            r.audioChannelCounts.push_back(kNumAudioChannels8);
        r.numAudioStreams = number(2019);
    }
    // Channel counts are read outside the stream test, so they are filled in for a device without
    // audio streams too.
    r.numAnalogAudioInputChannels = number(2015);
    r.numAESAudioInputChannels = number(2013);
    r.numEmbeddedAudioInputChannels = number(2023);
    r.numHDMIAudioInputChannels = number(2027);
    r.numAnalogAudioOutputChannels = number(2016);
    r.numAESAudioOutputChannels = number(2014);
    r.numEmbeddedAudioOutputChannels = number(2024);
    r.numHDMIAudioOutputChannels = number(2028);
}

// Compares the lists place by place, not as sets, so both should be in the same order. With old A,
// B and new B, the first place differs (A removed, B added) and the leftover old B is removed as
// well. The output lists are cleared first and must not be the input lists.
bool CKVX3DeviceScanner::CompareDeviceInfoLists(const KVX3DeviceInfoList& oldList, const KVX3DeviceInfoList& newList,
                                                KVX3DeviceInfoList& addedList, KVX3DeviceInfoList& removedList)
{
    addedList.clear();
    removedList.clear();
    auto o = oldList.begin();
    auto n = newList.begin();
    for (; o != oldList.end() && n != newList.end(); ++o, ++n)
    {
        if (*o == *n)
            continue;
        removedList.push_back(*o);
        // A new record without a valid ID is not reported as added, but the old record it replaced
        // still counts as removed.
        if (isValidDeviceID(n->deviceID))
            addedList.push_back(*n);
    }
    // At most one of these two loops runs: leftover old records were removed, leftover new ones
    // were added.
    for (; o != oldList.end(); ++o)
        removedList.push_back(*o);
    for (; n != newList.end(); ++n)
        if (isValidDeviceID(n->deviceID))
            addedList.push_back(*n);
    return !addedList.empty() || !removedList.empty();
}

// ---- lookups

bool CKVX3DeviceScanner::GetDeviceAtIndex(uint32_t index, CKVX3Card& card)
{
    // The record with that device index, not the record at that list position: a board whose
    // ID read back as not found leaves no record, and must not hide a good board after it.
    return openFirstMatching(card, [index](const KVX3DeviceInfo& info) { return info.deviceIndex == index; });
}

// Records are in scan order, so among boards with the same ID the lowest index wins.
bool CKVX3DeviceScanner::GetFirstDeviceWithID(KVX3DeviceID id, CKVX3Card& card)
{
    return openFirstMatching(card, [id](const KVX3DeviceInfo& info) { return info.deviceID == id; });
}

bool CKVX3DeviceScanner::GetDeviceWithSerial(uint64_t serialNumber, CKVX3Card& card)
{
    return openFirstMatching(card, [serialNumber](const KVX3DeviceInfo& info) { return info.serialNumber == serialNumber; });
}

bool CKVX3DeviceScanner::GetFirstDeviceWithName(const std::string& name, CKVX3Card& card)
{
    card.Close();
    // A name with other characters is not searched for among the local devices. If it holds a
    // colon it goes to the card's Open as it stands; otherwise the lookup fails with the card
    // closed.
    if (!IsAlphaNumeric(name))
        return name.find(':') != std::string::npos ? card.Open(name) : false;
    const std::string wanted = toLower(name);
    return openFirstMatching(card, [&wanted](const KVX3DeviceInfo& info) {
        // Matches any part of the identifier, ignoring case. The index suffix takes part, so the
        // name "2" matches a record ending in " - 2".
        return toLower(info.identifier).find(wanted) != std::string::npos;
    });
}

bool CKVX3DeviceScanner::GetFirstDeviceWithSerial(const std::string& serialText, CKVX3Card& card)
{
    CKVX3DeviceScanner scanner(true);
    card.Close();
    const std::string wanted = toLower(serialText);
    for (const KVX3DeviceInfo& info : scanner.GetDeviceInfoList())
    {
        // Records hold the serial number as a number. The search is on its text form, which comes
        // from an open card, so each device is opened in turn.
        CKVX3Card probe(uint16_t(info.deviceIndex), std::string());
        std::string text;
        if (probe.GetSerialNumberString(text) && toLower(text).find(wanted) != std::string::npos)
            return card.Open(uint16_t(info.deviceIndex));
    }
    return false;
}

// Opens the device an argument names, or prints the device list for LIST (in any case) or "?".
// Listing returns false like a failure, because no card is open afterwards.
bool CKVX3DeviceScanner::GetFirstDeviceFromArgument(const std::string& argument, CKVX3Card& card)
{
    card.Close();
    if (argument.empty())
        return false;
    CKVX3DeviceScanner scanner(true);
    std::string upper = argument;
    orvu::upper(upper);
    if (upper == "LIST" || upper == "?")
    {
        const KVX3DeviceInfoList& list = scanner.GetDeviceInfoList();
        std::ostream& out = std::cout;
        if (list.empty())
        {
            out << "No devices detected" << std::endl;
            return false;
        }
        out << list.size() << " available " << (list.size() == 1 ? "device:" : "devices:") << std::endl;
        for (const KVX3DeviceInfo& info : list)
        {
            out << std::right << std::setw(2) << info.deviceIndex << " | " << std::setw(8)
                << KVX3DeviceIDToString(info.deviceID, false);
            const std::string serial = CKVX3Card::SerialNum64ToString(info.serialNumber);
            // A device whose serial number has no text form shows neither the text nor the
            // hexadecimal column.
            if (!serial.empty())
                out << " | " << std::setw(9) << serial << " | " << std::hex << std::uppercase << std::setw(8)
                    << std::setfill('0') << info.serialNumber;
            // Hexadecimal, upper case and the zero fill stay set on a stream, unlike the width.
            // Without this reset the next line's index would be padded with zeros and printed in
            // hexadecimal.
            out << std::dec << std::nouppercase << std::setfill(' ') << std::endl;
        }
        return false;
    }
    // Open gets the argument as typed; the upper-case copy serves just to recognise the keywords.
    return card.Open(argument);
}

// Picks the most specific name available: host name of a remote card, serial number, model name,
// then index number. A closed card gives an empty string.
std::string CKVX3DeviceScanner::GetDeviceRefName(CKVX3Card& card)
{
    if (!card.IsOpen())
        return std::string();
    if (!card.GetHostName().empty() && card.IsRemote())
        return card.GetHostName();
    std::string serial;
    if (card.GetSerialNumberString(serial))
        return serial;
    const std::string model = KVX3DeviceIDToString(card.GetDeviceID(), false);
    if (!model.empty() && model != "???")
        return model;
    return std::to_string(card.GetIndexNumber());
}

bool CKVX3DeviceScanner::IsHexDigit(char c)
{
    return inSet(hexDigits(), c);
}

bool CKVX3DeviceScanner::IsDecimalDigit(char c)
{
    return inSet(decimalDigits(), c);
}

bool CKVX3DeviceScanner::IsAlphaNumeric(char c)
{
    return inSet(alphaNumerics(), c);
}

// Empty text passes, since no character fails the test; callers that need content must check for
// it themselves.
bool CKVX3DeviceScanner::IsAlphaNumeric(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return IsAlphaNumeric(c); });
}

bool CKVX3DeviceScanner::IsLegalSerialNumber(const std::string& text)
{
    return (text.size() == 8 || text.size() == 9) && IsAlphaNumeric(text);
}

// Limits length and characters, not value: with the default of 2, "07" passes and "123" fails.
// Empty text passes too.
bool CKVX3DeviceScanner::IsLegalDecimalNumber(const std::string& text, size_t maxLength)
{
    if (text.size() > maxLength)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return IsDecimalDigit(c); });
}

// Returns the parsed number, with 0 meaning not legal. For example "0x1A" becomes "1a", is padded
// to sixteen digits and returns 26.
uint64_t CKVX3DeviceScanner::IsLegalHexSerialNumber(const std::string& text)
{
    // Tested before the prefix is removed, so "0x" alone is refused and at least one digit is left
    // to parse.
    if (text.size() <= 2)
        return 0;
    std::string digits = toLower(text);
    if (digits.compare(0, 2, "0x") == 0)
        digits.erase(0, 2);
    // Sixteen hexadecimal digits fill 64 bits exactly, so the conversion below can neither
    // overflow nor meet a bad character.
    if (digits.size() > 16 || !std::all_of(digits.begin(), digits.end(), [](char c) { return IsHexDigit(c); }))
        return 0;
    digits.insert(0, 16 - digits.size(), '0');
    return std::stoull(digits, nullptr, 16);
}

// ---- text forms

std::ostream& operator<<(std::ostream& stream, const KVX3DeviceInfo& info)
{
    // Each hexadecimal value is followed by std::dec, because the base stays set and would
    // otherwise change the numbers printed next.
    stream << "Device Info for '" << info.identifier << "'" << std::endl
           << "            Device Index Number: " << info.deviceIndex << std::endl
           << "                      Device ID: 0x" << std::hex << uint32_t(info.deviceID) << std::dec << std::endl
           << "                  Serial Number: 0x" << std::hex << info.serialNumber << std::dec << std::endl
           << "                       PCI Slot: 0x" << std::hex << info.pciSlot << std::dec << std::endl
           << "                   Video Inputs: " << info.numVideoInputs << std::endl
           << "                  Video Outputs: " << info.numVideoOutputs << std::endl;
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const KVX3DeviceInfoList& infos)
{
    for (const KVX3DeviceInfo& info : infos)
        stream << " " << info;
    return stream;
}

// Shared by the rate, channel count and sample size lists. It prints each enumerator's numeric
// value after a space, so channel counts appear as " 2 6 8".
template <typename T> static std::ostream& printSignedList(std::ostream& stream, const std::vector<T>& values)
{
    for (T value : values)
        stream << " " << int32_t(value);
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const KVX3AudioSampleRateList& rates)
{
    return printSignedList(stream, rates);
}

std::ostream& operator<<(std::ostream& stream, const KVX3AudioChannelsPerFrameList& counts)
{
    return printSignedList(stream, counts);
}

std::ostream& operator<<(std::ostream& stream, const KVX3AudioBitsPerSampleList& bits)
{
    return printSignedList(stream, bits);
}

std::ostream& operator<<(std::ostream& stream, const KVX3AudioSourceList& sources)
{
    for (AudioSourceEnum source : sources)
    {
        switch (source)
        {
        case kSourceSDI: stream << " SDI"; break;
        case kSourceAES: stream << " AES"; break;
        case kSourceAnalog: stream << " Analog"; break;
        case kSourceADAT: stream << " ADAT"; break;
        case kSourceNone: stream << " None"; break;
        case kSourceAll: stream << " All"; break;
        // Values outside the enumerators still print a mark, so the output has one entry for each
        // list element.
        default: stream << " ???"; break;
        }
    }
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const KVX3AudioPhysicalFormat& format)
{
    return stream << "AudioPhysicalFormat:" << std::endl
                  << "    boardNumber: " << format.boardNumber << std::endl
                  << "     sampleRate: " << uint32_t(format.sampleRate) << std::endl
                  << "    numChannels: " << uint32_t(format.numChannels) << std::endl
                  << "  bitsPerSample: " << uint32_t(format.bitsPerSample) << std::endl;
}

std::ostream& operator<<(std::ostream& stream, const KVX3AudioPhysicalFormatList& formats)
{
    for (const KVX3AudioPhysicalFormat& format : formats)
        stream << format;
    return stream;
}
