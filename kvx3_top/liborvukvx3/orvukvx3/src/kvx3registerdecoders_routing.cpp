// Decoder tables of the VPID registers, the route ROM and the crosspoint-select registers.
#include "kvx3registerdecoders_texts.h"

namespace kvx3decode {
namespace routing {

// Pending until the VPID field list, the route-ROM reader and the widget lookup are in the
// library: these decoders render no text yet.
void PendingHelperLines(Lines&, const Context&)
{
}

constexpr Row kPending[] = {LinesRow(PendingHelperLines)};

} // namespace routing
} // namespace kvx3decode

KVX3_DECODER_TABLE(routing, DecodeInputVPID, Rows(Always(), kPending))
KVX3_DECODER_TABLE(routing, DecodeOutputVPID, Rows(Always(), kPending))
KVX3_DECODER_TABLE(routing, DecodeXptGroupReg, Rows(Always(), kPending))
KVX3_DECODER_TABLE(routing, DecodeXptValidReg, Rows(Always(), kPending))
