// CEA-708 caption distribution packet (ST 334-1, 0x61 0x01): the payload is carried as it is.
#pragma once

#include "ancillarydata.h"

// Adds no fields to the base, so a copy or assignment is complete once the base part is done.
class ORVUAncillaryData_Cea708 : public ORVUAncillaryData
{
public:
    ORVUAncillaryData_Cea708();
    ORVUAncillaryData_Cea708(const ORVUAncillaryData_Cea708& other);
    explicit ORVUAncillaryData_Cea708(const ORVUAncillaryData_Cea708* other);
    explicit ORVUAncillaryData_Cea708(const ORVUAncillaryData* packet);
    ~ORVUAncillaryData_Cea708() override = default;

    void Clear() override;
    ORVUAncillaryData* Clone() const override;
    ORVUStatus ParsePayloadData() override;
    ORVUStatus GeneratePayloadData() override;
    std::ostream& Print(std::ostream& stream, bool dumpPayload = false) const override;
    virtual ORVUAncillaryData_Cea708& operator=(const ORVUAncillaryData_Cea708& other);

    static ORVUAncDataType RecognizeThisAncillaryData(const ORVUAncillaryData* packet);

protected:
    // Sets only the data type. The DID and SID are written by GeneratePayloadData, so an object
    // built from scratch does not get them here.
    void Init();
};
