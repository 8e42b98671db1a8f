// The RGB-triplet request both engine personalities answer.
#pragma once

#include <QJsonObject>

#include <array>

namespace triplet {

// The "r", "g" and "b" codes of a request (0 when absent), limited to 0..4095.
std::array<int, 3> requestedCodes(const QJsonObject& request);
// The request with the limited codes in "r", "g", "b" and `expected` in "expectedR",
// "expectedG", "expectedB".
QJsonObject answer(const QJsonObject& request, const std::array<int, 3>& codes,
                   const std::array<int, 3>& expected);

} // namespace triplet
