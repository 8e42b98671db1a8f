// Register decoders: each renders its constant table (kvx3registerdecoders_<area>.cpp)
// through the one engine, with the capability answers of the device it was given.
#include "kvx3registerdecoders.h"

#include "kvx3registerdecoders_engine.h"

namespace kvx3regdecoders {

std::string Decoder::operator()(uint32_t, uint32_t, KVX3DeviceID) const
{
    return std::string();
}

#define KVX3_REG_DECODER(name)                                                                    \
    std::string name::operator()(uint32_t reg, uint32_t value, KVX3DeviceID deviceID) const       \
    {                                                                                             \
        return kvx3decode::Render(kKVX3DecoderTable_##name, reg, value,                           \
                                  kvx3decode::Answers(deviceID));                                 \
    }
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
