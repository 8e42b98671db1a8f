// The register decoder family: stateless function objects that render one register value as
// readable text for diagnostics. The catalogue owns one instance of the base class (its
// default decoder, which renders nothing) and one of each derived class, and binds them to
// registers by index. The derived classes are listed once, in kvx3registerdecoders.def.
#ifndef KVX3REGISTERDECODERS_H
#define KVX3REGISTERDECODERS_H

#include "kvx3enums.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvx3regdecoders {

class Decoder
{
public:
    // The base renders empty text for every register.
    virtual std::string operator()(uint32_t registerNumber, uint32_t registerValue,
                                   KVX3DeviceID deviceID) const;

protected:
    // Instances are never deleted through the base.
    ~Decoder() = default;
};

// Static helpers of the mute decoder.
struct MuteHelpers
{
    // Labels "L" (bit 0) and "R" (bit 1) of a two-bit set: those of the bits that are 1 into
    // set, the others into clear; both lists are replaced, and an empty one gets "<none>".
    static void SplitAudioChannelSet2(uint32_t bits, std::vector<std::string>& set,
                                      std::vector<std::string>& clear);
};

// Static helpers of the converter offset decoder: unsigned 12.4 and 10.6 fixed-point
// readings of the low 16 bits, with 4 and 5 decimals.
struct OffsetHelpers
{
    static std::string U12Dot4ToFloat(uint32_t value);
    static std::string U10Dot6ToFloat(uint32_t value);
};

#define KVX3_REG_DECODER_HELPERS(name, helpers)                                                   \
    class name : public Decoder, public helpers                                                   \
    {                                                                                             \
    public:                                                                                       \
        std::string operator()(uint32_t registerNumber, uint32_t registerValue,                   \
                               KVX3DeviceID deviceID) const override;                             \
    };
#define KVX3_REG_DECODER(name) KVX3_REG_DECODER_HELPERS(name, NoHelpers)
// The base of decoders without helpers.
struct NoHelpers
{
};
#include "kvx3registerdecoders.def"
#undef KVX3_REG_DECODER
#undef KVX3_REG_DECODER_HELPERS

} // namespace kvx3regdecoders

// Index of a decoder among the catalogue's members: 0 is the default decoder, then the
// derived classes in member order.
enum KVX3RegDecoderIndex : uint8_t
{
    kKVX3RegDecoder_Default = 0,
#define KVX3_REG_DECODER(name) kKVX3RegDecoder_##name,
#include "kvx3registerdecoders.def"
#undef KVX3_REG_DECODER
    kKVX3RegDecoderCount,
    // No decoder: a row that defines only a name.
    kKVX3RegDecoder_None = 0xFF
};

// One instance of every decoder, addressed by index.
class KVX3RegDecoderSet
{
public:
    KVX3RegDecoderSet();
    KVX3RegDecoderSet(const KVX3RegDecoderSet&) = delete;
    KVX3RegDecoderSet& operator=(const KVX3RegDecoderSet&) = delete;

    // Null for an index at or past the count.
    const kvx3regdecoders::Decoder* At(uint32_t index) const
    {
        return index < kKVX3RegDecoderCount ? mTable[index] : nullptr;
    }

    // The catalogue's default decoder: the base class itself, which renders nothing.
    class DefaultDecoder : public kvx3regdecoders::Decoder
    {
    };

private:
    DefaultDecoder mDefault;
#define KVX3_REG_DECODER(name) kvx3regdecoders::name m##name;
#include "kvx3registerdecoders.def"
#undef KVX3_REG_DECODER
    const kvx3regdecoders::Decoder* mTable[kKVX3RegDecoderCount];
};

#endif // KVX3REGISTERDECODERS_H
