// The simulated board's FPGA manager: the three files of "/sys/class/fpga_manager/fpga0"
// ("flags", "firmware", "state") under a platform root, and a watcher that answers a write of
// an image name to "firmware" as the kernel's manager and the FPGA would: it looks the name up
// among the product's eight designs, clears the "programmed" bit (register 17 bit 9) while it
// loads, then makes register 50 report the design's id, sets the build stamps (registers 88,
// 89, 195 and 48 bits 8-15) from the image file's bitfile header ("<root>/lib/firmware/<name>",
// where the kernel looks for it) or, without one, from the board's stamp setting, sets the
// programmed bit again and writes "operating" into "state". Test modes make it misbehave the
// ways a load can fail.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kvx3sim {

enum class FpgaManagerMode : uint32_t {
    Normal = 0,          // the design's product id (0x10922400 + n), then "operating"
    NeverOperating = 1,  // "write error" for ever; register 50 unchanged
    WrongId = 2,         // "operating", but register 50 shows another design
    NativeId = 3,        // "operating" with the card-native id of the design (0x10798404 + n)
};

struct FpgaManagerBehaviour {
    FpgaManagerMode mode = FpgaManagerMode::Normal;
    uint32_t delayMs = 0;  // "write" is shown this long before the outcome
};

// "<root>/sys/class/fpga_manager/fpga0".
std::string FpgaManagerFolder(const std::string& platformRoot);

// "<root>/lib/firmware": the folder in which the kernel finds an image name written to "firmware".
std::string FpgaImageFolder(const std::string& platformRoot);

// What a loaded design reports about its build: the date (register 88, BCD 0xYYYYMMDD), the
// time (89, BCD 0x00HHMMSS), the user ID (195: design ID, design version, bitfile ID, bitfile
// version from the high byte down; 0 for a design string without one) and the firmware
// revision (48 bits 8-15). The defaults are the stamps of the design a board powers up with.
struct FpgaDesignStamp {
    uint32_t date = 0x20260115;
    uint32_t time = 0x00093000;
    uint32_t userId = 0;
    uint32_t revision = 0x01;
};

// The board setting used for a load whose image file has no readable bitfile header, kept in
// the board's folder ("fpgastamp"); the defaults until one is set.
bool SetFpgaDesignStamp(const std::string& simFolder, unsigned index, const FpgaDesignStamp& stamp);
FpgaDesignStamp GetFpgaDesignStamp(const std::string& simFolder, unsigned index);

// The stamps of an image file from its bitfile header: the build date and time, the UserID of
// the design string (0 without one) and, with a UserID, its bitfile version as the revision
// (otherwise `stamp` keeps its revision). False, `stamp` unchanged, when the file cannot be read
// or its header does not parse.
bool ReadBitfileStamp(const std::string& path, FpgaDesignStamp& stamp);

// Makes the manager's folder and files: "flags" 0, "firmware" empty, "state" "operating" (the
// design the board powered up with). False with a reason on failure.
bool CreateFpgaManager(const std::string& platformRoot, std::string* error = nullptr);

// The behaviour of the next loads of board `index`, kept in the board's folder so that the
// control program can change it beside a running watcher.
bool SetFpgaManagerBehaviour(const std::string& simFolder, unsigned index,
                             const FpgaManagerBehaviour& behaviour);
FpgaManagerBehaviour GetFpgaManagerBehaviour(const std::string& simFolder, unsigned index);

// The design number 0-7 of an image file name, or -1.
int FpgaDesignOfImage(const std::string& name);

// Watches the manager's files on a thread of its own until destroyed. As the kernel's manager
// does, it takes a write of "firmware" synchronously: from the moment the writer opens the file
// until the load ends "state" reads "write" (the writer's open waits for the watcher until it
// has set that). It keeps a read lease on "firmware" for this, so the files must be the
// starter's own (or it needs CAP_LEASE) on a file system with leases. As it starts it shows
// what the card holds, "operating" while the FPGA is programmed and "unknown" while it holds no
// design, never a state an earlier manager left (a manager ended inside a load leaves "write"
// with no load behind it).
class FpgaManager {
public:
    // Told on the watcher thread of each load it has answered: the image name written and
    // the state the load ended in ("operating", "write error", "firmware request error").
    using AnswerNote = std::function<void(const std::string& image, const std::string& outcome)>;

    static std::unique_ptr<FpgaManager> Start(const std::string& platformRoot,
                                              const std::string& simFolder, unsigned index,
                                              std::string* error = nullptr, AnswerNote note = {});
    ~FpgaManager();
    FpgaManager(const FpgaManager&) = delete;
    FpgaManager& operator=(const FpgaManager&) = delete;

    // Image names written to "firmware" and answered so far.
    uint32_t Loads() const;
    // Of those, the loads of a design that came while the card's driver was not suspended:
    // the FPGA was reconfigured under a driver still using it.
    uint32_t LoadsWithDriverActive() const;

    struct Impl;

private:
    explicit FpgaManager(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kvx3sim
