// Helpers of the register decoder tests: display values through the catalogue, models picked
// from the table of models by their capability answers, and answer sets for the engine where
// no model of the table has a feature.
#pragma once

#include "kvx3devicefeatures.h"
#include "kvx3registerdecoders_engine.h"
#include "kvx3registerexpert.h"
#include "kvx3debug.h"
#include "kvx3utilsfirmware.h"
#include "kvx3utilsnames.h"

#include <functional>
#include <typeinfo>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace decodertest {

using kvx3decode::Cap;
using kvx3decode::Render;

inline std::string Show(uint32_t reg, uint32_t value, KVX3DeviceID device = DEVICE_ID_NOTFOUND)
{
    return CKVX3RegisterExpert::GetDisplayValue(reg, value, device);
}

inline std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

inline std::vector<KVX3DeviceID> Models()
{
    const KVX3DeviceIDSet ids = KVX3GetSupportedDevices();
    return std::vector<KVX3DeviceID>(ids.begin(), ids.end());
}

// The first model of the table for which the question holds; DEVICE_ID_NOTFOUND when none.
inline KVX3DeviceID ModelWhere(const std::function<bool(KVX3DeviceID)>& question)
{
    for (KVX3DeviceID id : Models())
        if (question(id))
            return id;
    return DEVICE_ID_NOTFOUND;
}

// The answers of a model the table does not have: an unknown model's (all 0) but for the
// ones given.
inline kvx3decode::Answers AnswersWith(std::initializer_list<std::pair<Cap, uint32_t>> given)
{
    std::array<uint32_t, kvx3decode::kCapCount> answers{};
    for (const auto& answer : given)
        answers[size_t(answer.first)] = answer.second;
    return kvx3decode::Answers(DEVICE_ID_NOTFOUND, answers);
}

// Every register bound to a decoder of its own.
inline std::vector<uint32_t> BoundRegisters()
{
    std::vector<uint32_t> regs;
    const ORVURefPtr<RegisterExpert> expert = RegisterExpert::GetInstance(true);
    for (uint32_t reg = 0; reg < 16384; ++reg) {
        const RegisterExpert::Decoder* decoder = expert->GetDecoder(reg);
        if (decoder && typeid(*decoder) != typeid(KVX3RegDecoderSet::DefaultDecoder))
            regs.push_back(reg);
    }
    return regs;
}

} // namespace decodertest
