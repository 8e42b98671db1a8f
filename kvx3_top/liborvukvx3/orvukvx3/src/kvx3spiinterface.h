// The serial flash behind the AXI Quad SPI controller core that some card models carry in their
// register space (from byte address 0x300000): an abstract SPI flash and its implementation for
// that core. An object opens its own device object on the card, identifies the chip, and reads,
// programs, erases and verifies byte ranges, publishing progress in the driver's flash virtual
// registers and, when verbose, on standard output. Every busy wait is bounded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvx3card.h"
#include "kvx3flashwait.h"

// Regions of the SPI flash.
enum SpiFlashSection : uint32_t
{
    SPI_SECTION_BOOTLOADER = 0,    // boot loader image
    SPI_SECTION_KERNEL = 1,        // kernel image
    SPI_SECTION_2 = 2,
    SPI_SECTION_PACKAGE_INFO = 3,  // package information text
    SPI_SECTION_MAC = 4,           // MAC address record
    SPI_SECTION_5 = 5,
    SPI_SECTION_WHOLE = 6,         // the whole chip
};

class CKVX3SpiFlash
{
public:
    virtual ~CKVX3SpiFlash() {}
    // Appends `count` bytes from `address` to `data`.
    virtual bool Read(uint32_t address, std::vector<uint8_t>& data, uint32_t count) = 0;
    // Programs at most `maximum` bytes of `data` from `address` (erased flash expected).
    virtual bool Write(uint32_t address, std::vector<uint8_t> data, uint32_t maximum) = 0;
    // Erases every sector that `length` bytes from `address` touch.
    virtual bool Erase(uint32_t address, uint32_t length) = 0;
    virtual bool Verify(uint32_t address, const std::vector<uint8_t>& expected) = 0;
    virtual uint32_t Size(SpiFlashSection section) = 0;
    virtual uint32_t Offset(SpiFlashSection section) = 0;
    virtual void SetVerbosity(bool verbose) { mVerbose = verbose; }
    virtual bool GetVerbosity() { return mVerbose; }

protected:
    bool mVerbose = false;
};

class CKVX3AxiSpiFlash : public CKVX3SpiFlash
{
public:
    CKVX3AxiSpiFlash(int deviceIndex, bool verbose);
    ~CKVX3AxiSpiFlash() override;
    CKVX3AxiSpiFlash(const CKVX3AxiSpiFlash&) = delete;
    CKVX3AxiSpiFlash& operator=(const CKVX3AxiSpiFlash&) = delete;

    // The models that carry the core.
    static bool DeviceSupported(KVX3DeviceID deviceID);

    bool Read(uint32_t address, std::vector<uint8_t>& data, uint32_t count) override;
    bool Write(uint32_t address, std::vector<uint8_t> data, uint32_t maximum) override;
    bool Erase(uint32_t address, uint32_t length) override;
    bool Verify(uint32_t address, const std::vector<uint8_t>& expected) override;
    uint32_t Size(SpiFlashSection section) override;
    uint32_t Offset(SpiFlashSection section) override;

    // Chip and sector size from the chip's identification (0 when it was not identified).
    uint32_t ChipSize() const { return mChipSize; }
    uint32_t SectorSize() const { return mSectorSize; }
    // Why the last operation failed (a register access or a busy time-out), empty when none.
    const std::string& LastError() const { return mError; }

    // Bus-level operations.
    bool KVX3DeviceOk();
    void SpiReset();
    void SpiResetFifos();
    bool SpiEnableWrite(bool enable);
    // Sends `command`, then `send` (at most `count` of its bytes) or, when `send` is empty,
    // receives `count` bytes into `received` (none for a count of 0xFFFFFFFF).
    bool SpiTransfer(std::vector<uint8_t> command, std::vector<uint8_t> send, std::vector<uint8_t>& received,
                     uint32_t count);
    bool FlashDeviceInfo(uint8_t& manufacturer, uint8_t& interfaceType, uint8_t& density, uint8_t& sectorArchitecture,
                         uint8_t& family);
    bool FlashReadConfig(uint8_t& value);
    bool FlashReadStatus(uint8_t& value);
    bool FlashReadBankAddress(uint8_t& value);
    bool FlashWriteBankAddress(uint8_t value);
    static void FlashFixAddress(uint32_t address, std::vector<uint8_t>& bytes);

    // Register accesses of one status poll (a one-byte command and one byte in).
    static const uint32_t kAccessesPerStatusPoll;

private:
    // The sector of an address, and the first address and erase command of a sector.
    uint32_t sectorOf(uint32_t address) const;
    uint32_t sectorStart(uint32_t sector) const;
    uint8_t eraseCommandOf(uint32_t sector) const;
    // Polls the status register until the chip is no longer busy, within the wait's bound.
    bool waitReady(FlashWait what);
    bool eraseOne(uint8_t command, uint32_t address);
    // Register access with the failure remembered.
    bool readCore(uint32_t reg, uint32_t& value);
    bool writeCore(uint32_t reg, uint32_t value);
    void pacingRead();
    void publish(uint32_t state, uint32_t size, uint32_t status);
    void publishStatus(uint32_t state, uint32_t status);
    void fail(const std::string& operation, const std::string& text);
    // Console progress: the percentage of done out of total when it changed.
    void progress(const char* label, uint64_t done, uint64_t total, uint32_t& lastPercent);
    void progressDone(const char* label);

    uint32_t mBaseAddress;
    uint32_t mChipSize;
    uint32_t mSectorSize;
    CKVX3Card mDevice;
    KVX3DeviceID mDeviceID;
    uint32_t mControlRegister, mTransmitRegister, mReceiveRegister, mSlaveSelectRegister;
    bool mAccessFailed = false;
    std::string mError;
};
