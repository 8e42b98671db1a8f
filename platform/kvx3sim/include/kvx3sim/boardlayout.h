// Layout of a simulated board's shared files. Every process that opens the board maps
// the same files, so these records are fixed-size plain data with explicit offsets.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace kvx3sim {

constexpr uint32_t kNumHardwareRegisters = 16384;  // the regs file, also the register window
constexpr uint32_t kFirstVirtualRegister = 10000;
constexpr uint32_t kNumVirtualRegisters = kNumHardwareRegisters - kFirstVirtualRegister;
constexpr uint64_t kMemoryBytes = 0xF8000000ull;  // card memory: frame window and DMA
constexpr uint32_t kNumInterruptKinds = 41;         // 0..40
constexpr uint32_t kNumInputs = 8;
// The slot of `inputs` that holds the external reference signal.
constexpr uint32_t kReferenceSignal = kNumInputs - 1;
constexpr uint32_t kNumInjections = 32;
constexpr uint32_t kNumLogEntries = 256;
constexpr uint32_t kLogRecordBytes = 64;
constexpr uint32_t kNumBankEntries = 512;
// Card memory's write stamps: one per block of this size.
constexpr uint64_t kMemoryStampBlock = 4ull << 20;
constexpr uint64_t kNumMemoryStamps = (kMemoryBytes + kMemoryStampBlock - 1) / kMemoryStampBlock;

constexpr char kStateMagic[8] = {'K', 'V', 'X', '3', 'S', 'I', 'M', '\0'};
constexpr uint32_t kLayoutVersion = 4;

enum class ClockMode : uint32_t { Clocked = 0, Stepped = 1, Virtual = 2 };

// What an input carries; the status registers that show it come later.
struct InputSignal {
    uint32_t present;  // 1 when a signal is connected
    uint32_t format;   // KVX3VideoFormat value of the signal
    uint32_t vpidA;
    uint32_t vpidB;
    uint32_t locked;   // reference lock
    // Raw status fields, used instead of those `format` gives when `raw` is 1.
    uint32_t raw;
    uint32_t codes;  // rate code bits 0-7, scan-geometry code bits 8-15
    uint32_t flags;  // InputFlag bits
};

// Raw status bits of an input signal (InputSignal::flags).
enum InputFlag : uint32_t {
    kInputProgressive = 1u << 0,
    kInput3G = 1u << 1,
    kInput3Gb = 1u << 2,
    kInput6G = 1u << 3,
    kInput12G = 1u << 4,
    kInputVPIDValidA = 1u << 5,
    kInputVPIDValidB = 1u << 6,
    kInputTsiSyncFail = 1u << 7,
};
static_assert(sizeof(InputSignal) == 32, "input signal record");

enum class InjectionTarget : uint32_t { None = 0, RequestCode = 1, Register = 2, Open = 3 };

// Fails the next `remaining` requests of a code (its number), accesses of a register, or opens.
struct Injection {
    uint32_t target;  // InjectionTarget
    uint32_t value;   // request number (0-255) or register number; unused for opens
    uint32_t remaining;
    int32_t error;    // errno given to the caller
};
static_assert(sizeof(Injection) == 16, "injection record");

struct LogEntry {
    uint64_t sequence;
    int32_t pid;
    uint32_t code;     // the full request code
    int32_t result;    // 0 or the errno the request failed with
    uint32_t recordBytes;  // how many of `record` hold the record as it came in
    uint8_t record[kLogRecordBytes];
};
static_assert(sizeof(LogEntry) == 88, "log entry");

// A register reached through a bank-select register: kept per (bank register, bank, register).
struct BankEntry {
    uint32_t used;
    uint32_t bankRegister;
    uint32_t bank;
    uint32_t reg;
    uint32_t value;
    uint32_t reserved[3];
};

struct BitstreamState {
    uint32_t suspended;     // register and DMA requests are refused while set
    uint32_t lastFlags;
    uint32_t writes;
    uint32_t resets;
    uint32_t loads;
    uint32_t statusQueries;
    uint64_t bytesStored;
};

// Clocks besides the format register's: output 2 when the card runs channels with their own
// formats, and the signals on inputs 1 and 2.
enum ExtraClock : uint32_t { kClockOutput2 = 0, kClockInput1 = 1, kClockInput2 = 2, kNumExtraClocks = 3 };

// One such clock: ticks per second = numerator / denominator (0: stopped), counted as ticks
// up to t0 plus those since t0 (clocked mode).
struct ClockSource {
    uint32_t numerator;
    uint32_t denominator;
    uint32_t fieldsPerFrame;
    uint32_t active;  // output 2: it runs apart from output 1 (multi-format mode)
    int64_t t0;
    uint64_t ticks;
};
static_assert(sizeof(ClockSource) == 32, "clock source record");

// The `state` file: header of everything that is not a register or memory.
struct SharedState {
    char magic[8];
    uint32_t layoutVersion;
    uint32_t stateBytes;  // sizeof(SharedState)
    uint32_t index;
    uint32_t reserved0;

    pthread_mutex_t mutex;    // robust and process-shared; guards everything below and the registers
    uint32_t changeSequence;  // futex on CLOCK_MONOTONIC: bumped and woken on every interrupt or rebase
    uint32_t reserved1;

    // Clock: clock-following counts are counts[k] + ticks elapsed since t0 (clocked mode).
    uint32_t clockMode;          // ClockMode
    uint32_t rateNumerator;      // interrupts per second = numerator / denominator; 0 stops the clock
    uint32_t rateDenominator;
    uint32_t rateOverride;       // 1: the rate was set by the control program, not register 0
    int64_t clockT0;             // CLOCK_MONOTONIC nanoseconds of the last rebase
    uint64_t clockTicks;         // ticks counted up to clockT0
    uint32_t counts[kNumInterruptKinds];
    uint32_t enables[kNumInterruptKinds];
    uint32_t debugMessageSets;   // last debug-message control: set and enable
    uint32_t debugMessageEnable;

    InputSignal inputs[kNumInputs];
    BitstreamState bitstream;

    Injection injections[kNumInjections];

    uint64_t requestCounts[256];  // by request number
    uint64_t requestFailures[256];
    uint64_t opens;
    uint64_t openFailures;
    uint64_t closes;
    uint64_t maps;

    uint64_t logSequence;  // entries written so far; the ring holds the last kNumLogEntries
    LogEntry log[kNumLogEntries];

    BankEntry banks[kNumBankEntries];

    // Second output clock and input clocks.
    ClockSource extraClocks[kNumExtraClocks];

    // Writes to card memory by the board's code: a sequence bumped on every write that may
    // change memory, and for each block the sequence of its last such write (atomics, no lock).
    uint64_t memorySequence;
    uint64_t memoryStamps[kNumMemoryStamps];
};

static_assert(offsetof(SharedState, magic) == 0, "magic first");
static_assert(sizeof(SharedState) < 64 * 1024, "state stays small");

}  // namespace kvx3sim
