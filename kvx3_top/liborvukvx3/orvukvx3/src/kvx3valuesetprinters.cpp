// Value-set printers.
#include "kvx3valuesetprinters.h"

#include "kvx3utilsnames.h"

#include <iomanip>
#include <ostream>

namespace {

// Writes collections of values to a stream as text. The three audio channel sets share one loop
// that joins compact names with ", ", while doubles and bytes have loops of their own. Only the
// pair set prints a placeholder when empty; the other collections then write nothing.
template <typename Set, typename Name>
std::ostream& PrintNames(std::ostream& out, const Set& values, Name name)
{
    bool first = true;
    for (const auto& v : values)
    {
        if (!first)
            out << ", ";
        out << name(v, true);
        first = false;
    }
    return out;
}

} // namespace

std::ostream& operator<<(std::ostream& out, const std::set<KVX3AudioChannelPair>& pairs)
{
    if (pairs.empty())
        return out << "(none)";
    return PrintNames(out, pairs, KVX3AudioChannelPairToString);
}

std::ostream& operator<<(std::ostream& out, const std::set<KVX3Audio4ChannelSelect>& quads)
{
    return PrintNames(out, quads, KVX3AudioChannelQuadToString);
}

std::ostream& operator<<(std::ostream& out, const std::set<KVX3Audio8ChannelSelect>& octets)
{
    return PrintNames(out, octets, KVX3AudioChannelOctetToString);
}

std::ostream& operator<<(std::ostream& out, const std::vector<double>& values)
{
    for (double v : values)
        out << v << std::endl;
    return out;
}

std::ostream& operator<<(std::ostream& out, const std::set<uint8_t>& bytes)
{
    bool first = true;
    for (uint8_t b : bytes)
    {
        if (!first)
            out << ", ";
        // The width lasts for one item, so it is set again for each byte. unsigned(b) makes the
        // stream print a number, not a character: 10 gives 0x0A.
        out << "0x" << std::hex << std::uppercase << std::setw(2) << std::setfill('0') << unsigned(b)
            << std::dec << std::setfill(' ') << std::nouppercase;
        first = false;
    }
    return out;
}
