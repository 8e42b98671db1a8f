/*
 * Reads the limited codes from a request and builds the reply on a copy of it, so unrelated keys
 * come back as sent.
 */
#include "triplet_request.h"

#include <algorithm>

namespace triplet {

namespace {
constexpr const char* kCodeKeys[3] = {"r", "g", "b"};
constexpr const char* kExpectedKeys[3] = {"expectedR", "expectedG", "expectedB"};
} // namespace

std::array<int, 3> requestedCodes(const QJsonObject& request)
{
    std::array<int, 3> codes{};
    for (int i = 0; i < 3; ++i)
        codes[i] = std::clamp(request.value(kCodeKeys[i]).toInt(), 0, 4095);
    return codes;
}

QJsonObject answer(const QJsonObject& request, const std::array<int, 3>& codes,
                   const std::array<int, 3>& expected)
{
    QJsonObject out = request;
    for (int i = 0; i < 3; ++i) {
        // A code absent from the request stays absent in the reply, while its expected key is
        // inserted regardless.
        if (request.contains(kCodeKeys[i]))
            out.insert(kCodeKeys[i], codes[i]);
        out.insert(kExpectedKeys[i], expected[i]);
    }
    return out;
}

} // namespace triplet
