// The simulated video board: a board per index in a simulation folder, answering the
// kernel driver's requests through the Linux binding's system-call port. This header is
// the side for tests and tools: making boards, driving their clock and signals, failing
// requests on purpose and reading what the board was asked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kvx3sim/boardlayout.h"

namespace kvx3sim {

// The setting (environment) that names the simulation folder of the process.
constexpr const char* kSimulationSetting = "ORVU_KVX3_SIM";

// The simulation folder the setting names, or the empty text.
std::string SimulationFolder();

// The twenty board IDs a board can be made as.
bool IsKnownModel(uint32_t model);

// Makes board `index` in `folder` (created when missing) with its reset values, replacing
// a board that was there. False with a reason in `error` on failure.
bool CreateBoard(const std::string& folder, unsigned index, uint32_t model = 0x10922400,
                 ClockMode mode = ClockMode::Clocked, std::string* error = nullptr);

class BoardFiles;

// Frame stores: frame-numbered transfers that ran past the end of the frame they name.
struct FrameOverruns {
    uint64_t count = 0;
    uint64_t lastFrame = 0;
    uint64_t lastBytes = 0;
};

// A handle on an existing board, beside any process that uses it.
class Board {
public:
    static std::unique_ptr<Board> Open(const std::string& folder, unsigned index,
                                       std::string* error = nullptr);
    ~Board();

    // A register as the driver would read it, and a board-side store (read-only and
    // status registers included). False for a number the board does not have.
    bool Peek(uint32_t reg, uint32_t& value, uint32_t mask = 0xFFFFFFFF, uint32_t shift = 0);
    bool Poke(uint32_t reg, uint32_t value, uint32_t mask = 0xFFFFFFFF, uint32_t shift = 0);

    // Frame clock.
    void Step(uint32_t ticks = 1);
    void SetClockMode(ClockMode mode);
    ClockMode GetClockMode();
    // Ticks per second as numerator / denominator (0 stops the clock) instead of the
    // rate of the format register; FollowFormat returns to the register.
    void SetRate(uint32_t numerator, uint32_t denominator);
    void FollowFormat();
    void GetRate(uint32_t& numerator, uint32_t& denominator);
    uint32_t InterruptCount(uint32_t kind);
    // CLOCK_MONOTONIC nanoseconds of the latest tick boundary (for measuring how late a
    // wait returns); -1 unless the clock runs in clocked mode.
    int64_t LastBoundaryNs();
    bool InterruptEnabled(uint32_t kind);

    // What input `input` (0-7) carries.
    bool SetInput(unsigned input, const InputSignal& signal);
    InputSignal GetInput(unsigned input);

    // Fail the next n requests with this number, accesses of a register, or opens.
    bool FailRequests(uint32_t number, uint32_t n, int error);
    bool FailRegister(uint32_t reg, uint32_t n, int error);
    bool FailOpens(uint32_t n, int error);
    void ClearInjections();

    uint64_t RequestCount(uint32_t number);
    uint64_t RequestFailures(uint32_t number);
    uint64_t Opens();
    uint64_t Closes();
    // The recent requests, oldest first.
    std::vector<LogEntry> Log();
    // Forgets the counters and the log.
    void ResetCounters();

    BitstreamState Bitstream();

    // LUT units (unit 0-7: 1D LUT 1-8, 8: the 3D LUT): the table a unit applies to video
    // (the 1D LUT's output bank) and how many loads it has counted.
    std::vector<uint8_t> LatchedLut(unsigned unit);
    uint32_t LutLoads(unsigned unit);

    // Card memory, bounds-checked.
    bool ReadMemory(uint64_t address, void* out, uint64_t bytes);
    bool WriteMemory(uint64_t address, const void* data, uint64_t bytes);
    uint64_t FrameBytes();

    // Die temperature: the FPGA system monitor's reading in register 119 (bits 6-15, the
    // nearest code); false outside the code range (-279.4 C to 227.7 C).
    bool SetDieTemperature(double celsius);
    double DieTemperature();

    // ---- Dynamic design, partial images and the HEVC switch
    // A dynamic design answers `designWord` (design ID bits 24-31, version 16-23) as status
    // word 3 and `baseDeviceID` in register 10640; 0 makes the design static again.
    bool SetDynamicDesign(uint32_t designWord, uint32_t baseDeviceID);
    // After a clear write, a partial write of exactly these bytes makes register 50 read deviceID.
    bool AddPartialImage(const void* bytes, uint64_t size, uint32_t deviceID);
    // HEVC messages are refused unless the switch accepts them.
    bool SetHevcAccepts(bool accepts);

    // The board's own folder (its files: state, regs, vregs, memory).
    const std::string& Folder() const;

    // Route ROM: input crosspoint `input` may take exactly these output crosspoints (an
    // output and its RGB form, value + 0x80, share one bit). False for an input without words.
    bool SetRouteROM(uint32_t input, const std::vector<uint32_t>& outputs);

    // HDMI receivers: what input `input` detects, as its status word. Input 0 is the single
    // receiver of a one-input board (register 126), inputs 1-4 the receivers of a multi-input
    // board (7445, 9493, 11283, 12307). Driver writes leave these status registers alone; the
    // control registers beside them (127, 7446, 9494, 11284, 12308) are stored as written.
    // False for another input.
    bool SetHDMIInputStatus(unsigned input, uint32_t status);

    // ---- Frame stores
    // DMA transfers that started inside the frame they name and ran on past its end.
    FrameOverruns FrameTransferOverruns();
    // ---- Auto-circulate rings (crosspoints 0-3, 6-17)
    // A ring as it stands now (advanced to the clock); a crosspoint without a ring reads disabled.
    struct AutoCirculateRing {
        uint32_t state = 0;  // 0 disabled, 1 init, 2 starting, 3 paused, 4 stopping, 5 running, 6 at time
        int32_t startFrame = 0, endFrame = 0, activeFrame = 0;
        uint32_t level = 0;  // frames queued for playout, or captured and not yet transferred
        uint32_t framesProcessed = 0, framesDropped = 0;
        uint32_t audioSystem = 8;
    };
    AutoCirculateRing GetAutoCirculateRing(uint32_t crosspoint);
    // Test switch: a stop leaves a running ring running, so that only an abort ends it.
    bool SetAutoCirculateStopIgnored(bool ignored);
    // Card memory bytes of one ring frame of the crosspoint (quad rasters take four frames).
    uint64_t AutoCirculateFrameBytes(uint32_t crosspoint);

private:
    explicit Board(std::shared_ptr<BoardFiles> files);
    std::shared_ptr<BoardFiles> files_;
};

// ---- Pictures: the board's video from its input pictures, routing and latched tables ----

enum class PictureFormat : uint32_t {
    YCbCr422_10 = 1,  // samples Cb, Y0, Cr, Y1 per pixel pair, 10-bit
    RGB444_10 = 2,    // samples R, G, B per pixel, 10-bit (on an input's link pair)
    RGB444_12 = 3,    // the same, 12-bit
};

// A picture on an SDI input or output. The width is even (pixel pairs).
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    PictureFormat format = PictureFormat::YCbCr422_10;
    std::vector<uint16_t> samples;
};

// What reaches an input crosspoint: 12-bit codes R, G, B per pixel (a YCbCr signal with Cr
// on R, Y on G and Cb on B), and the input crosspoints at which a routing loop was cut.
struct CrosspointPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint16_t> samples;
    std::vector<uint32_t> loops;
    uint32_t blocksComputed = 0;  // blocks worked out for the request, each once
    // Every register the rendering read, ascending, with the value it saw: the picture is the
    // same for as long as these, the input pictures, the latched tables and the played frames are.
    std::vector<std::pair<uint32_t, uint32_t>> registersRead;
};

// Sets (or, with an empty picture, clears) what SDI input `input` (0-7) carries. False with
// a reason for an odd width, a sample count that does not fit, or a code too big.
bool SetInputPicture(const std::string& folder, unsigned index, unsigned input,
                     const Picture& picture, std::string* error = nullptr);
bool GetInputPicture(const std::string& folder, unsigned index, unsigned input, Picture& picture,
                     std::string* error = nullptr);
// The picture at input crosspoint `inputCrosspoint` (1-132).
bool RenderCrosspoint(const std::string& folder, unsigned index, uint32_t inputCrosspoint,
                      CrosspointPicture& out, std::string* error = nullptr);
// What SDI output `output` (0-7) sends; `loops` as above.
bool RenderSdiOutput(const std::string& folder, unsigned index, unsigned output, Picture& out,
                     std::vector<uint32_t>* loops = nullptr, std::string* error = nullptr);

// ---- Anc extractors and inserters ----
// Each field tick, an enabled extractor (SDI input k's, registers 4096 + 64 k) writes the
// device-form packets its input carries that its components and ignore list let through,
// from its start address clipped at its end address; its usage words tell the bytes written
// and the overrun (clipped) bit. Field 1 lands on odd ticks, field 2 on even ones (every tick
// on a progressive extractor). A range outside one frame of card memory is refused and
// reported (AncRefusals). Ticks are carried out on the next access that could see them.

// Most device-form bytes an input carries a field.
constexpr uint32_t kMaxInputAncBytes = 0x100000;

// SDI input `input` (0-7) carries these device-form anc bytes per field; two empty fields
// clear it. False with a reason for another input or too many bytes.
bool SetInputAnc(const std::string& folder, unsigned index, unsigned input,
                 const std::vector<uint8_t>& field1, const std::vector<uint8_t>& field2,
                 std::string* error = nullptr);
bool GetInputAnc(const std::string& folder, unsigned index, unsigned input,
                 std::vector<uint8_t>& field1, std::vector<uint8_t>& field2);
// The bytes inserter `output` (0-7) reads for field 1 or 2: its field's start address and
// byte count. False (and empty) while it is disabled or when the range leaves card memory.
bool InserterAnc(const std::string& folder, unsigned index, unsigned output, unsigned field,
                 std::vector<uint8_t>& bytes);
// Whether inserter control bit 29 keeps a written 1 (firmware with extended timing; the
// default) or reads back 0.
bool SetAncExtendedTiming(const std::string& folder, unsigned index, bool sticks);
// How many extractor ranges were refused so far, and the latest one's description.
uint32_t AncRefusals(const std::string& folder, unsigned index, std::string* last = nullptr);

}  // namespace kvx3sim

namespace kvx3sim {

// ---- SDI input formats ----
// Whether an SDI input can carry the video format (KVX3VideoFormat value): SD, HD and 3G
// rasters, 2K film, one link of a four-quadrant quad link, UHD and 4K on one 6G or 12G link,
// and the 120 Hz quadrant links; a present signal of another format shows no fields.
bool InputCarriesFormat(uint32_t format);
// The payload identifier words (links A and B, 0 when absent) a source of the format sends;
// false for a format no input carries.
bool SourceVPID(uint32_t format, uint32_t& linkA, uint32_t& linkB);

}  // namespace kvx3sim
