// kvx3sim: inspects and drives a simulated board beside the programs that use it.
//   kvx3sim [-d folder] CMD N ...   (folder: the setting ORVU_KVX3_SIM when not given)
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "kvx3sim/flashchip.h"
#include "kvx3sim/spiflash.h"
#include "kvx3sim/fpgamanager.h"
#include "kvx3sim/hdmi.h"
#include "kvx3sim/kvx3sim.h"
#include "requests.h"

namespace {

using kvx3sim::Board;
using kvx3sim::ClockMode;

// Turns one command line into calls on a simulated board kept in a folder, so that programs using
// the same board see the effect. Main picks out the folder, the command and the board index and
// passes the remaining words to a handler. init runs before the board is opened, since it creates
// it; every other command needs the board to open first. Some handlers work on that Board object,
// others pass folder and index to library functions. The exit status is 0 for success, 1 for a
// refused or failed operation, and 2 for wrong words or no folder.
const char kUsage[] =
    "usage: kvx3sim [-d folder] CMD N ...   (N: board index; folder: $ORVU_KVX3_SIM)\n"
    "  init N [model [clock]]        make board N (model: board ID, default 0x10922400;\n"
    "                                clock: clocked, stepped or virtual)\n"
    "  peek N reg [mask shift]       read a register\n"
    "  poke N reg value [mask shift] write a register (read-only ones too)\n"
    "  dump N addr len [file]        card memory: hex lines, or the bytes into a file\n"
    "  frame N f [file]              one frame of card memory, as dump\n"
    "  step N [n]                    move the frame clock on by n ticks (default 1)\n"
    "  run N                         let the clock run in real time\n"
    "  clock N mode [rate]           clocked, stepped or virtual; rate: ticks a second\n"
    "                                (59.94, 60000/1001, 0 to stop, format: register 0)\n"
    "  irq N                         clock and interrupt counts\n"
    "  hdmi N sink on|off            attach or detach a display on the HDMI output\n"
    "  input N k [present=1] [format=F] [vpida=V] [vpidb=V] [sourcevpid=1] [locked=1]\n"
    "          [rate=R] [geometry=G] [progressive|3g|3gb|6g|12g|valida|validb|tsifail=0|1]\n"
    "                                what input k (0-6, ref: the reference) carries;\n"
    "                                raw fields replace those of the format\n"
    "  fail N code NR|reg R|open n [errno]   fail the next n requests; fail N clear\n"
    "  log N                         counters and the recent requests\n"
    "  flash N [chip ID [busyreads]] the flash chip: status, bank, register accesses;\n"
    "                                chip: replace it (erased); fault none|erase|busy|\n"
    "                                stuck ADDR MASK: inject a fault\n"
    "  flash N spi [chip ID12HEX [busyreads] | fault ...]   the same for the SPI flash behind\n"
    "                                the AXI Quad SPI core (models 0x10710850-0x10710852):\n"
    "                                its six identification bytes, size, sector, status, bank\n"
    // FPGA manager and die temperature
    "  fpga N root                   answer FPGA image loads through the manager files under\n"
    "                                the platform root until stopped (Ctrl-C); prints a\n"
    "                                ready line once every write is answered\n"
    "  fpgamode N normal|never|wrongid|native [delayms]   how the next loads behave\n"
    "  fpgastamp N [date time [userid [revision]]]  the build stamps of a load whose image has\n"
    "                                no bitfile header, as register 88, 89, 195 and 48 bits\n"
    "                                8-15 show them (date 0xYYYYMMDD, time 0x00HHMMSS in BCD)\n"
    "  temp N celsius                the die temperature the system monitor reports\n"
    "  picture N k [FORMAT WxH file | clear]  the picture on SDI input k (0-7): its size,\n"
    "                                or set from a file of 16-bit little-endian samples\n"
    "                                (FORMAT ycbcr422-10: Cb Y0 Cr Y1; rgb444-10, rgb444-12:\n"
    "                                R G B), or clear it\n"
    "  xpt N X [file]                the picture at input crosspoint X (1-132): size, cut\n"
    "                                loops; its 12-bit R G B samples into the file\n"
    "  sdiout N k [file]             what SDI output k (0-7) sends, as picture writes it\n"
    "  dynamic N word [base]         a dynamic design: status word 3 (design ID and\n"
    "                                version in bits 24-31 and 16-23; 0: static), base ID\n"
    "  partial N file id             a partial image: after a clear write, writing the\n"
    "                                file's bytes makes register 50 read id\n"
    "  hevc N on|off                 answer HEVC messages or refuse them\n"
    // LUT units
    "  lut N unit [file]             a LUT unit's load count (unit 0-7: 1D LUT 1-8, 8: the\n"
    "                                3D LUT); the table it applies into the file\n"
    // anc extractors and inserters
    "  anc N k [f1file [f2file] | clear]  the device-form anc bytes SDI input k (0-7)\n"
    "                                carries per field: sizes and refusals, set, or clear\n"
    "  anc N out k 1|2 [file]        the bytes enabled inserter k reads for a field\n"
    "  anc N timing sticks|drops     whether inserter control bit 29 keeps a written 1\n"
    // auto-circulate rings
    "  ring N X                      the auto-circulate ring of crosspoint X (0-3, 6-17)\n"
    "  ringstop N ignored|normal     whether a stop leaves a running ring running\n";

// Returns the exit status so that a handler can end with "return Usage();". The text goes to
// stderr, which keeps stdout for results that scripts and tests compare.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Base 0 lets the prefix decide: "16" and "0x10" are the same number, while a leading zero means
// octal, so "010" is 8. Empty text is refused here because strtoull would answer 0 for it.
bool Number(const char* text, uint64_t& out) {
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so a value left from an
    // earlier call would make a good number look bad.
    errno = 0;
    out = std::strtoull(text, &end, 0);
    // The end pointer has to stand on the terminator; "12x" stops at the x and is refused.
    return errno == 0 && *end == '\0';
}

// Writes out only when the whole number fits in 32 bits, so a caller's default survives a failed
// parse; 0x100000000 is refused rather than cut to 0.
bool Number32(const char* text, uint32_t& out) {
    uint64_t v = 0;
    if (!Number(text, v) || v > 0xFFFFFFFFull)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// A fault of either flash chip from the command words after "fault"; false for bad words.
bool ParseFlashFault(int n, char** args, kvx3sim::FlashFault& kind, uint32_t& address, uint32_t& mask) {
    // Reads args[0] without looking at n, so a caller must have at least one word after "fault";
    // both callers check n >= 2 before they pass n - 1.
    const std::string fault = args[0];
    // Preset for "none", which sets nothing further below and reaches the final return with this
    // kind, the one that removes a fault.
    kind = kvx3sim::FlashFault::None;
    address = mask = 0;
    // The mask selects bits of one flash byte, hence the limit of 0xFF, which also makes the
    // callers' cast to uint8_t lossless. A "stuck" with bad numbers falls through to the last
    // test, where any name but "none" gives false.
    if (fault == "stuck" && n == 3 && Number32(args[1], address) && Number32(args[2], mask) && mask <= 0xFF)
        kind = kvx3sim::FlashFault::StuckBit;
    else if (fault == "erase" && n == 1)
        kind = kvx3sim::FlashFault::EraseIgnored;
    else if (fault == "busy" && n == 1)
        kind = kvx3sim::FlashFault::BusyForever;
    else if (fault != "none" || n != 1)
        return false;
    return true;
}

// The SPI flash chip behind the AXI Quad SPI core: its state, another chip, or a fault.
int SpiFlashCommand(const std::string& folder, unsigned index, int n, char** args) {
    uint32_t a = 0, b = 0;
    if (n == 0) {
        kvx3sim::SpiFlashStatus s{};
        if (!kvx3sim::GetSpiFlashStatus(folder, index, s))
            return 1;
        // The tests compare this line as a whole, so the order, width and spelling of its fields
        // are part of what the command promises.
        std::printf("id %02X %02X %02X %02X %02X %02X size 0x%08X sector 0x%08X status 0x%02X bank 0x%02X "
                    "accesses %" PRIu64 "\n",
                    s.id.bytes[0], s.id.bytes[1], s.id.bytes[2], s.id.bytes[3], s.id.bytes[4], s.id.bytes[5], s.size,
                    s.sectorSize, s.status, s.bank, s.accesses);
        return 0;
    }
    const std::string what = args[0];
    // args[2] is touched only when n is 3; with two words the n == 2 test ends the condition
    // first, because there is no third word to read.
    if (what == "chip" && (n == 2 || n == 3) && (n == 2 || Number32(args[2], b))) {
        const std::string hex = args[1];
        kvx3sim::SpiFlashID id{};
        // Checked before the conversion because std::stoul would accept a sign or a space and
        // would throw on text without a digit.
        if (hex.size() != 12 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return Usage();
        // Two digits make one byte, in the order written: 0102184D0080 becomes 01 02 18 4D 00 80.
        for (int i = 0; i < 6; ++i)
            id.bytes[i] = uint8_t(std::stoul(hex.substr(size_t(2 * i), 2), nullptr, 16));
        // Without a third word the chip gets a busy count of 2, the same default that FlashCommand
        // uses for the other chip.
        return kvx3sim::SetSpiFlashChip(folder, index, id, n == 3 ? b : 2) ? 0 : 1;
    }
    kvx3sim::FlashFault kind{};
    if (what == "fault" && n >= 2 && ParseFlashFault(n - 1, args + 1, kind, a, b))
        return kvx3sim::SetSpiFlashFault(folder, index, kind, a, uint8_t(b)) ? 0 : 1;
    return Usage();
}

// The simulated flash chip: its status, or a new chip, or a fault.
int FlashCommand(const std::string& folder, unsigned index, int n, char** args) {
    uint32_t a = 0, b = 0;
    // Looked at before anything else, since "flash N spi" with no further words must show the SPI
    // chip's state and not be taken for a wrong command of the other chip.
    if (n >= 1 && std::string(args[0]) == "spi")
        return SpiFlashCommand(folder, index, n - 1, args + 1);
    if (n == 0) {
        uint32_t status = 0, bank = 0;
        if (!kvx3sim::FlashChipStatus(folder, index, status, bank))
            return 1;
        std::printf("status 0x%02X bank %u accesses %" PRIu64 "\n", status, bank,
                    kvx3sim::FlashAccessCount(folder, index));
        return 0;
    }
    const std::string what = args[0];
    // Here the ID is one number such as 0xEF4018, not the string of twelve digits that the SPI
    // chip takes, so Number32 can parse it.
    if (what == "chip" && (n == 2 || n == 3) && Number32(args[1], a) && (n == 2 || Number32(args[2], b)))
        return kvx3sim::SetFlashChip(folder, index, a, n == 3 ? b : 2) ? 0 : 1;
    kvx3sim::FlashFault kind{};
    if (what == "fault" && n >= 2 && ParseFlashFault(n - 1, args + 1, kind, a, b))
        return kvx3sim::SetFlashFault(folder, index, kind, a, uint8_t(b)) ? 0 : 1;
    return Usage();
}

// Leaves mode alone for an unknown name; callers must test the result before they use it.
bool ParseMode(const std::string& text, ClockMode& mode) {
    static const std::map<std::string, ClockMode> kModes = {
        {"clocked", ClockMode::Clocked}, {"stepped", ClockMode::Stepped}, {"virtual", ClockMode::Virtual}};
    auto it = kModes.find(text);
    if (it == kModes.end())
        return false;
    mode = it->second;
    return true;
}

const char* ModeName(ClockMode mode) {
    switch (mode) {
    case ClockMode::Clocked: return "clocked";
    case ClockMode::Stepped: return "stepped";
    case ClockMode::Virtual: return "virtual";
    }
    // Reached only when the value is none of the three enumerators; the caller then still has a
    // string to print.
    return "?";
}

// "59.94" (as 60000/1001 when it is a 1000/1001 rate), "60000/1001", "25".
bool ParseRate(const std::string& text, uint32_t& numerator, uint32_t& denominator) {
    // A slash selects the exact form. Without one, the text is a decimal number that is matched to
    // a whole rate, to a 1000/1001 rate, or to thousandths, in that order.
    const size_t slash = text.find('/');
    // Both parts are kept as given, without reducing the fraction, and a denominator of 0 is
    // refused because the pair stands for a quotient.
    if (slash != std::string::npos)
        return Number32(text.substr(0, slash).c_str(), numerator) &&
               Number32(text.substr(slash + 1).c_str(), denominator) && denominator != 0;
    char* end = nullptr;
    const double rate = std::strtod(text.c_str(), &end);
    // Zero is allowed, as it stops the clock. The upper limit keeps the products with 1000 below
    // at about 100000000, well inside 32 bits.
    if (*end || rate < 0 || rate > 100000)
        return false;
    // Adding 0.5 and cutting off the fraction finds the nearest whole rate: 59.94 gives 60.44 and
    // so 60, 23.98 gives 24.
    const double whole = static_cast<double>(static_cast<uint64_t>(rate + 0.5));
    if (rate == whole) {
        numerator = static_cast<uint32_t>(whole);
        denominator = 1;
    } else if (std::abs(rate - whole * 1000.0 / 1001.0) < 0.006) {
        // The tolerance of 0.006 admits rates spelled with two decimals: 24 x 1000 / 1001 is
        // 23.97602, so 23.98 is off by 0.004 and still becomes 24000/1001.
        numerator = static_cast<uint32_t>(whole * 1000);
        denominator = 1001;
    } else {
        // Any other rate is rounded to a thousandth, so 12.5 becomes 12500/1000.
        numerator = static_cast<uint32_t>(rate * 1000 + 0.5);
        denominator = 1000;
    }
    return true;
}

// Hex lines of 16 bytes in four 4-byte groups, address first.
void HexDump(uint64_t address, const std::vector<uint8_t>& bytes) {
    // The layout follows "xxd -u -g 4 -c 16", which a test compares byte for byte; spaces and
    // padding matter. An empty range prints nothing.
    for (size_t line = 0; line < bytes.size(); line += 16) {
        std::printf("%08" PRIx64 ":", address + line);
        for (size_t i = 0; i < 16; ++i) {
            if (i % 4 == 0)
                std::printf(" ");
            // Missing bytes of a short last line print as two blanks each, so its text column
            // starts where it does on the full lines. For 100 bytes the last line has 4 bytes and
            // 12 blank pairs.
            if (line + i < bytes.size())
                std::printf("%02X", bytes[line + i]);
            else
                std::printf("  ");
        }
        std::printf("  ");
        for (size_t i = 0; i < 16 && line + i < bytes.size(); ++i) {
            const uint8_t c = bytes[line + i];
            // Only printable ASCII, 0x20 to 0x7E, appears as itself; control bytes and those from
            // 0x7F up would upset the terminal or the columns.
            std::putchar(c >= 0x20 && c < 0x7F ? c : '.');
        }
        std::printf("\n");
    }
}

// Serves both dump and frame. The whole range is read into memory before any output, so a refused
// range prints no partial dump and leaves an existing file untouched. A null file means hex lines
// on stdout.
int Dump(Board& board, uint64_t address, uint64_t length, const char* file) {
    std::vector<uint8_t> bytes;
    try {
        // The length comes straight from the command line, so resize may throw for a huge one;
        // catching it turns the exception into a message and status 1.
        bytes.resize(length);
    } catch (const std::exception&) {
        std::fprintf(stderr, "kvx3sim: %" PRIu64 " bytes is too much\n", length);
        return 1;
    }
    if (!board.ReadMemory(address, bytes.data(), length)) {
        std::fprintf(stderr, "kvx3sim: 0x%" PRIx64 "+%" PRIu64 " lies outside card memory\n",
                     address, length);
        return 1;
    }
    if (!file) {
        HexDump(address, bytes);
        return 0;
    }
    FILE* f = std::fopen(file, "wb");
    // The order matters: nothing is written unless the file opened, and fclose is tested too
    // because buffered bytes may fail to reach the disk only then.
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "kvx3sim: cannot write '%s': %s\n", file, std::strerror(errno));
        return 1;
    }
    return 0;
}

// Answers "?" for a number without an entry, so that ShowLog can still print its counts and codes.
const char* RequestName(uint32_t number) {
    if (const kvx3sim::RequestInfo* r = kvx3sim::FindRequestByNumber(number))
        return r->name;
    return "?";
}

int ShowInterrupts(Board& board) {
    uint32_t num = 0, den = 0;
    board.GetRate(num, den);
    std::printf("clock %s, %u/%u ticks a second\n", ModeName(board.GetClockMode()), num, den);
    for (uint32_t kind = 0; kind < kvx3sim::kNumInterruptKinds; ++kind) {
        // These kinds are listed even at count 0. The others, 1, 4-15, 17-23, 26-28 and 33, appear
        // only while they are enabled.
        const bool counted = kind == 0 || kind == 2 || kind == 3 || kind == 16 || kind == 24 ||
                             kind == 25 || (kind >= 29 && kind <= 32) || kind >= 34;
        const bool enabled = board.InterruptEnabled(kind);
        if (!counted && !enabled)
            continue;
        // The width of 2 puts a space before single-digit kinds; a test searches for "\n 0 count="
        // and so depends on it.
        std::printf("%2u count=%u%s\n", kind, board.InterruptCount(kind), enabled ? " enabled" : "");
    }
    return 0;
}

int ShowLog(Board& board) {
    std::printf("opens=%" PRIu64 " closes=%" PRIu64 "\n", board.Opens(), board.Closes());
    // A request number is the low byte of its code, so 256 rounds cover every possible number;
    // those with a zero count are left out.
    for (uint32_t nr = 0; nr < 256; ++nr)
        if (const uint64_t n = board.RequestCount(nr))
            std::printf("request %3u %-34s count=%" PRIu64 " failed=%" PRIu64 "\n", nr,
                        RequestName(nr), n, board.RequestFailures(nr));
    for (const kvx3sim::LogEntry& e : board.Log()) {
        // Masking with 0xFF takes the request number from the full code: 0xC010BB31 gives 0x31,
        // which is 49 and prints as READ_REGISTER.
        std::printf("#%" PRIu64 " pid=%d code=0x%08X %s result=%d", e.sequence, e.pid, e.code,
                    RequestName(e.code & 0xFF), e.result);
        // Bytes appear in memory order with a space before every fourth, so a little-endian
        // register number 50 reads 32000000.
        for (uint32_t i = 0; i < e.recordBytes; ++i)
            std::printf("%s%02X", i % 4 ? "" : " ", e.record[i]);
        std::printf("\n");
    }
    return 0;
}

// Raw status fields: any of them makes the signal show raw fields instead of its format's.
bool SetRawInputField(kvx3sim::InputSignal& s, const std::string& key, uint32_t value) {
    static const struct {
        const char* key;
        uint32_t flag;
    } kFlags[] = {
        {"progressive", kvx3sim::kInputProgressive}, {"3g", kvx3sim::kInput3G},
        {"3gb", kvx3sim::kInput3Gb},                 {"6g", kvx3sim::kInput6G},
        {"12g", kvx3sim::kInput12G},                 {"valida", kvx3sim::kInputVPIDValidA},
        {"validb", kvx3sim::kInputVPIDValidB},       {"tsifail", kvx3sim::kInputTsiSyncFail},
    };
    if (key == "rate" || key == "geometry") {
        // Refused before s is touched; a larger value would spill into the neighbouring field of
        // codes.
        if (value > 0xFF)
            return false;
        const uint32_t shift = key == "rate" ? 0 : 8;
        // Only the named byte is replaced, with rate in bits 0-7 and geometry in bits 8-15, so the
        // two can come in either order: rate=10 geometry=9 gives 0x090A.
        s.codes = (s.codes & ~(0xFFu << shift)) | (value << shift);
        s.raw = 1;
        return true;
    }
    for (const auto& f : kFlags) {
        if (key == f.key) {
            // Zero clears the flag and any other value sets it. Both mark the signal raw, so even
            // "3g=0" switches it to raw fields.
            s.flags = value ? (s.flags | f.flag) : (s.flags & ~f.flag);
            s.raw = 1;
            return true;
        }
    }
    return false;
}

// Only a format the board's inputs carry is presented (0: a signal of no format, as a bare
// reference is); another is refused with a message.
bool CarriedFormat(uint32_t format) {
    if (format == 0 || kvx3sim::InputCarriesFormat(format))
        return true;
    std::fprintf(stderr, "kvx3sim: format %u is not one an SDI input carries (see the board README)\n", format);
    return false;
}

int SetInput(Board& board, unsigned input, int argc, char** argv) {
    // Works on a copy of the present signal, so fields not named keep their values, and a bad word
    // anywhere in the list returns before anything is stored.
    kvx3sim::InputSignal s = board.GetInput(input);
    // Naming an input turns its signal on by default; only an explicit present=0 takes it away.
    s.present = 1;
    bool sourceVpid = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        uint32_t value = 0;
        if (eq == std::string::npos || !Number32(arg.c_str() + eq + 1, value))
            return Usage();
        const std::string key = arg.substr(0, eq);
        // Order counts in this chain: a format that is not carried returns 1 with its own message,
        // and only then can the next branch store it. Keys not known here go to SetRawInputField,
        // which decides whether the word is valid.
        if (key == "present") s.present = value;
        else if (key == "format" && !CarriedFormat(value)) return 1;
        else if (key == "format") s.format = value;
        else if (key == "vpida") s.vpidA = value;
        else if (key == "vpidb") s.vpidB = value;
        else if (key == "locked") s.locked = value;
        else if (key == "sourcevpid") sourceVpid = value != 0;
        else if (!SetRawInputField(s, key, value)) return Usage();
    }
    // Done after the loop so that the position of format= among the words does not matter. It
    // passes both identifiers to be filled in, and a signal whose format has none is refused
    // before SetInput.
    if (sourceVpid && !kvx3sim::SourceVPID(s.format, s.vpidA, s.vpidB)) {
        std::fprintf(stderr, "kvx3sim: sourcevpid needs the format of the signal\n");
        return 1;
    }
    if (!board.SetInput(input, s)) {
        std::fprintf(stderr, "kvx3sim: no input %u\n", input);
        return 1;
    }
    return 0;
}

int Fail(Board& board, int argc, char** argv) {
    if (argc >= 1 && std::string(argv[0]) == "clear") {
        board.ClearInjections();
        return 0;
    }
    const std::string what = argc >= 1 ? argv[0] : "";
    // Index of the word holding the count: "open n" has no target, so it is 1, while "code NR n"
    // and "reg R n" have it at 2. The optional errno follows at rest + 1.
    const int rest = what == "open" ? 1 : 2;
    uint32_t target = 0, n = 0, error = EIO;
    // The argc test has to come first, as the later ones read argv[1] and argv[rest]. When no
    // errno is given, error keeps EIO.
    if (argc < rest + 1 || (rest == 2 && !Number32(argv[1], target)) || !Number32(argv[rest], n) ||
        (argc > rest + 1 && !Number32(argv[rest + 1], error)))
        return Usage();
    bool ok = false;
    if (what == "code")
        ok = board.FailRequests(target, n, static_cast<int>(error));
    else if (what == "reg")
        ok = board.FailRegister(target, n, static_cast<int>(error));
    else if (what == "open")
        ok = board.FailOpens(n, static_cast<int>(error));
    else
        return Usage();
    if (!ok) {
        std::fprintf(stderr, "kvx3sim: cannot arm that failure\n");
        return 1;
    }
    return 0;
}

// FPGA manager and die temperature

int FpgaCommand(const char* root, const std::string& folder, uint32_t index) {
    // The stop signals are blocked before the manager starts its thread (which inherits the
    // mask) and taken with sigwait: a signal handed to that thread, or one arriving between a
    // check and a pause, would otherwise leave this thread waiting for ever.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::string error;
    // One line a load answered, for a log of the loads (a second image written for one
    // request shows there).
    auto note = [index](const std::string& image, const std::string& outcome) {
        std::printf("fpga manager of board %u: load of \"%s\" ended: %s\n", index, image.c_str(),
                    outcome.c_str());
        // When stdout is a pipe or a file it is buffered in blocks, so without the flush a reader
        // would not see the line while the command keeps running.
        std::fflush(stdout);
    };
    // The result is held in a local until the function returns, so it outlives the whole wait
    // below; a temporary would be destroyed at the end of this statement.
    auto manager = kvx3sim::FpgaManager::Start(root, folder, index, &error, note);
    if (!manager) {
        std::fprintf(stderr, "kvx3sim: %s\n", error.c_str());
        return 1;
    }
    // From here on every write of "firmware" is answered: a starter waits for this line.
    std::printf("fpga manager of board %u ready\n", index);
    std::fflush(stdout);
    int received = 0;
    // sigwait gives 0 once it has taken one of the blocked signals; an error just repeats the
    // wait. As the signal is taken rather than delivered, the function returns normally, its
    // locals are destroyed and the exit status is 0.
    while (sigwait(&stops, &received) != 0) {
    }
    return 0;
}

int FpgaModeCommand(const std::string& folder, uint32_t index, const char* mode,
                    const char* delay) {
    static const std::map<std::string, kvx3sim::FpgaManagerMode> kModes = {
        {"normal", kvx3sim::FpgaManagerMode::Normal},
        {"never", kvx3sim::FpgaManagerMode::NeverOperating},
        {"wrongid", kvx3sim::FpgaManagerMode::WrongId},
        {"native", kvx3sim::FpgaManagerMode::NativeId}};
    // Built afresh instead of read from the folder, so a command without a delay does not carry
    // over the delay of an earlier one.
    kvx3sim::FpgaManagerBehaviour behaviour;
    const auto it = kModes.find(mode);
    if (it == kModes.end() || (delay && !Number32(delay, behaviour.delayMs)))
        return Usage();
    behaviour.mode = it->second;
    if (!kvx3sim::SetFpgaManagerBehaviour(folder, index, behaviour)) {
        std::fprintf(stderr, "kvx3sim: cannot store the FPGA manager mode\n");
        return 1;
    }
    return 0;
}

int FpgaStampCommand(const std::string& folder, uint32_t index, int n, char** args) {
    // Starting from the stored stamp lets userid and revision keep their values when only date and
    // time are given.
    kvx3sim::FpgaDesignStamp stamp = kvx3sim::GetFpgaDesignStamp(folder, index);
    if (n == 0) {
        std::printf("date 0x%08X time 0x%08X userid 0x%08X revision 0x%02X\n", stamp.date, stamp.time,
                    stamp.userId, stamp.revision);
        return 0;
    }
    // One word alone is refused because date and time are set as a pair. The revision must fit in
    // the eight bits that register 48 shows it in.
    if (n == 1 || n > 4 || !Number32(args[0], stamp.date) || !Number32(args[1], stamp.time) ||
        (n >= 3 && !Number32(args[2], stamp.userId)) ||
        (n == 4 && (!Number32(args[3], stamp.revision) || stamp.revision > 0xFF)))
        return Usage();
    if (!kvx3sim::SetFpgaDesignStamp(folder, index, stamp)) {
        std::fprintf(stderr, "kvx3sim: cannot store the design stamp\n");
        return 1;
    }
    return 0;
}

int TemperatureCommand(Board& board, const char* text) {
    char* end = nullptr;
    const double celsius = std::strtod(text, &end);
    // Both tests are needed: for empty text strtod leaves end at the start, where *end is already
    // the terminator, and the result would pass as 0 degrees.
    if (!*text || *end)
        return Usage();
    if (!board.SetDieTemperature(celsius)) {
        std::fprintf(stderr, "kvx3sim: %s C is outside the system monitor's range\n", text);
        return 1;
    }
    return 0;
}

// ---- Pictures ----

constexpr struct {
    const char* name;
    kvx3sim::PictureFormat format;
} kPictureFormats[] = {
    {"ycbcr422-10", kvx3sim::PictureFormat::YCbCr422_10},
    {"rgb444-10", kvx3sim::PictureFormat::RGB444_10},
    {"rgb444-12", kvx3sim::PictureFormat::RGB444_12},
};

// Looks up the same table that PictureCommand searches by name, so a new row there serves reading
// and printing alike.
const char* PictureFormatName(kvx3sim::PictureFormat format) {
    for (const auto& f : kPictureFormats)
        if (f.format == format)
            return f.name;
    return "?";
}

bool WriteSamples(const char* file, const std::vector<uint16_t>& samples) {
    FILE* f = std::fopen(file, "wb");
    // fwrite counts elements of two bytes, hence the comparison with samples.size(). They go out
    // in the machine's own byte order, which on a little-endian host is the order the usage text
    // promises.
    if (!f || std::fwrite(samples.data(), 2, samples.size(), f) != samples.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "kvx3sim: cannot write '%s': %s\n", file, std::strerror(errno));
        return false;
    }
    return true;
}

void PrintLoops(const std::vector<uint32_t>& loops) {
    for (uint32_t x : loops)
        std::printf("loop cut at input crosspoint %u\n", x);
}

int PictureCommand(const std::string& folder, unsigned index, int n, char** args) {
    uint32_t input = 0;
    if (n < 1 || !Number32(args[0], input))
        return Usage();
    std::string error;
    // Stays empty for "clear": the same SetInputPicture call at the end then gets a picture
    // without samples, which GetInputPicture's branch below shows as "no picture".
    kvx3sim::Picture p;
    if (n == 1) {
        if (!kvx3sim::GetInputPicture(folder, index, input, p, &error)) {
            std::fprintf(stderr, "kvx3sim: %s\n", error.c_str());
            return 1;
        }
        if (p.samples.empty())
            std::printf("no picture\n");
        else
            std::printf("%ux%u %s\n", p.width, p.height, PictureFormatName(p.format));
        return 0;
    }
    if (n == 4) {
        bool known = false;
        for (const auto& f : kPictureFormats)
            if (std::string(args[1]) == f.name) {
                p.format = f.format;
                known = true;
            }
        char* end = nullptr;
        // strtoul stops at the first character that is no digit: for 1920x1080 it gives 1920 and
        // leaves end on the x, from where the height is read.
        p.width = static_cast<uint32_t>(std::strtoul(args[2], &end, 10));
        if (!known || *end != 'x')
            return Usage();
        p.height = static_cast<uint32_t>(std::strtoul(end + 1, &end, 10));
        // Nothing may follow the height, so 1920x1080p is refused.
        if (*end)
            return Usage();
        std::vector<uint8_t> bytes;
        FILE* f = std::fopen(args[3], "rb");
        if (!f) {
            std::fprintf(stderr, "kvx3sim: cannot read '%s': %s\n", args[3], std::strerror(errno));
            return 1;
        }
        uint8_t buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(f);
        // A sample takes two bytes, so an odd count would lose the last byte in the division
        // below.
        if (bytes.size() % 2 != 0) {
            std::fprintf(stderr, "kvx3sim: '%s' holds an odd number of bytes\n", args[3]);
            return 1;
        }
        p.samples.resize(bytes.size() / 2);
        // Copies the bytes unchanged into 16-bit values, so file order and machine order must
        // agree: little-endian, as in WriteSamples.
        std::memcpy(p.samples.data(), bytes.data(), bytes.size());
    } else if (!(n == 2 && std::string(args[1]) == "clear")) {
        return Usage();
    }
    if (!kvx3sim::SetInputPicture(folder, index, input, p, &error)) {
        std::fprintf(stderr, "kvx3sim: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int CrosspointCommand(const std::string& folder, unsigned index, int n, char** args) {
    uint32_t x = 0;
    if (n < 1 || n > 2 || !Number32(args[0], x))
        return Usage();
    kvx3sim::CrosspointPicture p;
    std::string error;
    if (!kvx3sim::RenderCrosspoint(folder, index, x, p, &error)) {
        std::fprintf(stderr, "kvx3sim: %s\n", error.c_str());
        return 1;
    }
    // The size and any cut loops are printed before the file is written, so they appear even when
    // writing fails and the status is 1.
    std::printf("%ux%u rgb-12\n", p.width, p.height);
    PrintLoops(p.loops);
    // Reads as (n == 2 && !WriteSamples(...)) ? 1 : 0; without a file name nothing is written and
    // the answer is 0.
    return n == 2 && !WriteSamples(args[1], p.samples) ? 1 : 0;
}

int SdiOutputCommand(const std::string& folder, unsigned index, int n, char** args) {
    uint32_t output = 0;
    if (n < 1 || n > 2 || !Number32(args[0], output))
        return Usage();
    kvx3sim::Picture p;
    std::vector<uint32_t> loops;
    std::string error;
    // A Picture is filled here, not a CrosspointPicture, so the cut loops come back through a
    // separate vector. The format can differ from output to output and is therefore printed by
    // name.
    if (!kvx3sim::RenderSdiOutput(folder, index, output, p, &loops, &error)) {
        std::fprintf(stderr, "kvx3sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%ux%u %s\n", p.width, p.height, PictureFormatName(p.format));
    PrintLoops(loops);
    return n == 2 && !WriteSamples(args[1], p.samples) ? 1 : 0;
}

// Declared ahead because Main calls it and its body stands after Main.
int AncCommand(const std::string& folder, unsigned index, int n, char** args);

int Main(int argc, char** argv) {
    std::string folder = kvx3sim::SimulationFolder();
    int i = 1;
    // -d counts only as the first word and only with a word after it; anywhere else it is taken as
    // a command or an argument.
    if (i + 1 < argc && std::string(argv[i]) == "-d") {
        folder = argv[i + 1];
        i += 2;
    }
    if (argc - i < 2)
        return Usage();
    if (folder.empty()) {
        std::fprintf(stderr, "kvx3sim: no simulation folder (-d or %s)\n", kvx3sim::kSimulationSetting);
        return 2;
    }
    const std::string command = argv[i];
    uint32_t index = 0;
    if (!Number32(argv[i + 1], index))
        return Usage();
    // From here on args and n cover only the words after the board index, so n == 0 means a bare
    // "command N".
    char** args = argv + i + 2;
    const int n = argc - i - 2;
    std::string error;

    if (command == "init") {
        uint32_t model = 0x10922400;
        ClockMode mode = ClockMode::Clocked;
        if ((n >= 1 && !Number32(args[0], model)) || (n >= 2 && !ParseMode(args[1], mode)) || n > 2)
            return Usage();
        if (!kvx3sim::CreateBoard(folder, index, model, mode, &error)) {
            std::fprintf(stderr, "kvx3sim: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    auto board = Board::Open(folder, index, &error);
    if (!board) {
        std::fprintf(stderr, "kvx3sim: %s\n", error.c_str());
        return 1;
    }
    // These defaults make a plain peek or poke act on the whole register: all bits selected and no
    // shift.
    uint32_t a = 0, b = 0, mask = 0xFFFFFFFF, shift = 0;
    uint64_t address = 0, length = 0;
    if (command == "peek" && (n == 1 || n == 3)) {
        // Mask and shift come together or not at all, which is why only one or three words are
        // accepted.
        if (!Number32(args[0], a) || (n == 3 && (!Number32(args[1], mask) || !Number32(args[2], shift))))
            return Usage();
        if (!board->Peek(a, b, mask, shift)) {
            std::fprintf(stderr, "kvx3sim: no register %u\n", a);
            return 1;
        }
        std::printf("0x%08X\n", b);
        return 0;
    }
    if (command == "poke" && (n == 2 || n == 4)) {
        if (!Number32(args[0], a) || !Number32(args[1], b) ||
            (n == 4 && (!Number32(args[2], mask) || !Number32(args[3], shift))))
            return Usage();
        if (!board->Poke(a, b, mask, shift)) {
            std::fprintf(stderr, "kvx3sim: no register %u\n", a);
            return 1;
        }
        return 0;
    }
    if (command == "dump" && (n == 2 || n == 3)) {
        if (!Number(args[0], address) || !Number(args[1], length))
            return Usage();
        return Dump(*board, address, length, n == 3 ? args[2] : nullptr);
    }
    if (command == "frame" && (n == 1 || n == 2)) {
        if (!Number(args[0], address))
            return Usage();
        const uint64_t bytes = board->FrameBytes();
        // The board supplies the frame size, so the address follows its setting: with frames of
        // 0x800000 bytes, frame 3 starts at 0x1800000.
        return Dump(*board, address * bytes, bytes, n == 2 ? args[1] : nullptr);
    }
    if (command == "step" && n <= 1) {
        if (n == 1 && !Number32(args[0], a))
            return Usage();
        board->Step(n == 1 ? a : 1);
        return 0;
    }
    if (command == "run" && n == 0) {
        board->SetClockMode(ClockMode::Clocked);
        return 0;
    }
    if (command == "clock" && (n == 1 || n == 2)) {
        ClockMode mode;
        if (!ParseMode(args[0], mode))
            return Usage();
        if (n == 2) {
            if (std::string(args[1]) == "format") {
                board->FollowFormat();
            } else {
                uint32_t num = 0, den = 1;
                // Parsed before the clock is touched, so a bad rate changes neither the rate nor
                // the mode.
                if (!ParseRate(args[1], num, den))
                    return Usage();
                board->SetRate(num, den);
            }
        }
        board->SetClockMode(mode);
        return 0;
    }
    if (command == "irq" && n == 0)
        return ShowInterrupts(*board);
    if (command == "hdmi" && n == 2 && std::string(args[0]) == "sink") {
        const std::string state = args[1];
        if (state != "on" && state != "off")
            return Usage();
        return kvx3sim::SetHDMISink(folder, index, state == "on") ? 0 : 1;
    }
    if (command == "input" && n >= 1) {
        // The word "ref" stands for the index of the reference signal, so SetInput can treat it
        // like any other input.
        if (std::string(args[0]) == "ref")
            a = kvx3sim::kReferenceSignal;
        else if (!Number32(args[0], a))
            return Usage();
        return SetInput(*board, a, n - 1, args + 1);
    }
    if (command == "fail")
        return Fail(*board, n, args);
    if (command == "log" && n == 0)
        return ShowLog(*board);
    if (command == "flash")
        return FlashCommand(folder, index, n, args);
    // FPGA manager and die temperature
    if (command == "fpga" && n == 1)
        return FpgaCommand(args[0], folder, index);
    if (command == "fpgamode" && (n == 1 || n == 2))
        return FpgaModeCommand(folder, index, args[0], n == 2 ? args[1] : nullptr);
    if (command == "fpgastamp")
        return FpgaStampCommand(folder, index, n, args);
    if (command == "temp" && n == 1)
        return TemperatureCommand(*board, args[0]);
    if (command == "picture")
        return PictureCommand(folder, index, n, args);
    if (command == "xpt")
        return CrosspointCommand(folder, index, n, args);
    if (command == "sdiout")
        return SdiOutputCommand(folder, index, n, args);
    // auto-circulate rings
    if (command == "ring" && n == 1) {
        if (!Number32(args[0], a))
            return Usage();
        static const char* const kStates[] = {"disabled", "init", "starting", "paused",
                                              "stopping", "running", "starting at time"};
        const kvx3sim::Board::AutoCirculateRing r = board->GetAutoCirculateRing(a);
        std::printf("state %s frames %d-%d active %d level %u processed %u dropped %u audio %u\n",
                    r.state < 7 ? kStates[r.state] : "?", r.startFrame, r.endFrame, r.activeFrame,
                    r.level, r.framesProcessed, r.framesDropped, r.audioSystem);
        return 0;
    }
    if (command == "ringstop" && n == 1) {
        const std::string mode = args[0];
        if (mode != "ignored" && mode != "normal")
            return Usage();
        return board->SetAutoCirculateStopIgnored(mode == "ignored") ? 0 : 1;
    }
    // Dynamic design, partial images and the HEVC switch.
    if (command == "dynamic" && (n == 1 || n == 2)) {
        if (!Number32(args[0], a) || (n == 2 && !Number32(args[1], b)))
            return Usage();
        return board->SetDynamicDesign(a, n == 2 ? b : 0) ? 0 : 1;
    }
    if (command == "partial" && n == 2) {
        std::ifstream in(args[0], std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that could not be opened has its fail bit set without the end-of-file bit, so
        // neither test holds and the command returns 1.
        if (!in.good() && !in.eof())
            return 1;
        if (!Number32(args[1], a))
            return Usage();
        return board->AddPartialImage(bytes.data(), bytes.size(), a) ? 0 : 1;
    }
    // LUT units: load count and latched table.
    if (command == "lut" && (n == 1 || n == 2)) {
        // Units 0 to 7 are the 1D tables and 8 is the 3D LUT, so 8 is the last valid number.
        if (!Number32(args[0], a) || a > 8)
            return Usage();
        std::printf("%u\n", board->LutLoads(a));
        if (n == 2) {
            const std::vector<uint8_t> table = board->LatchedLut(a);
            FILE* f = std::fopen(args[1], "wb");
            if (!f || std::fwrite(table.data(), 1, table.size(), f) != table.size() || std::fclose(f) != 0)
                return 1;
        }
        return 0;
    }
    if (command == "hevc" && n == 1 && (std::string(args[0]) == "on" || std::string(args[0]) == "off"))
        return board->SetHevcAccepts(std::string(args[0]) == "on") ? 0 : 1;
    if (command == "anc")
        return AncCommand(folder, index, n, args);
    // Most branches test the word count along with the name, so a known command with too many or
    // too few words also ends here.
    return Usage();
}

// anc extractors and inserters
std::vector<uint8_t> ReadBytes(const char* path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    // Taken right after the open, so ok tells whether the file could be opened; an empty file is
    // valid and gives an empty vector.
    ok = in.good();
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int AncCommand(const std::string& folder, unsigned index, int n, char** args) {
    uint32_t k = 0, field = 0;
    // "timing" and "out" are recognised before the first word is parsed as an input number,
    // because neither is a number and the general check further down would refuse them.
    if (n == 2 && std::string(args[0]) == "timing") {
        const std::string how = args[1];
        if (how != "sticks" && how != "drops")
            return Usage();
        return kvx3sim::SetAncExtendedTiming(folder, index, how == "sticks") ? 0 : 1;
    }
    if ((n == 3 || n == 4) && std::string(args[0]) == "out") {
        std::vector<uint8_t> bytes;
        if (!Number32(args[1], k) || !Number32(args[2], field))
            return Usage();
        if (!kvx3sim::InserterAnc(folder, index, k, field, bytes)) {
            std::fprintf(stderr, "inserter %u is disabled or reads outside card memory\n", k);
            return 1;
        }
        if (n == 4) {
            std::ofstream out(args[3], std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            return out.good() ? 0 : 1;
        }
        // A line break follows every sixteenth byte and the last one, so 20 bytes give lines of 16
        // and 4; with no bytes nothing is printed.
        for (size_t i = 0; i < bytes.size(); ++i)
            std::printf("%02X%s", bytes[i], (i % 16 == 15 || i + 1 == bytes.size()) ? "\n" : " ");
        return 0;
    }
    if (n < 1 || n > 3 || !Number32(args[0], k))
        return Usage();
    std::string error;
    // Tested before the file form, so the word "clear" on its own is never taken for a file name.
    // Two empty lists stand for no data in either field.
    if (n == 2 && std::string(args[1]) == "clear")
        return kvx3sim::SetInputAnc(folder, index, k, {}, {}, &error) ? 0 : 1;
    if (n >= 2) {
        bool ok1 = true, ok2 = true;
        const std::vector<uint8_t> f1 = ReadBytes(args[1], ok1);
        // With one file the second field is set to empty, so data given for it earlier does not
        // stay.
        const std::vector<uint8_t> f2 = n == 3 ? ReadBytes(args[2], ok2) : std::vector<uint8_t>();
        // SetInputAnc is called only when both files could be read, so an unreadable second file
        // leaves the input unchanged. error is then still empty, which selects the "cannot read"
        // message.
        if (!ok1 || !ok2 || !kvx3sim::SetInputAnc(folder, index, k, f1, f2, &error)) {
            std::fprintf(stderr, "anc: %s\n", error.empty() ? "cannot read the file" : error.c_str());
            return 1;
        }
        return 0;
    }
    std::vector<uint8_t> f1, f2;
    if (!kvx3sim::GetInputAnc(folder, index, k, f1, f2))
        return Usage();
    std::string last;
    const uint32_t refusals = kvx3sim::AncRefusals(folder, index, &last);
    // The temporary made by last + ")" lives until the end of the whole printf statement, so its
    // c_str() is still valid while it is printed. With no refusals all three strings are empty and
    // the line ends after the 0.
    std::printf("input %u: field 1 %zu bytes, field 2 %zu bytes\nrefused ranges: %u%s%s\n", k, f1.size(),
                f2.size(), refusals, refusals ? " (latest: " : "", refusals ? (last + ")").c_str() : "");
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
