// Fuzzes the VITC line decoder and the ATC payload parser on raw samples.
#include <cstdint>

#include "ancillarydata_timecode.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ORVUAncillaryData_Timecode_VITC vitc;
    // One seed is built per decoder by its own encoder, so fuzzing starts from input with the
    // right layout.
    vitc.SetTime(ORVUAncillaryData_Timecode_Format(4), 12, 34, 56, 7);
    vitc.SetVITCDataType(ORVUAncillaryData_Timecode_VITC_Type_FilmData);
    vitc.GeneratePayloadData();
    ORVUAncillaryData_Timecode_ATC atc;
    atc.SetTime(ORVUAncillaryData_Timecode_Format(1), 1, 2, 3, 59);
    atc.GeneratePayloadData();
    // The strings are made with an explicit length, because payload bytes may be zero and would
    // otherwise cut them short.
    orvufuzz::writeSeedsAndExitIfAsked({
        {"vitc_film", std::string(reinterpret_cast<const char*>(vitc.GetPayloadData()), vitc.GetDC())},
        {"atc", std::string(reinterpret_cast<const char*>(atc.GetPayloadData()), atc.GetDC())},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ORVUAncillaryData raw;
    raw.SetDataCoding(ORVUAncDataCoding_Raw);
    raw.SetLocationLineNumber(14);
    if (size)
        raw.SetPayloadData(data, uint32_t(size));
    ORVUAncillaryData_Timecode_VITC vitc(&raw);
    vitc.ParsePayloadData();
    if (vitc.GotValidReceiveData())
    {
        // A decoded line encodes to one that decodes to the same digits and type.
        ORVUAncillaryData_Timecode_VITC again(vitc);
        again.GeneratePayloadData();
        // The cast selects the constructor that takes a plain packet, the same route by which the
        // raw input came in above, instead of the copy constructor.
        ORVUAncillaryData_Timecode_VITC check(static_cast<const ORVUAncillaryData*>(&again));
        check.ParsePayloadData();
        // The comparison covers the time text and the data type, not the samples: the input line
        // may have other levels or edges than the encoder's own and still decode to the same
        // content.
        ancfuzz::require(check.GotValidReceiveData() && check.TimecodeString() == vitc.TimecodeString() &&
                             check.GetVITCDataType() == vitc.GetVITCDataType(),
                         "VITC round trip");
    }
    ORVUAncillaryData digital;
    digital.SetDID(0x60);
    digital.SetSID(0x60);
    if (size)
        digital.SetPayloadData(data, uint32_t(size));
    ORVUAncillaryData_Timecode_ATC atc(&digital);
    // Encoding again is tried only after a successful parse, and nothing is compared afterwards.
    if (atc.ParsePayloadData() >= 0)
        atc.GeneratePayloadData();
    return 0;
}
