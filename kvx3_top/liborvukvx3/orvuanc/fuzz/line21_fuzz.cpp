// Fuzzes the line-21 caption decoder and the CEA-608 VANC parser on raw samples.
#include <cstdint>

#include "ancillarydata_cea608.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Builds the first seed from the encoder itself: the pair 0x94 0x2C becomes a full line of
    // samples, which the decoder can read back.
    ORVUAncillaryData_Cea608_Line21 line;
    line.SetCEA608Bytes(0x94, 0x2C);
    line.GeneratePayloadData();
    const std::vector<uint8_t> samples(line.GetPayloadData(), line.GetPayloadData() + line.GetDC());
    orvufuzz::writeSeedsAndExitIfAsked({
        {"line21_942C", ancfuzz::bytesOf(samples)},
        {"vanc_3", std::string("\x15\x80\x80", 3)},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ORVUAncillaryData raw;
    raw.SetDataCoding(ORVUAncDataCoding_Raw);
    raw.SetLocationLineNumber(21);
    // A zero-length SetPayloadData returns an error, so an empty input skips the call and the
    // parser meets an empty payload.
    if (size)
        raw.SetPayloadData(data, uint32_t(size));
    ORVUAncillaryData_Cea608_Line21 line(&raw);
    line.ParsePayloadData();
    uint8_t b1 = 0, b2 = 0;
    bool valid = false;
    line.GetCEA608Bytes(b1, b2, valid);
    if (valid)
    {
        // A decoded pair encodes to a line that decodes to the same pair.
        ORVUAncillaryData_Cea608_Line21 again;
        again.SetCEA608Bytes(b1, b2);
        again.GeneratePayloadData();
        // The cast matters: it picks the constructor taking a plain packet, which copies the
        // samples but resets the byte pair to 0x80 0x80. Without it the pair itself would be
        // copied and the comparison below would prove nothing about the samples.
        ORVUAncillaryData_Cea608_Line21 check(static_cast<const ORVUAncillaryData*>(&again));
        check.ParsePayloadData();
        uint8_t c1 = 0, c2 = 0;
        bool ok = false;
        check.GetCEA608Bytes(c1, c2, ok);
        ancfuzz::require(ok && c1 == b1 && c2 == b2, "line 21 round trip");
    }
    ORVUAncillaryData digital;
    digital.SetDID(0x61);
    digital.SetSID(0x02);
    if (size)
        digital.SetPayloadData(data, uint32_t(size));
    // Here the same input serves as a VANC payload; the parse only has to finish, whatever it
    // returns.
    ORVUAncillaryData_Cea608_Vanc vanc(&digital);
    vanc.ParsePayloadData();
    return 0;
}
