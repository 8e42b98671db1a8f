// Register decoders: the number forms (fixed 5.2, fixed 7.5, general, and the 12-wide form
// with blanks removed) over sweeps of register values, against Debian's Python formatting the
// register descriptions' formulas with its own printf-style operator.
#include "pythonpeer.h"
#include "registerdecoders_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace decodertest {

// Reads "kind value" lines and prints each one's expected text, newlines as "|".
const char* const kPeer = R"PY(
import math, sys

def strip(text):
    return text.replace(' ', '')

def reading(value, decimals):
    return strip('%12.*f' % (decimals, value))

def u12(x):
    return reading(((x >> 4) & 0xFFF) + (x & 0xF) * 0.0625, 4)

def u10(x):
    return reading(((x >> 6) & 0x3FF) + (x & 0x3F) * 0.015625, 5)

def pair(x):
    return u12(x) + ' (12-bit), ' + u10(x) + ' (10-bit)'

def signed(negative, magnitude):
    return -magnitude if negative else magnitude

def coordinate(c):
    return '%7.5f' % (c * 0.00002) if c <= 50000 else '%04X(invalid)' % c

for line in sys.stdin:
    kind, text = line.split()
    v = int(text)
    if kind == 'sysmon':
        c = ((v >> 6) & 0x3FF) * 503.975 * 0.0009765625 + (-273.15)
        f = c * 9 / 5 + 32
        volts = ((v >> 22) & 0x3FF) * 0.0009765625 * 3
        out = ['Die Temperature: %5.2f Celcius  (%5.2f Fahrenheit)' % (c, f),
               'Core Voltage: %5.2f Volts DC' % volts]
    elif kind == 'gain':
        if v == 65536:
            out = ['Gain: 0 dB (Unity)']
        else:
            above = v > 65535
            db = 20 * math.log10(v / 65536) if v else -math.inf
            d = v - 65536 if above else 65536 - v
            sign = '+' if above else '-'
            out = ['Gain: %g dB, %s0x%06X (%s%d) %s unity gain'
                   % (db, sign, d, sign, d, 'above' if above else 'below')]
    elif kind == 'watchdog':
        us = v * 8 / 1000
        out = ['Watchdog Timeout [8-ns ticks]: 0x%08X (%d)' % (v, v),
               'Watchdog Timeout [usec]: %g' % us, 'Watchdog Timeout [msec]: %g' % (us / 1000)]
    elif kind == 'primary':
        out = ['X: ' + coordinate(v & 0xFFFF), 'Y: ' + coordinate(v >> 16)]
    elif kind == 'luminance':
        out = ['Min: %7.5f' % ((v >> 16) * 0.00001), 'Max: %7.5f' % (v & 0xFFFF)]
    elif kind == 'inoffset':
        out = ['Component 0 input offset: ' + pair(v & 0xFFFF),
               'Component 1 input offset: ' + pair(v >> 16)]
    elif kind == 'keyclip':
        lo = v & 0xFFFF
        neg = (lo >> 15) & 1
        out = ['Key input offset: '
               + reading(signed(neg, ((lo >> 2) & 0x1FFF) + (lo & 3) * 0.25), 2) + ' (12-bit), '
               + reading(signed(neg, ((lo >> 4) & 0x7FF) + (lo & 0xF) * 0.0625), 4) + ' (10-bit)',
               'Key output offset: ' + pair(v >> 16)]
    elif kind == 'coefficient':
        c = (v >> 9) & 0x3FFFF
        magnitude = ((c >> 15) & 3) + (c & 0x7FFF) * 2.0 ** -15
        out = ['A0 coefficient: %s (0x%08X)' % (reading(signed((c >> 17) & 1, magnitude), 10), c)]
    elif kind == 'keygain':
        k = (v >> 4) & 0x1FFFFFF
        magnitude = ((k >> 12) & 0xFFF) + (k & 0xFFF) * 2.0 ** -12
        out = ['Key gain: %s (%08X)' % (reading(signed((k >> 24) & 1, magnitude), 6), k)]
    print('|'.join(out))
)PY";

// Each sweep feeds the same register values to two formatters and compares the texts line by line.
// The test builds value lists that walk the bit fields, writes every value as a "kind value" line
// for the Python peer, and in the same pass stores the decoder's own text. The peer answers one
// line per input line, so the position in the output is the only link between an expected text and
// ours. A kind must therefore match a branch of the peer's script, and reg must be the register
// whose formula that branch holds.
struct Sweep
{
    const char* kind;
    uint32_t reg;
    std::vector<uint32_t> values;
};

// The range includes last when a step lands on it, and step must not be zero. The counter is 64
// bits wide so that a sweep up to 0xFFFFFFFF ends: with step 0x00FEDCBA the 258th value is the
// last, and the next sum passes 32 bits, where a 32-bit counter would wrap and loop on.
std::vector<uint32_t> Steps(uint64_t first, uint64_t last, uint64_t step)
{
    std::vector<uint32_t> values;
    for (uint64_t v = first; v <= last; v += step)
        values.push_back(uint32_t(v));
    return values;
}

TEST(RegisterDecoderNumbers, FormsMatchPythonFormatting)
{
    std::vector<uint32_t> sysmon;
    // Temperature sits in bits 6 to 15 and voltage in bits 22 to 31. Running them in opposite
    // directions covers all 1024 values of both fields in one sweep; raw 0 pairs -273.15 degrees
    // with 1023 * 3 / 1024, printed as 3.00 volts.
    for (uint32_t raw = 0; raw < 1024; ++raw)
        sysmon.push_back((raw << 6) | ((1023 - raw) << 22));
    // A step of 61 goes from 65514 to 65575 and so misses unity gain at 65536. That value and its
    // neighbours are added by hand, along with tiny and very large gains. Value 0 is in the sweep
    // and expects minus infinity dB.
    std::vector<uint32_t> gains = Steps(0, 140000, 61);
    for (uint32_t v : {65535u, 65536u, 65537u, 0x7FFFFFFFu, 0xFFFFFFFFu, 1u, 2u})
        gains.push_back(v);
    std::vector<uint32_t> primaries;
    // The two halves add up to 50010. The first value puts 50010 in the upper half, above the
    // limit of 50000, and so expects "C35A(invalid)" for Y; the next one has 49973 there and
    // prints as a number.
    for (uint32_t x : Steps(0, 50010, 37))
        primaries.push_back(x | ((50010 - x) << 16));
    std::vector<uint32_t> halves = Steps(0, 0xFFFF, 89);
    std::vector<uint32_t> words;
    // The upper half is the complement of the lower, so both halves span their range and differ
    // within a word: 89 gives 0xFFA60059.
    for (uint32_t half : halves)
        words.push_back(half | ((0xFFFF - half) << 16));
    std::vector<uint32_t> fields = Steps(0, 0xFFFFFFFF, 0x00FEDCBA);

    // The half-word list serves three registers because each of them splits its word at bit 16.
    // The order here fixes the case numbers in failure messages: sysmon takes 0 to 1023 and gain
    // starts at 1024.
    const std::vector<Sweep> sweeps = {
        {"sysmon", 119, sysmon},       {"gain", 2305, gains},
        {"watchdog", 311, fields},     {"primary", 333, primaries},
        {"luminance", 334, words},     {"inoffset", 5121, words},
        {"keyclip", 5135, words},      {"coefficient", 5123, fields},
        {"keygain", 5136, fields},
    };

    const KVX3DeviceID model = ModelWhere(KVX3DeviceCanDoHDMIHDROut);
    ASSERT_NE(model, DEVICE_ID_NOTFOUND);
    // No model of the table has the relays the watchdog timeout needs.
    const kvx3decode::Answers relays = AnswersWith({{Cap::HasSDIRelays, 1}});
    std::ostringstream input;
    std::vector<std::string> ours;
    for (const Sweep& sweep : sweeps) {
        for (uint32_t value : sweep.values) {
            input << sweep.kind << " " << value << "\n";
            // Register 311 is rendered straight from its decoder with the relay answer forced to
            // 1, since the path through a model could not give the timeout text.
            std::string text = sweep.reg == 311
                                   ? Render(kKVX3DecoderTable_DecodeWatchdogTimeout, 311, value, relays)
                                   : Show(sweep.reg, value, model);
            // The peer joins its lines with "|", and one case must stay one line for the positions
            // to match.
            for (char& c : text)
                if (c == '\n')
                    c = '|';
            ours.push_back(text);
        }
    }
    bool ok = false;
    const std::string expected = pythonpeer::run(kPeer, input.str(), ok);
    // On failure the message carries whatever the peer run returned.
    ASSERT_TRUE(ok) << expected;
    std::istringstream lines(expected);
    std::string line;
    size_t i = 0;
    for (; std::getline(lines, line); ++i) {
        // Checked before the index is used, in case the peer prints more lines than there are
        // cases.
        ASSERT_LT(i, ours.size());
        ASSERT_EQ(ours[i], line) << "case " << i;
    }
    // Catches a peer that stopped early, which the loop alone would accept.
    EXPECT_EQ(i, ours.size());
    // Guards against sweeps that shrink unnoticed; the lists above give 7664 cases.
    EXPECT_GT(i, 5000u);
}

} // namespace decodertest
