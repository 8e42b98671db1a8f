// Pictures of the simulated board: the input pictures (a file per SDI input in the board's
// folder, so every process sees them) and requests for the picture at an input crosspoint
// or on an SDI output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "boardfiles.h"
#include "fullio.h"
#include "kvx3sim/kvx3sim.h"
#include "pixelgraph.h"
#include "lutunits.h"
#include "pixeltables.h"
#include "records.h"

namespace kvx3sim {

namespace {

// The file's first 8 bytes are compared with this whole array, which has no closing zero, so they
// are handled with memcpy and memcmp and not as a string.
constexpr char kPictureMagic[8] = {'K', 'V', 'X', '3', 'P', 'I', 'C', '1'};
// The magic takes bytes 0-7, the width starts at 8, the height at 12 and the format at 16. The
// last four bytes are written as zero and not looked at on reading.
constexpr size_t kPictureHeaderBytes = 24;  // magic, width, height, format, reserved
constexpr uint32_t kMaxPictureSide = 8192;

// Returns false so that a caller can hand over the text and give up in one statement. A null error
// means the text is not wanted.
bool Fail(std::string* error, const std::string& what) {
    if (error)
        *error = what;
    return false;
}

std::string PicturePath(const BoardFiles& board, unsigned input) {
    return board.folder() + "/picture-in" + std::to_string(input);
}

// Two 4:2:2 pixels share one Cb and one Cr beside their two Y samples, which makes 4; two 4:4:4
// pixels have three samples each, which makes 6.
size_t SamplesPerPixelPair(PictureFormat f) { return f == PictureFormat::YCbCr422_10 ? 4 : 6; }

uint16_t MaxCode(PictureFormat f) { return f == PictureFormat::RGB444_12 ? 4095 : 1023; }

// Takes the raw number, so that a value from a file can be refused before it is used as a
// PictureFormat.
bool KnownFormat(uint32_t f) { return f >= 1 && f <= 3; }

// Why a picture cannot go on an input, or the empty text.
std::string PictureProblem(const Picture& p) {
    // The format is checked first because SamplesPerPixelPair and MaxCode answer for an unknown
    // one too, and the later checks would then measure against meaningless figures.
    if (!KnownFormat(static_cast<uint32_t>(p.format)))
        return "unknown picture format";
    if (p.width == 0 || p.height == 0 || p.width > kMaxPictureSide || p.height > kMaxPictureSide)
        return "picture size " + std::to_string(p.width) + "x" + std::to_string(p.height) +
               " outside 2x1 to 8192x8192";
    if (p.width % 2 != 0)
        return "picture width " + std::to_string(p.width) + " is odd (pixels travel in pairs)";
    // A 1920x1080 picture in 4:2:2 needs 960 * 1080 * 4 = 4147200 samples. The size limits above
    // keep the largest product at 4096 * 8192 * 6 = 201326592.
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

// A picture from its file's bytes; EPROTO for a damaged file.
int ParsePicture(const std::vector<uint8_t>& bytes, Picture& out) {
    // The length is tested before the magic, so neither the compare nor the header reads below go
    // past the end of a short file.
    if (bytes.size() < kPictureHeaderBytes || std::memcmp(bytes.data(), kPictureMagic, 8) != 0)
        return EPROTO;
    out.width = U32At(bytes.data(), 8);
    out.height = U32At(bytes.data(), 12);
    const uint32_t format = U32At(bytes.data(), 16);
    if (!KnownFormat(format))
        return EPROTO;
    out.format = static_cast<PictureFormat>(format);
    // The sample count comes from the file's length and not from the header. PictureProblem then
    // compares it with what the width, height and format need, which is how a cut-off file is
    // found.
    out.samples.resize((bytes.size() - kPictureHeaderBytes) / 2);  // little-endian, as the records
    std::memcpy(out.samples.data(), bytes.data() + kPictureHeaderBytes, 2 * out.samples.size());
    // The same rules hold for a file as for a picture given to SetInputPicture; here the reason is
    // dropped and the caller gets just EPROTO.
    return PictureProblem(out).empty() ? 0 : EPROTO;
}

// The input pictures this process read last, by path and the identity of the file read
// (pictures are replaced by renaming a new file in, so a steady input keeps its identity):
// a steady picture is read once, not on every rendering.
struct FileIdentity {
    uint64_t device = 0, inode = 0;
    // With its size of -1 a default identity equals that of no real file. The change time is
    // compared as well, because a file's modification time can be set back by hand.
    int64_t size = -1, modifiedNs = 0, changedNs = 0;
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs &&
               changedNs == o.changedNs;
    }
};

// Shared by the threads of the process. The lock guards the entries, while the pictures are const
// and reference-counted, so a rendering can go on using one after its entry has been dropped.
struct PictureCache {
    // Room for the inputs of two boards at once; a process that reads more pictures than that
    // loses the ones loaded longest ago.
    static constexpr size_t kMaxEntries = 2 * kNumInputs;
    struct Entry {
        std::string path;
        FileIdentity identity;
        std::shared_ptr<const Picture> picture;
    };
    std::mutex lock;
    std::vector<Entry> entries;  // the latest last
};

PictureCache& Pictures() {
    static PictureCache* cache = new PictureCache();  // lives to the very end of the process
    return *cache;
}

// errno-style: ENOENT when the input carries no picture, EPROTO for a damaged file.
int LoadPicture(const BoardFiles& board, unsigned input, std::shared_ptr<const Picture>& out) {
    const std::string path = PicturePath(board, input);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // errno is returned as it stands, so a missing file gives the ENOENT that callers take as an
    // input without a picture.
    if (fd < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Kept before the close, which may overwrite errno.
        const int rc = errno;
        ::close(fd);
        return rc;
    }
    FileIdentity identity;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    identity.modifiedNs = st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec;
    identity.changedNs = st.st_ctim.tv_sec * 1000000000ll + st.st_ctim.tv_nsec;
    PictureCache& cache = Pictures();
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        for (const PictureCache::Entry& e : cache.entries)
            if (e.path == path && e.identity == identity) {
                // A hit does not move the entry, so entries are dropped in the order of loading
                // and not of last use.
                out = e.picture;
                ::close(fd);
                return 0;
            }
    }
    // Read from the descriptor just identified, so the picture is the file's of that identity.
    std::vector<uint8_t> bytes;
    // The largest picture has three 16-bit samples for each pixel, so 6 bytes: 24 + 8192 * 8192 *
    // 6 = 402653208 bytes.
    const size_t maxBytes = kPictureHeaderBytes + size_t(kMaxPictureSide) * kMaxPictureSide * 6;
    // The limit is applied before the read, so an oversized file gives EFBIG without its bytes
    // being fetched. The cache is not locked during the read, so other threads can still use it
    // meanwhile.
    int rc = static_cast<uint64_t>(st.st_size) > maxBytes ? EFBIG : ReadAll(fd, bytes, size_t(st.st_size));
    ::close(fd);
    auto picture = std::make_shared<Picture>();
    if (rc == 0)
        rc = ParsePicture(bytes, *picture);
    // A failed load leaves both out and the cache as they were, and the next request tries the
    // file again.
    if (rc != 0)
        return rc;
    out = picture;
    std::lock_guard<std::mutex> guard(cache.lock);
    auto& entries = cache.entries;
    // Drops the picture of an older file at this path, or the same one if another thread loaded it
    // in the meantime, so a path has at most one entry.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&path](const PictureCache::Entry& e) { return e.path == path; }),
                  entries.end());
    // The first entry is the one loaded longest ago, since new ones are added at the end.
    if (entries.size() >= PictureCache::kMaxEntries)
        entries.erase(entries.begin());
    entries.push_back({path, identity, out});
    return 0;
}

// The board as one request sees it: registers and latched tables as they stood when the
// snapshot was taken, the input pictures read when first needed.
class BoardSources : public PixelSources {
public:
    // The reference to files is kept, so the BoardFiles must outlive this object; the snapshot's
    // contents are taken over.
    BoardSources(BoardFiles& files, BoardSnapshot snapshot)
        : files_(files), regs_(std::move(snapshot.regs)), luts_(std::move(snapshot.luts)) {
        read_.assign(regs_.size(), false);
    }

    // A register beyond the snapshot reads as 0 and is not noted as read, so RegistersRead lists
    // nothing that lies outside regs_.
    uint32_t Register(uint32_t reg) override {
        if (reg >= regs_.size())
            return 0;
        read_[reg] = true;
        return regs_[reg];
    }

    // Gives each register once, in ascending order and with its snapshot value, however often it
    // was read. It has to be called after the rendering, or the list is incomplete.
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
            // Set before the load, so a missing or damaged picture is not tried again in this
            // request. A file replaced midway does not change the picture the request works with
            // either.
            loaded_[input] = true;
            if (LoadPicture(files_, input, pictures_[input]) != 0)
                pictures_[input].reset();
        }
        // The pointer stays valid as long as this object lives, because pictures_ holds a
        // reference of its own.
        return pictures_[input].get();
    }

    bool Latched1DTable(unsigned unit, std::vector<uint8_t>& table) override {
        // The 3D LUT's table is kept under the number kLut3DUnit, so without this check a 1D
        // request could reach it.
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
        // Written as a subtraction because address + bytes could wrap round. With 16 bytes left
        // before the end, a request for 32 fails as 32 > 16.
        if (address > kMemoryBytes || bytes > kMemoryBytes - address)
            return false;
        // Card memory is not part of the snapshot: these are the bytes as they stand at the moment
        // of the call.
        std::memcpy(out, files_.memory() + address, bytes);
        return true;
    }

private:
    BoardFiles& files_;
    std::vector<uint32_t> regs_;
    std::vector<bool> read_;
    std::shared_ptr<const LatchedLuts> luts_;  // the units' tables as they stood with the registers
    std::shared_ptr<const Picture> pictures_[kNumInputs];  // null: the input carries none
    bool loaded_[kNumInputs] = {};
};

std::shared_ptr<BoardFiles> AttachBoard(const std::string& folder, unsigned index, std::string* error) {
    int rc = 0;
    auto files = BoardFiles::Attach(folder, index, &rc);
    if (!files)
        Fail(error, "board " + std::to_string(index) + " of '" + folder + "': " + std::strerror(rc));
    return files;
}

// The lock is held just for the copy and released on return, so a slow rendering does not hold up
// the board.
BoardSnapshot Snapshot(BoardFiles& files) {
    BoardLock lock(files);
    return TakeSnapshot(files);
}

}  // namespace

// Takes no lock itself. Snapshot holds the BoardLock around it, so that the registers and the
// tables belong to the same moment.
BoardSnapshot TakeSnapshot(BoardFiles& files) {
    BoardSnapshot s;
    // Stops before the virtual registers, which a rendering therefore reads as 0.
    s.regs.assign(files.regs(), files.regs() + kFirstVirtualRegister);
    s.luts = LatchedLutsOf(files);
    return s;
}

bool SetInputPicture(const std::string& folder, unsigned index, unsigned input,
                     const Picture& picture, std::string* error) {
    if (input >= kNumInputs)
        return Fail(error, "no SDI input " + std::to_string(input));
    auto files = AttachBoard(folder, index, error);
    if (!files)
        return false;
    const std::string path = PicturePath(*files, input);
    // A default Picture, with no samples and no size, stands for taking the picture off the input.
    if (picture.samples.empty() && picture.width == 0 && picture.height == 0) {
        // ENOENT counts as success, since an input without a picture is already in the wanted
        // state.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return Fail(error, path + ": " + std::strerror(errno));
        return true;
    }
    const std::string problem = PictureProblem(picture);
    if (!problem.empty())
        return Fail(error, problem);
    // The vector starts as zeros, which also fills the reserved header bytes. A 1920x1080 picture
    // in 4:2:2 makes 24 + 2 * 4147200 = 8294424 bytes.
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
    // Cleared before loading, so an input without a picture gives an empty one with success, and a
    // failed load leaves nothing of the caller's old picture.
    picture = Picture{};
    std::shared_ptr<const Picture> loaded;
    const int rc = LoadPicture(*files, input, loaded);
    if (rc == ENOENT)
        return true;  // the input carries no picture
    if (rc)
        return Fail(error, PicturePath(*files, input) + ": " +
                               (rc == EPROTO ? std::string("not a picture file") : std::strerror(rc)));
    // A copy, because the loaded picture is const and shared with the cache.
    picture = *loaded;
    return true;
}

bool RenderCrosspoint(const std::string& folder, unsigned index, uint32_t inputCrosspoint,
                      CrosspointPicture& out, std::string* error) {
    if (inputCrosspoint < kFirstInputCrosspoint || inputCrosspoint > kLastInputCrosspoint)
        return Fail(error, "no input crosspoint " + std::to_string(inputCrosspoint) + " (1-132)");
    auto files = AttachBoard(folder, index, error);
    if (!files)
        return false;
    RenderCrosspointOf(*files, Snapshot(*files), inputCrosspoint, out);
    return true;
}

void RenderCrosspointOf(BoardFiles& files, BoardSnapshot snapshot, uint32_t inputCrosspoint, CrosspointPicture& out) {
    BoardSources sources(files, std::move(snapshot));
    PixelRequestResult result = RenderInputs(sources, {inputCrosspoint});
    Frame& f = result.frames.front();
    // The HDMI output's inputs show what its transmitter sends, limited to the video words.
    if (IsHdmiOutInput(inputCrosspoint))
        LimitToVideoWords(f);
    out.width = f.width;
    out.height = f.height;
    // Sized before the loop, because the ranges may run on several threads. Pixel i owns samples
    // 3i to 3i + 2, so pixel 10 fills 30, 31 and 32 and no two ranges touch the same sample.
    out.samples.resize(3 * f.pixels.size());
    ForEachPixelRange(f, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            out.samples[3 * i] = f.pixels[i].r;
            out.samples[3 * i + 1] = f.pixels[i].g;
            out.samples[3 * i + 2] = f.pixels[i].b;
        }
    });
    out.loops = std::move(result.loops);
    out.blocksComputed = result.blocksComputed;
    // Asked for after RenderInputs, when the registers the picture depended on have been noted.
    out.registersRead = sources.RegistersRead();
}

bool RenderSdiOutput(const std::string& folder, unsigned index, unsigned output, Picture& out,
                     std::vector<uint32_t>* loops, std::string* error) {
    if (output >= 8)
        return Fail(error, "no SDI output " + std::to_string(output) + " (0-7)");
    auto files = AttachBoard(folder, index, error);
    if (!files)
        return false;
    BoardSources sources(*files, Snapshot(*files));
    // Link B routed (its select not Black) makes the output a dual-link RGB 4:4:4 one.
    const bool dualLink = SelectedSource(sources, SdiOutInput(output, 1)) != 0;
    // Both links are asked for in one request and so come from one snapshot. Output 2 uses input
    // crosspoints 49 and 50; frame 1 is left aside when link B is not routed.
    PixelRequestResult result = RenderInputs(sources, {SdiOutInput(output, 0), SdiOutInput(output, 1)});
    out = SdiOutputPicture(result.frames[0], dualLink ? &result.frames[1] : nullptr);
    if (loops)
        *loops = std::move(result.loops);
    return true;
}

}  // namespace kvx3sim
