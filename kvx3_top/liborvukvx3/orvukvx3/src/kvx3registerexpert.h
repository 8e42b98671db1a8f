// The register catalogue: one process-wide object that knows, for every register the row
// tables describe (hardware and driver-held virtual), its name, its classes and its decoder,
// and which input crosspoint each byte lane of a crosspoint-select register drives. It is
// built from constant tables on the first query from any thread and shared by every device
// object; the rest of the library reaches it through the static facade CKVX3RegisterExpert.
#ifndef KVX3REGISTEREXPERT_H
#define KVX3REGISTEREXPERT_H

#include "kvx3enums.h"
#include "kvx3messages.h"
#include "kvx3registerdecoders.h"
#include "kvx3registerrows.h"
#include "orvurefptr.h"
#include "system/orvulock.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

typedef std::set<std::string> KVX3RegClassSet;

// Name match styles of GetRegistersWithName.
enum KVX3RegNameMatch : int
{
    kKVX3RegNameContains = 0,
    kKVX3RegNameStartsWith = 1,
    kKVX3RegNameEndsWith = 2,
    kKVX3RegNameExact = 3
};

// Flag bits of GetRegistersForDevice.
enum : int
{
    kKVX3RegDeviceVirtual = 0x1, // the virtual registers
    kKVX3RegDeviceXptROM = 0x2   // the route-ROM registers
};

class RegisterExpert
{
public:
    using Decoder = kvx3regdecoders::Decoder;
#define KVX3_REG_DECODER(name) using name = kvx3regdecoders::name;
#include "kvx3registerdecoders.def"
#undef KVX3_REG_DECODER

    // Select register number and byte lane (0 to 3) of an input crosspoint.
    typedef std::pair<uint32_t, uint32_t> XptRegInfo;

    // A counted reference to the catalogue; builds it first when create is set and none
    // exists. Without a catalogue the reference holds none.
    static ORVURefPtr<RegisterExpert> GetInstance(bool create);
    // Drops the holder's reference; false when no catalogue exists.
    static bool DisposeInstance();
    // Catalogues built and catalogues alive in this process.
    static uint32_t InstanceTally();
    static uint32_t LivingInstances();

    ~RegisterExpert();
    RegisterExpert(const RegisterExpert&) = delete;
    RegisterExpert& operator=(const RegisterExpert&) = delete;

    // The bound decoder's text; empty without a decoder. A decoder may call back into the
    // facade, which takes the guard: call this with the guard held (through the facade) so
    // that the locks are always taken guard first, then catalogue.
    std::string RegValueToString(uint32_t reg, uint32_t value, KVX3DeviceID deviceID) const;
    // The register's name; false (name untouched) when it has none.
    bool GetRegName(uint32_t reg, std::string& name) const;
    bool IsRegisterInClass(uint32_t reg, const std::string& className) const;
    KVX3RegClassSet GetAllRegisterClasses() const;
    KVX3RegClassSet GetRegisterClasses(uint32_t reg, bool stripPrefix) const;
    KVX3RegNumSet GetRegistersForClass(const std::string& className) const;
    KVX3RegNumSet GetRegistersForChannel(uint32_t channelIndex) const;
    KVX3RegNumSet GetRegistersForDevice(KVX3DeviceID deviceID, int flags) const;
    KVX3RegNumSet GetRegistersWithName(const std::string& text, int matchStyle) const;
    KVX3InputCrosspointID GetInputCrosspointID(uint32_t reg, uint32_t lane) const;
    // False when the input has no select register.
    bool GetXptRegInfo(KVX3InputCrosspointID input, XptRegInfo& info) const;
    // The decoder bound to a register, null when none is.
    const Decoder* GetDecoder(uint32_t reg) const;

private:
    friend class CKVX3RegisterExpert;

    RegisterExpert();
    // GetInstance for a caller that already holds the guard.
    static ORVURefPtr<RegisterExpert> GetInstanceGuarded(bool create);

    void DefineRegName(uint32_t reg, const char* name, size_t length);
    void DefineRegClass(uint32_t reg, uint32_t classID);
    void DefineRegister(uint32_t reg, const char* name, size_t length, uint32_t decoder,
                        uint32_t access, const uint8_t* classes, uint32_t number);
    void DefineXptReg(uint32_t reg, const KVX3InputCrosspointID* lanes);

    // The twelve builders, in building order.
    void SetupBasicRegs();
    void SetupVPIDRegs();
    void SetupAncInsExt();
    void SetupXptSelect();
    void SetupDMARegs();
    void SetupTimecodeRegs();
    void SetupAudioRegs();
    void SetupMixerKeyerRegs();
    void SetupHDMIRegs();
    void SetupSDIErrorRegs();
    void SetupCSCRegs();
    void SetupVRegs();
    // The row interpreter.
    void RunRows(const KVX3RegRowTable& table);
    void RunSeriesStep(const KVX3RegRow& row, uint32_t step);
    // Sorts the indexes once every row is in.
    void Freeze();

    struct Entry
    {
        uint32_t name = kNoName;    // offset of the name in mNames
        uint32_t nameLength = 0;
        uint32_t classes = 0;       // bit (id - 1) per class
        uint8_t decoder = kKVX3RegDecoder_None;
    };
    // One entry of the lower-cased name index, in naming order until frozen.
    struct NameKey
    {
        uint32_t lower; // offset in mLowerNames
        uint32_t length;
        uint32_t reg;
    };
    static constexpr uint32_t kNoName = 0xFFFFFFFF;

    const Entry* Find(uint32_t reg) const
    {
        return reg < mEntries.size() ? &mEntries[reg] : nullptr;
    }
    Entry& At(uint32_t reg);
    KVX3RegNumSet RegistersWithClassMask(uint32_t mask, uint32_t alsoAnyOf) const;

    KVX3RegDecoderSet mDecoders;
    mutable ORVULock mLock;
    std::vector<Entry> mEntries;                  // indexed by register number
    std::string mNames;                           // every name, back to back
    std::string mLowerNames;                      // the same, lower-cased
    std::vector<NameKey> mNameIndex;              // by lower-cased name, then naming order
    std::array<std::vector<uint32_t>, kRegClassCount + 1> mClassRegs; // by class id, sorted
    std::array<XptRegInfo, KVX3_LAST_INPUT_CROSSPOINT + 1> mXptOfInput;
    std::vector<std::pair<XptRegInfo, KVX3InputCrosspointID>> mInputOfXpt; // sorted
    uint32_t mNameCount = 0;
    uint32_t mDecoderCount = 0;
    uint32_t mClassEntryCount = 0; // class additions, repeats included
    mutable KVX3RegClassSet mRegClasses;           // filled by the first class listing
    std::string mNameScratch;                      // the series name being built
};

// Static facade over the process-wide catalogue. Every call holds the catalogue guard for its
// whole run; all but IsAllocated and Deallocate build the catalogue when none exists.
class CKVX3RegisterExpert
{
public:
    CKVX3RegisterExpert() = delete;

    static bool Allocate();
    static bool IsAllocated();
    static bool Deallocate();
    // The name, or "Reg " and the number (decimal up to 512, then 4 or 8 hex digits).
    static std::string GetDisplayName(uint32_t reg);
    static std::string GetDisplayValue(uint32_t reg, uint32_t value,
                                       KVX3DeviceID deviceID = DEVICE_ID_NOTFOUND);
    static bool IsRegisterInClass(uint32_t reg, const std::string& className);
    static KVX3RegClassSet GetAllRegisterClasses();
    static KVX3RegClassSet GetRegisterClasses(uint32_t reg, bool stripPrefix = false);
    static KVX3RegNumSet GetRegistersForClass(const std::string& className);
    static KVX3RegNumSet GetRegistersForChannel(KVX3Channel channel);
    static KVX3RegNumSet GetRegistersForDevice(KVX3DeviceID deviceID, int flags = 0);
    static KVX3RegNumSet GetRegistersWithName(const std::string& text,
                                              int matchStyle = kKVX3RegNameContains);
    static KVX3InputCrosspointID GetInputCrosspointID(uint32_t reg, uint32_t lane);
    // With a catalogue both out-values are first set to 0xFFFFFFFF; true when the input has a
    // select register, whose number and byte lane then fill them.
    static bool GetCrosspointSelectGroupRegisterInfo(KVX3InputCrosspointID input,
                                                     uint32_t& reg, uint32_t& lane);

private:
    template <typename Result, typename Query>
    static Result WithCatalogue(bool create, Result fallback, Query query);
};

// The "Reg " text of a register without a name.
std::string KVX3RegisterNumberDisplayName(uint32_t reg);

#endif // KVX3REGISTEREXPERT_H
