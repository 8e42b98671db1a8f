// Types a received packet and builds the typed packet for it.
#pragma once

#include "ancillarydata.h"

class ORVUAncillaryDataFactory
{
public:
    // The type that the first recogniser (in a fixed order) claims; unknown when none does.
    static ORVUAncDataType GuessAncillaryDataType(const ORVUAncillaryData* packet);
    static ORVUAncDataType GuessAncillaryDataType(const ORVUAncillaryData& packet);
    // A new packet of the type's class made from the given one and parsed; the caller owns it.
    // Null for a type without a class.
    static ORVUAncillaryData* Create(ORVUAncDataType type, const ORVUAncillaryData* packet);
    static ORVUAncillaryData* Create(ORVUAncDataType type, const ORVUAncillaryData& packet);
};
