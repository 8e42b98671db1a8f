// Files and NOR rules shared by the board's flash chips.
#include "norchip.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "kvx3sim/flashchip.h"

namespace kvx3sim {

namespace {

void* mapFile(const std::string& path, size_t size, bool* created) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    void* p = nullptr;
    // A short file is grown first, since touching mapped pages beyond a file's end raises SIGBUS;
    // a longer one is used as it is.
    if (::fstat(fd, &st) == 0 && (static_cast<size_t>(st.st_size) >= size ||
                                  ::ftruncate(fd, static_cast<off_t>(size)) == 0)) {
        // The size in st was taken before the growth, so it still tells a new or empty file from
        // one with contents.
        if (created)
            *created = st.st_size == 0;
        p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED)
            p = nullptr;
    }
    ::close(fd);
    return p;
}

}  // namespace

void NorCells::Program(uint32_t at, uint8_t value) const {
    if (!size)
        return;
    at %= size;
    // ANDing can only clear bits: 0xF0 programmed with 0x3C becomes 0x30. A stuck bit is set again
    // afterwards, so with mask 0x80 that byte ends as 0xB0.
    bytes[at] &= value;
    if (fault.kind == uint32_t(FlashFault::StuckBit) && fault.address == at)
        bytes[at] |= uint8_t(fault.mask);
}

void NorCells::Erase(uint32_t first, uint32_t count) const {
    if (fault.kind == uint32_t(FlashFault::EraseIgnored) || first >= size)
        return;
    count = std::min(count, size - first);
    std::memset(bytes + first, 0xFF, count);
}

bool NorStatusBusy(uint32_t& busyReadsLeft, const NorFault& fault) {
    bool busy = fault.kind == uint32_t(FlashFault::BusyForever);
    // A count of 2 gives busy, busy, then ready, unless the fault keeps the chip busy.
    if (busyReadsLeft) {
        --busyReadsLeft;
        busy = true;
    }
    return busy;
}

NorChipFiles::~NorChipFiles() {
    if (state)
        ::munmap(state, stateBytes);
    if (contents)
        ::munmap(contents, contentsSize);
}

bool NorRemapContents(BoardFiles& board, const NorChipKind& kind, NorChipFiles& m, bool erase) {
    const uint32_t size = kind.size(m.state);
    if (m.contents && m.contentsSize == size && !erase)
        return true;
    if (m.contents)
        ::munmap(m.contents, m.contentsSize);
    m.contents = nullptr;
    m.contentsSize = size;
    // A chip of size 0 succeeds with no mapping, so contents may be null after a true result.
    if (!size)
        return true;
    const std::string path = board.folder() + "/" + kind.contentsFile;
    if (erase)
        ::unlink(path.c_str());
    bool created = false;
    m.contents = static_cast<uint8_t*>(mapFile(path, size, &created));
    // A new file reads as zeros, which on NOR means programmed, so it is filled with the erased
    // value.
    if (m.contents && (created || erase))
        std::memset(m.contents, 0xFF, size);
    return m.contents != nullptr;
}

NorChipFiles* NorChipFilesOf(BoardFiles& board, const NorChipKind& kind) {
    NorChipFiles* files = board.Keep<NorChipFiles>(kind.stateFile, [&]() -> std::unique_ptr<NorChipFiles> {
        std::unique_ptr<NorChipFiles> m(new NorChipFiles());
        m->stateBytes = kind.stateBytes;
        bool created = false;
        m->state = mapFile(board.folder() + "/" + kind.stateFile, kind.stateBytes, &created);
        if (!m->state)
            return nullptr;
        // Resetting the state also starts the contents afresh, so old bytes never sit behind a
        // default chip.
        const bool fresh = created || !kind.valid(m->state);
        if (fresh)
            kind.reset(m->state);
        if (!NorRemapContents(board, kind, *m, fresh))
            return nullptr;
        return m;
    });
    // The size comes from the state file, a shared mapping, so it is compared on every call and
    // not just at the first mapping.
    if (!files || !NorRemapContents(board, kind, *files, false))
        return nullptr;
    return files;
}

}  // namespace kvx3sim
