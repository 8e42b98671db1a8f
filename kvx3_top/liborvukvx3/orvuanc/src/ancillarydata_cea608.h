// CEA-608 captions: the byte pair, the analog line-21 waveform (720 raw luma samples) and the
// ST 334-1 VANC packet (0x61 0x02, three bytes).
#pragma once

#include "ancillarydata.h"

class ORVUAncillaryData_Cea608 : public ORVUAncillaryData
{
public:
    ORVUAncillaryData_Cea608();
    ORVUAncillaryData_Cea608(const ORVUAncillaryData_Cea608& other);
    explicit ORVUAncillaryData_Cea608(const ORVUAncillaryData_Cea608* other);
    explicit ORVUAncillaryData_Cea608(const ORVUAncillaryData* packet);
    ~ORVUAncillaryData_Cea608() override = default;

    void Clear() override;
    ORVUAncillaryData* Clone() const override;
    std::ostream& Print(std::ostream& stream, bool dumpPayload = false) const override;
    // Virtual, but the derived classes' operators take their own type as parameter and so do not
    // override it. An assignment made through a reference to this class runs this version and
    // leaves the derived fields alone.
    virtual ORVUAncillaryData_Cea608& operator=(const ORVUAncillaryData_Cea608& other);
    virtual ORVUStatus SetCEA608Bytes(uint8_t byte1, uint8_t byte2);
    virtual ORVUStatus GetCEA608Bytes(uint8_t& byte1, uint8_t& byte2, bool& isValid) const;
    virtual ORVUStatus SetCEA608Characters(uint8_t char1, uint8_t char2);
    virtual ORVUStatus GetCEA608Characters(uint8_t& char1, uint8_t& char2, bool& isValid) const;

    // A CEA-608 byte is seven data bits with odd parity in bit 7: 0x41 has two ones and travels as
    // 0xC1, while 0x43 has three and stays 0x43.
    static uint8_t AddOddParity(uint8_t character);
    // Claims no packet, whatever the argument, because the byte pair alone has no wire format. The
    // derived classes hide this static function with real checks.
    static ORVUAncDataType RecognizeThisAncillaryData(const ORVUAncillaryData*) { return ORVUAncDataType_Unknown; }

protected:
    void Init();
    std::ostream& PrintBytes(std::ostream& stream) const;

private:
    // Private, so the derived classes have to go through the byte and character accessors.
    uint8_t mByte1;
    uint8_t mByte2;
};

class ORVUAncillaryData_Cea608_Line21 : public ORVUAncillaryData_Cea608
{
public:
    ORVUAncillaryData_Cea608_Line21();
    ORVUAncillaryData_Cea608_Line21(const ORVUAncillaryData_Cea608_Line21& other);
    explicit ORVUAncillaryData_Cea608_Line21(const ORVUAncillaryData_Cea608_Line21* other);
    // Keeps the received packet's line: field 2 captions stay on line 284.
    explicit ORVUAncillaryData_Cea608_Line21(const ORVUAncillaryData* packet);
    ~ORVUAncillaryData_Cea608_Line21() override = default;

    void Clear() override;
    ORVUAncillaryData* Clone() const override;
    ORVUStatus ParsePayloadData() override;
    ORVUStatus GeneratePayloadData() override;
    std::ostream& Print(std::ostream& stream, bool dumpPayload = false) const override;
    virtual ORVUAncillaryData_Cea608_Line21& operator=(const ORVUAncillaryData_Cea608_Line21& other);
    virtual ORVUStatus AllocEncodeBuffer();
    // Hands back dataStart, the position that EncodeLine takes as its last argument, so this call
    // comes first.
    virtual ORVUStatus InitEncodeBuffer(uint32_t lineStartOffset, uint32_t& dataStart);
    virtual ORVUStatus EncodeLine(uint8_t byte1, uint8_t byte2, uint32_t dataStart);
    virtual uint8_t* EncodeCharacter(uint8_t* samples, uint8_t byte);
    virtual uint8_t* EncodeTransition(uint8_t* samples, uint8_t fromBit, uint8_t toBit);
    virtual ORVUStatus DecodeLine(uint8_t& byte1, uint8_t& byte2, bool& found) const;

    static ORVUAncDataType RecognizeThisAncillaryData(const ORVUAncillaryData* packet);

protected:
    void Init(bool setLine = true);

private:
    bool mEncodeBufferReady;
    uint32_t mDataStart;
};

// The caption pair takes two of the three payload bytes. The field flag and line number are kept
// here beside the inherited pair.
class ORVUAncillaryData_Cea608_Vanc : public ORVUAncillaryData_Cea608
{
public:
    ORVUAncillaryData_Cea608_Vanc();
    ORVUAncillaryData_Cea608_Vanc(const ORVUAncillaryData_Cea608_Vanc& other);
    explicit ORVUAncillaryData_Cea608_Vanc(const ORVUAncillaryData_Cea608_Vanc* other);
    explicit ORVUAncillaryData_Cea608_Vanc(const ORVUAncillaryData* packet);
    ~ORVUAncillaryData_Cea608_Vanc() override = default;

    void Clear() override;
    ORVUAncillaryData* Clone() const override;
    ORVUStatus ParsePayloadData() override;
    ORVUStatus GeneratePayloadData() override;
    std::ostream& Print(std::ostream& stream, bool dumpPayload = false) const override;
    virtual ORVUAncillaryData_Cea608_Vanc& operator=(const ORVUAncillaryData_Cea608_Vanc& other);
    // Sets field and line together, as the line number alone does not tell which field it belongs
    // to.
    virtual ORVUStatus SetLine(bool isField2, uint8_t line);
    virtual uint8_t GetLineNumber() const { return mLine; }
    virtual bool IsField2() const { return mIsF2; }
    virtual ORVUStatus GetLine(bool& isField2, uint8_t& line) const;

    static ORVUAncDataType RecognizeThisAncillaryData(const ORVUAncillaryData* packet);

protected:
    void Init();

private:
    bool mIsF2;
    uint8_t mLine;
};
