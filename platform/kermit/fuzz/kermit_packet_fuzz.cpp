// Fuzzes the receive engine's packet decoding with a whole transfer: the input
// is the byte stream after the start characters, one packet per K_EOM-ended
// run; an empty run is a time-out. When the first input byte is odd, each run
// is sequence, type and data only: the target puts the length in front and the
// block check in use behind, so the fuzzer reaches the decoding behind the
// check instead of stopping at it.
#include "kermit/kermit.h"
#include "orvu_fuzz_seeds.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

long gWritten = 0;

int txd(k_data *, unsigned char *, int) { return 0; }
int openf(k_data *, unsigned char *, int)
{
    gWritten = 0; // counted per file, as the engine's response does
    return 0;
}
int writef(k_data *, unsigned char *, int n)
{
    if (n < 0)
        std::abort();
    gWritten += n;
    return 0;
}
int closef(k_data *, unsigned char, int) { return 0; }

char tochar(int x) { return static_cast<char>(x + 32); }

// The bytes between start and end character of a short packet, without its block check.
std::string body(int seq, char type, const std::string &data)
{
    std::string p;
    p += tochar(static_cast<int>(data.size()) + 3);
    p += tochar(seq);
    p += type;
    p += data;
    return p;
}

std::string withCheck1(std::string p)
{
    unsigned char c;
    kermitCheck1(reinterpret_cast<const unsigned char *>(p.data()), static_cast<int>(p.size()), &c);
    return p + static_cast<char>(c);
}

// A whole transfer as the engine tests send it: init, file, data, end of file, end.
std::string transfer(const std::string &init, const std::string &data)
{
    const char eom = K_EOM;
    return withCheck1(body(0, 'S', init)) + eom + withCheck1(body(1, 'F', "X")) + eom +
           withCheck1(body(2, 'D', data)) + eom + withCheck1(body(3, 'Z', "")) + eom +
           withCheck1(body(4, 'B', "")) + eom;
}

// Frames sequence, type and data as a short packet with its block check.
void frame(std::string &p, short bctu)
{
    p.insert(p.begin(), ' ');
    const short bct = (p[2] == 'S' || p[2] == 'I' || bctu < 1 || bctu > 3) ? 1 : bctu;
    p[0] = tochar(static_cast<int>(p.size()) - 1 + bct); // the check is bct characters long
    unsigned char c[3];
    const auto *d = reinterpret_cast<const unsigned char *>(p.data());
    const int n = static_cast<int>(p.size());
    if (bct == 3) {
        kermitCheck3(d, n, c);
        p.append(reinterpret_cast<char *>(c), 3);
    } else if (bct == 2) {
        kermitCheck2(d, n, c);
        p.append(reinterpret_cast<char *>(c), 2);
    } else {
        kermitCheck1(d, n, c);
        p += static_cast<char>(c[0]);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Seeds carry their checks already: first byte even.
    orvufuzz::writeSeedsAndExitIfAsked({
        {"prefixes", std::string(1, 0) + transfer("~* @-#&1~", "&A#@~(&#A#~")},
        {"plain", std::string(1, 0) + transfer("~* @-#Y1", "abc")},
        {"repeat", std::string(1, 0) + transfer("~* @-#Y1~", "~" + std::string(1, tochar(80)) + "z")},
        {"attributes", std::string(1, 0) + transfer("~* @-#Y3~", "data")},
        {"timeouts", std::string("\x00\r\r\r", 4) + transfer("~* @-#Y1", "x")},
        {"framed", "\x01" + body(0, 'S', "~* @-#Y2~").substr(1) + '\r' + body(1, 'F', "name").substr(1) + '\r' +
                       body(2, 'D', "#M#J").substr(1) + '\r' + body(3, 'Z', "").substr(1) + '\r' +
                       body(4, 'B', "").substr(1) + '\r'},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool addCheck = data[0] & 1;
    static unsigned char obuf[64]; // small, so decoding has to flush on the way
    k_data k;
    k_response r;
    std::memset(&k, 0, sizeof k);
    std::memset(&r, 0, sizeof r);
    k.bct = 3;
    k.binary = 1;
    k.obuf = obuf;
    k.obuflen = sizeof obuf;
    k.txd = txd;
    k.openf = openf;
    k.writef = writef;
    k.closef = closef;
    if (kermit(K_INIT, &k, 0, 0, nullptr, &r) != KX_OK)
        std::abort();
    gWritten = 0;

    size_t at = 1;
    while (at < size) {
        const void *end = std::memchr(data + at, K_EOM, size - at);
        const size_t stop = end ? static_cast<size_t>(static_cast<const uint8_t *>(end) - data) : size;
        std::string pkt(reinterpret_cast<const char *>(data + at), stop - at);
        at = stop + 1;
        if (addCheck && pkt.size() >= 2 && pkt.size() <= 89)
            frame(pkt, k.bctu);
        int rc;
        if (pkt.empty()) {
            rc = kermit(K_RUN, &k, -1, 0, nullptr, &r);
        } else {
            short slot;
            unsigned char *buf = getrslot(&k, &slot);
            if (!buf)
                std::abort();
            const size_t n = pkt.size() < K_PKTLEN ? pkt.size() : K_PKTLEN;
            std::memcpy(buf, pkt.data(), n);
            rc = kermit(K_RUN, &k, slot, static_cast<int>(n), nullptr, &r);
        }
        if (r.sofar != gWritten && rc != KX_ERROR)
            std::abort(); // the engine's count and the bytes handed to writef agree
        if (rc == KX_DONE || rc == KX_ERROR)
            break;
    }
    return 0;
}
