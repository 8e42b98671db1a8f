// CKVX3Card: the device object of one video board: construction, identity, versions,
// capability wrappers and the frame-store accessors they need.
#pragma once

#include <cstdint>
#include <string>

#include "kvx3linuxdriverinterface.h"

class CKVX3Card;

// A view of the card's features; it only refers to its card.
class CKVX3CardFeatures
{
public:
    explicit CKVX3CardFeatures(CKVX3Card& card) : mCard(card) {}
    CKVX3Card& card() const { return mCard; }

private:
    CKVX3Card& mCard;
};

class CKVX3Card : public CKVX3LinuxDriverInterface
{
public:
    static const KVX3Buffer NULL_POINTER;

    CKVX3Card();
    CKVX3Card(uint16_t deviceIndex, const std::string& hostName = std::string());
    ~CKVX3Card() override;

    // Identity and versions.
    virtual std::string GetDisplayName();
    virtual std::string GetModelName();
    virtual uint32_t GetDeviceVersion();
    virtual std::string GetDeviceVersionString();
    virtual std::string GetDriverVersionString();
    virtual bool GetDriverVersionComponents(uint16_t& major, uint16_t& minor, uint16_t& point, uint16_t& build);
    virtual uint64_t GetSerialNumber();
    virtual bool GetSerialNumberString(std::string& serialText);
    virtual KVX3BreakoutType GetBreakoutHardware();
    virtual CKVX3CardFeatures& features() { return mFeatures; }

    // Capability wrappers.
    virtual bool DeviceCanDoFormat(KVX3FrameRate rate, KVX3FrameGeometry geometry, KVX3Standard standard);
    virtual bool DeviceCanDo3GOut(uint16_t index);
    virtual bool DeviceCanDoLTCEmbeddedN(uint16_t index);
    virtual uint32_t DeviceGetFrameBufferSize();
    virtual uint32_t DeviceGetNumberFrameBuffers();
    virtual uint32_t DeviceGetAudioFrameBuffer();
    virtual uint32_t DeviceGetAudioFrameBuffer2();
    virtual uint32_t DeviceGetFrameBufferSize(KVX3FrameGeometry geometry, KVX3FrameBufferFormat format);
    virtual uint32_t DeviceGetNumberFrameBuffers(KVX3FrameGeometry geometry, KVX3FrameBufferFormat format);
    virtual uint32_t DeviceGetAudioFrameBuffer(KVX3FrameGeometry geometry, KVX3FrameBufferFormat format);
    virtual uint32_t DeviceGetAudioFrameBuffer2(KVX3FrameGeometry geometry, KVX3FrameBufferFormat format);
    virtual bool DeviceCanDoVideoFormat(KVX3VideoFormat format);
    virtual bool DeviceCanDoFrameBufferFormat(KVX3FrameBufferFormat format);
    virtual bool DeviceCanDoWidget(KVX3WidgetID widget);
    virtual bool DeviceCanDoConversionMode(KVX3ConversionMode mode);
    virtual bool DeviceCanDoDSKMode(KVX3DSKMode mode);
    virtual bool DeviceCanDoInputSource(KVX3InputSource source);
    virtual bool DeviceCanDoAudioMixer();
    virtual bool DeviceCanDoHDMIQuadRasterConversion();
    virtual bool DeviceHasMicInput();

    // Frame stores of the register-level API that construction relies on.
    virtual bool IsBufferSizeSetBySW();
    virtual bool GetFrameBufferSize(KVX3Channel channel, KVX3Framesize& size);
    virtual bool SetFrameBufferSize(KVX3Framesize size);
    virtual bool GetFrameGeometry(KVX3FrameGeometry& geometry, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetFrameBufferFormat(KVX3Channel channel, KVX3FrameBufferFormat& format);
    using CKVX3DriverInterface::GetFrameBufferSize;

    // Firmware state.
    virtual std::string GetFPGAVersionString(KVX3XilinxFPGA fpga = eFPGAVideoProc);
    virtual uint16_t GetPCIFPGAVersion();
    virtual std::string GetPCIFPGAVersionString();
    virtual bool GetInstalledBitfileInfo(uint32_t& numBytes, std::string& dateText, std::string& timeText);
    virtual std::string GetBitfileInfoString(const BITFILE_INFO_STRUCT& info);
    virtual bool IsFailSafeBitfileLoaded(bool& isFailSafe);
    virtual bool CanWarmBootFPGA(bool& canWarmBoot);

    virtual uint32_t GetSerialNumberLow();
    virtual uint32_t GetSerialNumberHigh();
    virtual bool IS_CHANNEL_VALID(KVX3Channel channel) const;
    virtual bool IS_CHANNEL_INVALID(KVX3Channel channel) const;
    virtual bool IS_OUTPUT_SPIGOT_INVALID(uint16_t spigot) const;
    virtual bool IS_INPUT_SPIGOT_INVALID(uint16_t spigot) const;

    static std::string SerialNum64ToString(uint64_t serialNumber);

private:
    CKVX3CardFeatures mFeatures;
};
