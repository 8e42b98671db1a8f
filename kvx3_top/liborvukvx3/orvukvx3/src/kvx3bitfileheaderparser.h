// Reader of the header of an FPGA bitfile (".bit") held in memory: the design string with its
// UserID, part name, build date and time, and where the configuration program lies.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "kvx3buffer.h"

class KVX3BitfileHeaderParser
{
public:
    KVX3BitfileHeaderParser();

    // Parses and checks a header; on failure writes one message to `errors` and answers false.
    bool ParseHeader(const KVX3Buffer& header, std::ostream& errors);
    bool SetRawDesign(const std::string& design, std::ostream& errors);
    bool SetDate(const std::string& text, std::ostream& errors);
    bool SetTime(const std::string& text, std::ostream& errors);
    bool SetProgramOffsetBytes(uint32_t offset, std::ostream& errors);
    bool SetProgramSizeBytes(uint32_t size, std::ostream& errors);
    // The leading run of letters, digits and '_' of the raw design.
    std::string DesignName() const;
    void Clear();

    // The fixed 13-byte preamble and the 8-byte sync pattern of a bitfile.
    static const KVX3Buffer& Header13();
    static const KVX3Buffer& Signature();

    std::string mDate;
    std::string mTime;
    std::string mPartName;
    std::string mRawDesign;
    uint32_t mUserID;
    uint32_t mProgOffsetBytes;
    uint32_t mProgSizeBytes;
    uint32_t mDesignID;
    uint32_t mDesignVersion;
    uint32_t mBitfileID;
    uint32_t mBitfileVersion;
    bool mValid;
};
