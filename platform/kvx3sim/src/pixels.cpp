// Pictures of the simulated board: the input pictures (a file per SDI input in the board's
// folder, so every process sees them) and requests for the picture at an input crosspoint
// or on an SDI output.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "boardfiles.h"
#include "fullio.h"
#include "kvx3sim/kvx3sim.h"
#include "pixelgraph.h"
#include "lutunits.h"
#include "pixeltables.h"
#include "records.h"

namespace kvx3sim {

namespace {

constexpr char kPictureMagic[8] = {'K', 'V', 'X', '3', 'P', 'I', 'C', '1'};
constexpr size_t kPictureHeaderBytes = 24;  // magic, width, height, format, reserved
constexpr uint32_t kMaxPictureSide = 8192;

bool Fail(std::string* error, const std::string& what) {
    if (error)
        *error = what;
    return false;
}

std::string PicturePath(const BoardFiles& board, unsigned input) {
    return board.folder() + "/picture-in" + std::to_string(input);
}

size_t SamplesPerPixelPair(PictureFormat f) { return f == PictureFormat::YCbCr422_10 ? 4 : 6; }

uint16_t MaxCode(PictureFormat f) { return f == PictureFormat::RGB444_12 ? 4095 : 1023; }

bool KnownFormat(uint32_t f) { return f >= 1 && f <= 3; }

// Why a picture cannot go on an input, or the empty text.
std::string PictureProblem(const Picture& p) {
    if (!KnownFormat(static_cast<uint32_t>(p.format)))
        return "unknown picture format";
    if (p.width == 0 || p.height == 0 || p.width > kMaxPictureSide || p.height > kMaxPictureSide)
        return "picture size " + std::to_string(p.width) + "x" + std::to_string(p.height) +
               " outside 2x1 to 8192x8192";
    if (p.width % 2 != 0)
        return "picture width " + std::to_string(p.width) + " is odd (pixels travel in pairs)";
    const size_t expected = size_t(p.width / 2) * p.height * SamplesPerPixelPair(p.format);
    if (p.samples.size() != expected)
        return "picture has " + std::to_string(p.samples.size()) + " samples, its size needs " +
               std::to_string(expected);
    const uint16_t max = MaxCode(p.format);
    for (size_t i = 0; i < p.samples.size(); ++i)
        if (p.samples[i] > max)
            return "sample " + std::to_string(i) + " is " + std::to_string(p.samples[i]) +
                   ", above " + std::to_string(max);
    return {};
}

// errno-style: ENOENT when the input carries no picture, EPROTO for a damaged file.
int LoadPicture(const BoardFiles& board, unsigned input, Picture& out) {
    std::vector<uint8_t> bytes;
    const size_t maxBytes = kPictureHeaderBytes + size_t(kMaxPictureSide) * kMaxPictureSide * 6;
    if (const int rc = ReadWholeFile(PicturePath(board, input), bytes, maxBytes))
        return rc;
    if (bytes.size() < kPictureHeaderBytes || std::memcmp(bytes.data(), kPictureMagic, 8) != 0)
        return EPROTO;
    out.width = U32At(bytes.data(), 8);
    out.height = U32At(bytes.data(), 12);
    const uint32_t format = U32At(bytes.data(), 16);
    if (!KnownFormat(format))
        return EPROTO;
    out.format = static_cast<PictureFormat>(format);
    out.samples.resize((bytes.size() - kPictureHeaderBytes) / 2);  // little-endian, as the records
    std::memcpy(out.samples.data(), bytes.data() + kPictureHeaderBytes, 2 * out.samples.size());
    return PictureProblem(out).empty() ? 0 : EPROTO;
}

// The board as one request sees it: registers and latched tables as they stood when it
// began, the input pictures read when first needed.
class BoardSources : public PixelSources {
public:
    explicit BoardSources(std::shared_ptr<BoardFiles> files) : files_(std::move(files)) {
        BoardLock lock(*files_);
        regs_.assign(files_->regs(), files_->regs() + kFirstVirtualRegister);
        read_.assign(regs_.size(), false);
        luts_.reset(new LatchedLuts(*files_));
    }

    uint32_t Register(uint32_t reg) override {
        if (reg >= regs_.size())
            return 0;
        read_[reg] = true;
        return regs_[reg];
    }

    std::vector<std::pair<uint32_t, uint32_t>> RegistersRead() const {
        std::vector<std::pair<uint32_t, uint32_t>> read;
        for (uint32_t reg = 0; reg < regs_.size(); ++reg)
            if (read_[reg])
                read.emplace_back(reg, regs_[reg]);
        return read;
    }

    const Picture* InputPicture(unsigned input) override {
        if (input >= kNumInputs)
            return nullptr;
        if (!loaded_[input]) {
            loaded_[input] = true;
            present_[input] = LoadPicture(*files_, input, pictures_[input]) == 0;
        }
        return present_[input] ? &pictures_[input] : nullptr;
    }

    bool Latched1DTable(unsigned unit, std::vector<uint8_t>& table) override {
        if (unit >= kLut3DUnit)
            return false;
        table = luts_->latchedLut(static_cast<int>(unit));
        return !table.empty();
    }

    bool Latched3DTable(std::vector<uint8_t>& table) override {
        table = luts_->latchedLut(kLut3DUnit);
        return !table.empty();
    }

    bool ReadCardMemory(uint64_t address, void* out, uint64_t bytes) override {
        if (address > kMemoryBytes || bytes > kMemoryBytes - address)
            return false;
        std::memcpy(out, files_->memory() + address, bytes);
        return true;
    }

private:
    std::shared_ptr<BoardFiles> files_;
    std::vector<uint32_t> regs_;
    std::vector<bool> read_;
    std::unique_ptr<LatchedLuts> luts_;  // the units' tables as they stood with the registers
    Picture pictures_[kNumInputs];
    bool loaded_[kNumInputs] = {};
    bool present_[kNumInputs] = {};
};

std::shared_ptr<BoardFiles> AttachBoard(const std::string& folder, unsigned index, std::string* error) {
    int rc = 0;
    auto files = BoardFiles::Attach(folder, index, &rc);
    if (!files)
        Fail(error, "board " + std::to_string(index) + " of '" + folder + "': " + std::strerror(rc));
    return files;
}

}  // namespace

bool SetInputPicture(const std::string& folder, unsigned index, unsigned input,
                     const Picture& picture, std::string* error) {
    if (input >= kNumInputs)
        return Fail(error, "no SDI input " + std::to_string(input));
    auto files = AttachBoard(folder, index, error);
    if (!files)
        return false;
    const std::string path = PicturePath(*files, input);
    if (picture.samples.empty() && picture.width == 0 && picture.height == 0) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return Fail(error, path + ": " + std::strerror(errno));
        return true;
    }
    const std::string problem = PictureProblem(picture);
    if (!problem.empty())
        return Fail(error, problem);
    std::vector<uint8_t> bytes(kPictureHeaderBytes + 2 * picture.samples.size());
    std::memcpy(bytes.data(), kPictureMagic, 8);
    PutU32(bytes.data(), 8, picture.width);
    PutU32(bytes.data(), 12, picture.height);
    PutU32(bytes.data(), 16, static_cast<uint32_t>(picture.format));
    std::memcpy(bytes.data() + kPictureHeaderBytes, picture.samples.data(), 2 * picture.samples.size());
    if (const int rc = WriteFileAtomically(path, bytes.data(), bytes.size()))
        return Fail(error, path + ": " + std::strerror(rc));
    return true;
}

bool GetInputPicture(const std::string& folder, unsigned index, unsigned input, Picture& picture,
                     std::string* error) {
    if (input >= kNumInputs)
        return Fail(error, "no SDI input " + std::to_string(input));
    auto files = AttachBoard(folder, index, error);
    if (!files)
        return false;
    picture = Picture{};
    const int rc = LoadPicture(*files, input, picture);
    if (rc == ENOENT) {
        picture = Picture{};
        return true;  // the input carries no picture
    }
    if (rc)
        return Fail(error, PicturePath(*files, input) + ": " +
                               (rc == EPROTO ? std::string("not a picture file") : std::strerror(rc)));
    return true;
}

bool RenderCrosspoint(const std::string& folder, unsigned index, uint32_t inputCrosspoint,
                      CrosspointPicture& out, std::string* error) {
    if (inputCrosspoint < kFirstInputCrosspoint || inputCrosspoint > kLastInputCrosspoint)
        return Fail(error, "no input crosspoint " + std::to_string(inputCrosspoint) + " (1-132)");
    auto files = AttachBoard(folder, index, error);
    if (!files)
        return false;
    BoardSources sources(files);
    PixelRequestResult result = RenderInputs(sources, {inputCrosspoint});
    const Frame& f = result.frames.front();
    out.width = f.width;
    out.height = f.height;
    out.samples.resize(3 * f.pixels.size());
    for (size_t i = 0; i < f.pixels.size(); ++i) {
        out.samples[3 * i] = f.pixels[i].r;
        out.samples[3 * i + 1] = f.pixels[i].g;
        out.samples[3 * i + 2] = f.pixels[i].b;
    }
    out.loops = std::move(result.loops);
    out.blocksComputed = result.blocksComputed;
    out.registersRead = sources.RegistersRead();
    return true;
}

bool RenderSdiOutput(const std::string& folder, unsigned index, unsigned output, Picture& out,
                     std::vector<uint32_t>* loops, std::string* error) {
    if (output >= 8)
        return Fail(error, "no SDI output " + std::to_string(output) + " (0-7)");
    auto files = AttachBoard(folder, index, error);
    if (!files)
        return false;
    BoardSources sources(files);
    // Link B routed (its select not Black) makes the output a dual-link RGB 4:4:4 one.
    uint32_t reg = 0, lane = 0;
    const bool dualLink = SelectLocation(SdiOutInput(output, 1), reg, lane) &&
                          ((sources.Register(reg) >> (8 * lane)) & 0xFF) != 0;
    PixelRequestResult result = RenderInputs(sources, {SdiOutInput(output, 0), SdiOutInput(output, 1)});
    out = SdiOutputPicture(result.frames[0], dualLink ? &result.frames[1] : nullptr);
    if (loops)
        *loops = std::move(result.loops);
    return true;
}

}  // namespace kvx3sim
