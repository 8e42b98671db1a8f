// Firmware files and flash: cataloguing a folder of bitfiles against a plain open and 512-byte
// read of the same files, the first program-stream request of each against reading the whole
// file, and programming a main-block-sized bitfile into the simulated chip against writing the
// chip's bytes straight into it (register accesses per programmed byte as a counter).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kvx3bitfilemanager.h"
#include "kvx3pexaflashprogram.h"
#include "kvx3sim/flashchip.h"
#include "kvx3sim/kvx3sim.h"

namespace {

// Each version is i / 2 printed as two hex digits, so up to 512 files keep the user ID at eight
// digits; file 512 would need version 0x100.
constexpr int kCatalogueFiles = 500;
constexpr uint32_t kSmallChip = 0xEF4018;  // 16 MiB: an 8 MiB main block

// The length is two bytes, high byte first, and counts the closing zero byte: "10:20:30" has 8
// characters and is stored with length 00 09.
void putField(std::string& out, char key, const std::string& text)
{
    out += key;
    out += char((text.size() + 1) >> 8);
    out += char((text.size() + 1) & 0xFF);
    out += text;
    out += '\0';
}

// A bitfile as the header layout gives it: preamble, keyed fields, sync and program bytes.
std::string makeBitfile(const std::string& design, uint32_t programBytes)
{
    // The explicit 13 is needed because the preamble starts with a zero byte, where the
    // constructor from a plain C string would stop.
    std::string out("\x00\x09\x0F\xF0\x0F\xF0\x0F\xF0\x0F\xF0\x00\x00\x01", 13);
    putField(out, 'a', design);
    putField(out, 'b', "xczu7ev-ffvc1156-2-e");
    putField(out, 'c', "2026/03/14");
    putField(out, 'd', "10:20:30");
    // Unlike the text fields, this one has a four-byte length and no closing zero, so putField
    // cannot write it: 65536 becomes 00 01 00 00.
    out += 'e';
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((programBytes >> shift) & 0xFF);
    std::string program("\xFF\xFF\xFF\xFF\xAA\x99\x55\x66", 8);
    // The resize keeps the eight leading bytes as long as programBytes is at least 8, and the loop
    // starts at 8 so as not to overwrite them.
    program.resize(programBytes);
    for (size_t i = 8; i < program.size(); ++i)
        program[i] = char(i * 13);
    return out + program;
}

// Owns its directory: mkdtemp fills in the X characters in place, which is why the pattern is a
// writable array, and the destructor deletes the whole tree.
struct Folder
{
    Folder()
    {
        char pattern[] = "/tmp/orvukvx3-fwbench-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
};

// 500 partial bitfiles of one design, versions 0-249 of two bitfile IDs, 64 KiB programs.
struct Catalogue
{
    Catalogue()
    {
        // File 7 gets ID 17 + 1 = 0x12 and version 3, so it is /f007.bit with UserID=0x03011203.
        for (int i = 0; i < kCatalogueFiles; ++i)
        {
            char design[96];
            std::snprintf(design, sizeof(design), "tavo_ve_cfg1;UserID=0x0301%02X%02X;PARTIAL=TRUE", 17 + i % 2, i / 2);
            char name[32];
            std::snprintf(name, sizeof(name), "/f%03d.bit", i);
            paths.push_back(folder.path + name);
            // The temporary stream closes at the end of this statement, so the file is complete
            // before the next one is started.
            std::ofstream(paths.back(), std::ios::binary) << makeBitfile(design, 65536);
        }
    }
    Folder folder;
    std::vector<std::string> paths;
};

Catalogue& catalogue()
{
    // Built at the first call, which the benchmarks make before their timed loops, and deleted at
    // program exit.
    static Catalogue instance;
    return instance;
}

void BM_CatalogueAddDirectory(benchmark::State& state)
{
    Catalogue& c = catalogue();
    for (auto _ : state)
    {
        // A new manager per iteration makes each pass catalogue the folder from nothing; its
        // construction and destruction are timed too.
        CKVX3BitfileManager manager;
        manager.AddDirectory(c.folder.path);
        benchmark::DoNotOptimize(manager.GetNumBitfiles());
    }
    state.SetItemsProcessed(state.iterations() * kCatalogueFiles);
}
BENCHMARK(BM_CatalogueAddDirectory)->Unit(benchmark::kMillisecond);

void BM_PlainOpenAndRead512(benchmark::State& state)
{
    Catalogue& c = catalogue();
    char buffer[512];
    for (auto _ : state)
        for (const std::string& path : c.paths)
        {
            const int fd = ::open(path.c_str(), O_RDONLY);
            benchmark::DoNotOptimize(::read(fd, buffer, sizeof(buffer)));
            ::close(fd);
        }
    state.SetItemsProcessed(state.iterations() * kCatalogueFiles);
}
BENCHMARK(BM_PlainOpenAndRead512)->Unit(benchmark::kMillisecond);

void BM_FirstGetBitStream(benchmark::State& state)
{
    Catalogue& c = catalogue();
    KVX3Buffer out;
    for (auto _ : state)
    {
        // Cataloguing stays outside the timing, and the new manager makes every request below the
        // first one for its file. The manager's destruction at the end of the iteration is timed.
        state.PauseTiming();
        CKVX3BitfileManager manager;
        manager.AddDirectory(c.folder.path);
        state.ResumeTiming();
        // The ID and version follow the same i % 2 and i / 2 rule as the Catalogue constructor, so
        // the 500 requests name 500 different files.
        for (int i = 0; i < kCatalogueFiles; ++i)
            benchmark::DoNotOptimize(manager.GetBitStream(out, 3, 1, uint32_t(17 + i % 2), uint32_t(i / 2), 2));
    }
    state.SetItemsProcessed(state.iterations() * kCatalogueFiles);
}
BENCHMARK(BM_FirstGetBitStream)->Unit(benchmark::kMillisecond);

// What `cat` does with each file: read it whole.
void BM_CatTheFiles(benchmark::State& state)
{
    Catalogue& c = catalogue();
    // Larger than a whole file (64 KiB of program plus a short header), so one read can take it
    // all and the next returns 0 and ends the loop.
    std::vector<char> buffer(128 * 1024);
    for (auto _ : state)
        for (const std::string& path : c.paths)
        {
            const int fd = ::open(path.c_str(), O_RDONLY);
            while (::read(fd, buffer.data(), buffer.size()) > 0)
            {
            }
            ::close(fd);
        }
    state.SetItemsProcessed(state.iterations() * kCatalogueFiles);
}
BENCHMARK(BM_CatTheFiles)->Unit(benchmark::kMillisecond);

struct SimulatedChip
{
    SimulatedChip()
    {
        ::setenv("ORVU_KVX3_SIM", folder.path.c_str(), 1);
        kvx3sim::CreateBoard(folder.path, 0, 0x10922400, kvx3sim::ClockMode::Stepped, nullptr);
        kvx3sim::SetFlashChip(folder.path, 0, kSmallChip);
        // makeBitfile puts a 100-byte header before the 8,387,986 program bytes, giving a file of
        // 8,388,086 bytes, 522 short of 8 MiB. A longer design string uses up that margin.
        bitfile = folder.path + "/main.bit";
        // One page less than the 8 MiB main block: the padding page still fits.
        std::ofstream(bitfile, std::ios::binary) << makeBitfile("tavo_3dlut;UserID=0x03001801", (8u << 20) - 512 - 110);
    }
    Folder folder;
    std::string bitfile;
};

void BM_ProgramMainBlock(benchmark::State& state)
{
    static SimulatedChip chip;
    double accessesPerByte = 0;
    for (auto _ : state)
    {
        CKVX3PexaFlashProgram programmer(0);
        programmer.SetQuietMode();
        std::ostringstream errors;
        if (!programmer.SetBitFile(chip.bitfile, errors, MAIN_FLASHBLOCK))
        {
            state.SkipWithError(errors.str().c_str());
            return;
        }
        // The later reading is divided by the file size with no baseline taken off, so the count
        // has to start afresh here, after SetBitFile and right before Program.
        kvx3sim::FlashAccessCount(chip.folder.path, 0, true);
        const std::string result = programmer.Program(false);
        // Program reports failure through its text; an empty string means success.
        if (!result.empty())
        {
            state.SkipWithError(result.c_str());
            return;
        }
        accessesPerByte = double(kvx3sim::FlashAccessCount(chip.folder.path, 0)) / programmer.bitFileSize;
    }
    state.counters["flashRegisterAccessesPerByte"] = accessesPerByte;
    // A fixed reference, not a measurement: one write for every four bytes, to set beside the
    // measured accesses per byte.
    state.counters["dataWritesPerByte"] = 0.25;
}
BENCHMARK(BM_ProgramMainBlock)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WriteChipStraight(benchmark::State& state)
{
    static SimulatedChip chip;
    // Covers the whole 16 MiB chip, twice the main block, so compare this with BM_ProgramMainBlock
    // per byte and not per iteration.
    const std::vector<uint8_t> bytes(kvx3sim::FlashChipSize(kSmallChip), 0x5A);
    for (auto _ : state)
        benchmark::DoNotOptimize(kvx3sim::WriteFlashContents(chip.folder.path, 0, 0, bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_WriteChipStraight)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
