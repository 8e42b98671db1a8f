// Register decoders. Each decoder renders nothing yet; the texts of the register groups
// replace these bodies one by one.
#include "kvx3registerdecoders.h"

namespace kvx3regdecoders {

std::string Decoder::operator()(uint32_t, uint32_t, KVX3DeviceID) const
{
    return std::string();
}

#define KVX3_REG_DECODER(name)                                                                    \
    std::string name::operator()(uint32_t, uint32_t, KVX3DeviceID) const { return std::string(); }
#include "kvx3registerdecoders.def"
#undef KVX3_REG_DECODER

} // namespace kvx3regdecoders

KVX3RegDecoderSet::KVX3RegDecoderSet()
    : mTable{&mDefault
#define KVX3_REG_DECODER(name) , &m##name
#include "kvx3registerdecoders.def"
#undef KVX3_REG_DECODER
      }
{
}
