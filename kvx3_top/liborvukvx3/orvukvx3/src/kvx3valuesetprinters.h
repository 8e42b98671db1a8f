// Stream printers of the value sets that the card's audio and diagnostics code prints.
#ifndef KVX3VALUESETPRINTERS_H
#define KVX3VALUESETPRINTERS_H

#include "kvx3enums.h"

#include <cstdint>
#include <iosfwd>
#include <set>
#include <vector>

// "(none)" when empty, else the compact pair names separated by ", ".
std::ostream& operator<<(std::ostream& out, const std::set<KVX3AudioChannelPair>& pairs);
std::ostream& operator<<(std::ostream& out, const std::set<KVX3Audio4ChannelSelect>& quads);
std::ostream& operator<<(std::ostream& out, const std::set<KVX3Audio8ChannelSelect>& octets);
// Each value in the stream's number format on a line of its own.
std::ostream& operator<<(std::ostream& out, const std::vector<double>& values);
// "0x0A, 0xAB"; the stream is left in decimal, space fill and lower case.
std::ostream& operator<<(std::ostream& out, const std::set<uint8_t>& bytes);

#endif // KVX3VALUESETPRINTERS_H
