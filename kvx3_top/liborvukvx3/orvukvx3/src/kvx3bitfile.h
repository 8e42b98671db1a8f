// Reader of FPGA bitfiles (".bit"): opens a file, checks its header and serves the header's
// values, the design-string flags, the model it is built for and its program stream. The static
// look-ups between design identifiers, design names and models belong here too.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "kvx3bitfileheaderparser.h"
#include "kvx3buffer.h"
#include "kvx3enums.h"

class CKVX3Bitfile
{
public:
    CKVX3Bitfile();
    virtual ~CKVX3Bitfile();

    virtual bool Open(const std::string& path);
    virtual void Close();
    // Both answer the error text, empty on success.
    virtual std::string ParseHeaderFromBuffer(const uint8_t* bytes, size_t byteCount);
    virtual std::string ParseHeaderFromBuffer(const KVX3Buffer& buffer);
    virtual const std::string& GetDate() const;
    virtual const std::string& GetTime() const;
    virtual std::string GetDesignName() const;
    virtual const std::string& GetPartName() const;
    virtual const std::string& GetLastError() const;
    virtual bool IsTandem() const;
    virtual bool IsPartial() const;
    virtual bool IsClear() const;
    virtual bool IsCompress() const;
    virtual uint32_t GetDesignID() const;
    virtual uint32_t GetDesignVersion() const;
    virtual uint32_t GetBitfileID() const;
    virtual uint32_t GetBitfileVersion() const;
    virtual uint32_t GetUserID() const;
    virtual bool CanFlashDevice(KVX3DeviceID target) const;
    virtual KVX3DeviceID GetDeviceID() const;
    virtual size_t GetProgramStreamLength() const;
    virtual size_t GetFileStreamLength() const;
    // Both answer the bytes delivered, 0 on failure (with the last error set).
    virtual size_t GetProgramByteStream(KVX3Buffer& out);
    virtual size_t GetFileByteStream(KVX3Buffer& out);
    virtual void SetLastError(const std::string& text, bool append = false);

    const KVX3BitfileHeaderParser& Header() const { return mHeader; }

    // Design tables.
    static std::string GetPrimaryHardwareDesignName(KVX3DeviceID deviceID);
    static KVX3DeviceID ConvertToDeviceID(uint32_t designID, uint32_t bitfileID);
    static uint32_t ConvertToDesignID(KVX3DeviceID deviceID);
    static uint32_t ConvertToBitfileID(KVX3DeviceID deviceID);
    static KVX3DeviceID GetDeviceIDFromHardwareDesignName(const std::string& name);

private:
    std::ifstream mFile;
    KVX3Buffer mHeaderBuffer;
    KVX3BitfileHeaderParser mHeader;
    std::string mLastError;
    uint64_t mFileLength;
    bool mReady;
};

// Fills the process-wide (design ID, bitfile ID) -> model table.
class CDesignPairToIDMapMaker
{
public:
    static void Init();
};

// Exact, case-sensitive design name -> model look-up.
class CDesignNameToIDMapMaker
{
public:
    static KVX3DeviceID DesignNameToID(const std::string& name);
};
