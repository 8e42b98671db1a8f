/*
 * Sorts generic ancillary packets into types and builds the matching typed object. Both jobs run
 * from one table that pairs each type with a recogniser and a constructor. A caller normally
 * guesses the type first and passes it to Create with the same packet; Create does not check that
 * the two agree. The new object has already parsed its payload and belongs to the caller.
 */
#include "ancillarydatafactory.h"

#include <new>

#include "ancillarydata_cea608.h"
#include "ancillarydata_cea708.h"
#include "ancillarydata_framestatus.h"
#include "ancillarydata_timecode.h"

namespace {

// One typed packet class: its type, its recogniser and its constructor from a generic packet.
struct AncPacketClass
{
    ORVUAncDataType type;
    ORVUAncDataType (*recognise)(const ORVUAncillaryData*);
    ORVUAncillaryData* (*create)(const ORVUAncillaryData*);
};

// T must be constructible from a packet pointer; a failed allocation gives null.
template <typename T> ORVUAncillaryData* createAs(const ORVUAncillaryData* packet)
{
    return new (std::nothrow) T(packet);
}

// In recogniser order: the first class that claims a packet types it.
constexpr AncPacketClass kPacketClasses[] = {
    {ORVUAncDataType_Timecode_ATC, &ORVUAncillaryData_Timecode_ATC::RecognizeThisAncillaryData,
     &createAs<ORVUAncillaryData_Timecode_ATC>},
    {ORVUAncDataType_Timecode_VITC, &ORVUAncillaryData_Timecode_VITC::RecognizeThisAncillaryData,
     &createAs<ORVUAncillaryData_Timecode_VITC>},
    {ORVUAncDataType_Cea708, &ORVUAncillaryData_Cea708::RecognizeThisAncillaryData,
     &createAs<ORVUAncillaryData_Cea708>},
    {ORVUAncDataType_Cea608_Vanc, &ORVUAncillaryData_Cea608_Vanc::RecognizeThisAncillaryData,
     &createAs<ORVUAncillaryData_Cea608_Vanc>},
    {ORVUAncDataType_Cea608_Line21, &ORVUAncillaryData_Cea608_Line21::RecognizeThisAncillaryData,
     &createAs<ORVUAncillaryData_Cea608_Line21>},
    {ORVUAncDataType_FrameStatusInfo524D, &ORVUAncillaryData_FrameStatusInfo524D::RecognizeThisAncillaryData,
     &createAs<ORVUAncillaryData_FrameStatusInfo524D>},
    {ORVUAncDataType_FrameStatusInfo5251, &ORVUAncillaryData_FrameStatusInfo5251::RecognizeThisAncillaryData,
     &createAs<ORVUAncillaryData_FrameStatusInfo5251>},
};

} // namespace

ORVUAncDataType ORVUAncillaryDataFactory::GuessAncillaryDataType(const ORVUAncillaryData* packet)
{
    // Null is stopped here, so the recognisers are given a real packet.
    if (!packet)
        return ORVUAncDataType_Unknown;
    for (const AncPacketClass& packetClass : kPacketClasses)
    {
        const ORVUAncDataType type = packetClass.recognise(packet);
        if (type != ORVUAncDataType_Unknown)
            return type;
    }
    return ORVUAncDataType_Unknown;
}

ORVUAncDataType ORVUAncillaryDataFactory::GuessAncillaryDataType(const ORVUAncillaryData& packet)
{
    return GuessAncillaryDataType(&packet);
}

// Returns null if the type has no table entry or the allocation fails.
ORVUAncillaryData* ORVUAncillaryDataFactory::Create(ORVUAncDataType type, const ORVUAncillaryData* packet)
{
    ORVUAncillaryData* made = nullptr;
    if (type == ORVUAncDataType_Unknown)
        made = createAs<ORVUAncillaryData>(packet);
    else
        for (const AncPacketClass& packetClass : kPacketClasses)
            if (packetClass.type == type)
                made = packetClass.create(packet);
    if (made)
        made->ParsePayloadData();
    return made;
}

ORVUAncillaryData* ORVUAncillaryDataFactory::Create(ORVUAncDataType type, const ORVUAncillaryData& packet)
{
    return Create(type, &packet);
}
