// Receive side of the Kermit file transfer protocol: send-init negotiation (long packets,
// block checks 1 to 3, 8th-bit and repeat prefixing, attributes), file header, attributes,
// data, end of file and break, with NAKs on time-outs and bad packets and a retry limit.
#include "kermit/kermit.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Takes in one received packet or time-out per call and turns it into a reply to the sender and
// bytes for the caller's file. kermit() resets the state on K_INIT and passes K_RUN to run(),
// which has parsePacket check the packet, compares its sequence number with rseq and hands the
// expected one to handlePacket. That moves the state from send-init through file and data to done
// or failed, calling the caller's callbacks on the way. Replies are built in sendPacket, which
// keeps a copy in lastpkt for a repeat. The state lives in k_data, so K_INIT has to come before
// K_RUN.
const char kVersion[] = "orvu receive-only kermit 1.0";

// S_WAIT_FILE comes back after each end of file, so several files can follow one another and a
// break is accepted only between them. S_DONE and S_FAILED last until the next K_INIT.
enum State { S_WAIT_INIT = 0, S_WAIT_FILE, S_DATA, S_DONE, S_FAILED };

inline unsigned char tochar(int x) { return static_cast<unsigned char>(x + 32); }
// Gives a negative number for bytes below the space, which is why parsePacket tests its results
// before using them.
inline int unchar(unsigned char c) { return static_cast<int>(c) - 32; }
// Flips bit 64, so the same call works both ways: 'M' (77) becomes 13 and 13 becomes 'M'.
inline unsigned char ctl(unsigned char c) { return c ^ 64; }
// Accepts 33 to 62 and 96 to 126. The letters 'Y' and 'N' and the space lie outside, so those
// answers in a send-init never turn prefixing on.
inline bool validPrefix(unsigned char c) { return (c > 32 && c < 63) || (c > 95 && c < 127); }

void dbg(k_data *k, int type, const char *label, const char *text, long n)
{
    if (k->dbf)
        k->dbf(type, (unsigned char *)label, (unsigned char *)text, n);
}

// A check of type n is n characters long; any other value counts as type 1, matching the default
// branch of computeCheck.
int checkLen(int bct) { return bct >= 1 && bct <= 3 ? bct : 1; }

void computeCheck(int bct, const unsigned char *p, int n, unsigned char *out)
{
    switch (bct) {
    case 2: kermitCheck2(p, n, out); break;
    case 3: kermitCheck3(p, n, out); break;
    default: kermitCheck1(p, n, out); break;
    }
}

// Builds and sends one packet; the S/I acknowledgement always goes with block check 1.
int sendPacket(k_data *k, char type, int seq, const unsigned char *data, int len, int bct)
{
    unsigned char pkt[sizeof k->lastpkt];
    int cl = checkLen(bct);
    // Refused before lastpkt is touched, so the previous reply can still be repeated. The 8 covers
    // the start, length, sequence, type and end characters with some to spare.
    if (len < 0 || len + cl + 8 + k->npad > static_cast<int>(sizeof pkt))
        return -1;  // our own packets are short (acknowledgements and errors)
    int n = 0;
    for (int i = 0; i < k->npad && i < 16; ++i)
        pkt[n++] = k->padc;
    pkt[n++] = k->s_soh;
    // The check runs from the length character on; padding and start character stay out of it.
    int start = n;
    // The length counts what follows it: sequence, type, data and check. An empty acknowledgement
    // with check 1 gives 0 + 2 + 1 = 3, sent as '#'.
    pkt[n++] = tochar(len + 2 + cl);
    pkt[n++] = tochar(seq & 63);
    pkt[n++] = static_cast<unsigned char>(type);
    if (len > 0)
        memcpy(pkt + n, data, static_cast<size_t>(len));
    n += len;
    computeCheck(bct, pkt + start, n - start, pkt + n);
    n += cl;
    pkt[n++] = k->s_eom;
    // Stored whole, with padding and end character, and before txd runs, so resendLast can repeat
    // the same bytes even when this send fails.
    memcpy(k->lastpkt, pkt, static_cast<size_t>(n));
    k->lastlen = n;
    dbg(k, DB_MSG, "SPKT type", nullptr, type);
    return k->txd ? k->txd(k, pkt, n) : -1;
}

int resendLast(k_data *k)
{
    // Having nothing to repeat is no error: a packet numbered 63 that arrives while packet 0 is
    // still expected ends up here.
    if (k->lastlen <= 0 || !k->txd)
        return 0;
    return k->txd(k, k->lastpkt, k->lastlen);
}

int sendAck(k_data *k, int seq, const char *data = "")
{
    return sendPacket(k, 'Y', seq, (const unsigned char *)data, static_cast<int>(strlen(data)),
                      k->bctu);
}

int sendNak(k_data *k, int seq)
{
    // The number is that of the packet wanted next, not of the one that was bad.
    return sendPacket(k, 'N', seq, nullptr, 0, k->bctu);
}

// Sends an error packet and gives up.
int fail(k_data *k, const char *why)
{
    dbg(k, DB_MSG, "FAIL", why, 0);
    // The result is ignored because the transfer ends here whether or not the sender hears of it.
    sendPacket(k, 'E', k->rseq, (const unsigned char *)why, static_cast<int>(strlen(why)),
               k->bctu);
    if (k->fileopen && k->closef)
        k->closef(k, 'D', K_FABORT);
    // Cleared so that the file is not closed a second time.
    k->fileopen = 0;
    k->state = S_FAILED;
    return KX_ERROR;
}

// data points into the receive slot, not to a copy, so it must be used before run() frees that
// slot.
struct Packet {
    int seq = 0;
    char type = 0;
    const unsigned char *data = nullptr;
    int len = 0;
};

// Splits and verifies one received packet (the bytes between start and end character).
bool parsePacket(k_data *k, const unsigned char *p, int n, Packet &out)
{
    if (n < 3)
        return false;
    int lenField = unchar(p[0]);
    out.seq = unchar(p[1]);
    out.type = static_cast<char>(p[2]);
    if (out.seq < 0 || out.seq > 63)
        return false;
    // Send-init and its sibling always travel with block check 1.
    int bct = (out.type == 'S' || out.type == 'I') ? 1 : k->bctu;
    int cl = checkLen(bct);
    int header, total;
    if (lenField == 0) {  // long packet: two length characters and a header check
        if (n < 6)
            return false;
        unsigned char hc;
        // The header check covers the first five characters and has to match before the two length
        // characters are used.
        kermitCheck1(p, 5, &hc);
        if (hc != p[5])
            return false;
        // The length is two base-95 digits, high one first, and counts data plus block check: '!'
        // and ' ' give 1 * 95 + 0 = 95.
        int lenx = unchar(p[3]) * 95 + unchar(p[4]);
        if (unchar(p[3]) < 0 || unchar(p[3]) > 94 || unchar(p[4]) < 0 || unchar(p[4]) > 94)
            return false;
        header = 6;
        total = header + lenx;
    } else if (lenField >= 3 && lenField <= 94) {
        header = 3;
        // A short length leaves out only its own character, hence the 1. Length 3 gives total 4:
        // with check 1, dataEnd is 3 and the data is empty.
        total = 1 + lenField;
    } else {
        return false;
    }
    // Rejects a packet that claims more bytes than arrived, or has no room for its check: length 3
    // under check 3 leaves one character where three are needed. Bytes after total are ignored.
    if (total > n || total - header < cl)
        return false;
    int dataEnd = total - cl;
    unsigned char chk[3];
    computeCheck(bct, p, dataEnd, chk);
    if (memcmp(chk, p + dataEnd, static_cast<size_t>(cl)) != 0)
        return false;
    out.data = p + header;
    out.len = dataEnd - header;
    return true;
}

// Takes the sender's parameters and answers them with ours.
int negotiate(k_data *k, const Packet &pk)
{
    const unsigned char *d = pk.data;
    int n = pk.len;
    // A sender may leave off trailing fields; each one missing takes its default.
    auto field = [&](int i, unsigned char dflt) { return i < n ? d[i] : dflt; };
    k->npad = unchar(field(2, tochar(0)));
    // Kept to 16 at most, the number of padding bytes sendPacket writes.
    if (k->npad < 0 || k->npad > 16)
        k->npad = 0;
    k->padc = ctl(field(3, '@'));
    int eol = unchar(field(4, tochar(K_EOM)));
    k->s_eom = (eol > 0 && eol < 32) ? static_cast<unsigned char>(eol) : K_EOM;
    unsigned char q = field(5, '#');
    k->ctlq = validPrefix(q) ? q : '#';

    unsigned char qb = field(6, 'N');
    // The sender has to name a usable character, such as '&', that differs from the control
    // prefix; otherwise decodeData could not tell the two apart.
    k->ebqflg = validPrefix(qb) && qb != k->ctlq;
    k->ebq = k->ebqflg ? qb : 0;

    unsigned char chkt = field(7, '1');
    int best = (k->bct >= 1 && k->bct <= 3) ? k->bct : 1;
    // A request above our best falls back to 1, not to our best: with bct 2, a wish for '3' yields
    // 1.
    int agreed = (chkt >= '1' && chkt <= '3' && chkt - '0' <= best) ? chkt - '0' : 1;

    unsigned char rp = field(8, ' ');
    k->rptflg = validPrefix(rp) && rp != k->ctlq && !(k->ebqflg && rp == k->ebq);
    k->rptq = k->rptflg ? rp : 0;

    int i = 9;
    int caps = 0;
    if (i < n) {
        caps = unchar(d[i]);
        // The low bit of a capability byte says that another one follows.
        while (i < n && (unchar(d[i]) & 1))
            ++i;  // further capability bytes, none of which we use
        ++i;
    }
    // Only the first capability byte counts. '*' is 42 - 32 = 10 = 8 + 2, so it turns on both
    // attributes and long packets.
    k->longpkts = (caps & 2) != 0;
    k->attributes = (caps & 8) != 0;

    // The 16 leaves room for the header in the buffer. 4096 - 16 = 4080 is announced below as 42 *
    // 95 + 90.
    int maxlx = k->r_maxlen - 16;
    unsigned char ack[16];
    int a = 0;
    ack[a++] = tochar(94);  // MAXL
    ack[a++] = tochar(11);  // TIME: how long the sender may wait for us
    ack[a++] = tochar(0);   // NPAD
    ack[a++] = ctl(0);      // PADC
    ack[a++] = tochar(K_EOM);
    ack[a++] = '#';
    ack[a++] = 'Y';         // 8th-bit prefixing when the sender asks for it
    ack[a++] = static_cast<unsigned char>('0' + agreed);
    // Echoing the sender's repeat prefix accepts it; a space declines.
    ack[a++] = k->rptflg ? k->rptq : ' ';
    ack[a++] = tochar((k->longpkts ? 2 : 0) | (k->attributes ? 8 : 0));
    ack[a++] = tochar(1);   // window size: stop and wait
    ack[a++] = tochar(maxlx / 95);
    ack[a++] = tochar(maxlx % 95);
    int rc = sendPacket(k, 'Y', pk.seq, ack, a, 1);
    // The new check applies from the next packet on. A repeated send-init still parses, because
    // parsePacket uses check 1 for it whatever bctu says.
    k->bctu = static_cast<short>(agreed);
    return rc;
}

// Decodes a data field into obuf, flushing through writef as it fills.
int decodeData(k_data *k, const unsigned char *d, int n)
{
    // Starts at zero for each packet, so nothing stays in obuf between calls.
    int out = 0;
    auto flush = [&]() -> int {
        if (out == 0)
            return 0;
        if (!k->writef || k->writef(k, k->obuf, out) < 0)
            return -1;
        // Counted only after writef succeeds, so sofar matches the bytes it accepted.
        k->sofar += out;
        out = 0;
        return 0;
    };
    for (int i = 0; i < n;) {
        int rpt = 1;
        unsigned char a = d[i++];
        // Prefixes are taken in the order repeat, 8th bit, control. In "~(&#A" the '(' gives 8,
        // '&' sets bit 128 and "#A" gives 1, so 0x81 is stored eight times. A prefix with nothing
        // behind it returns -2, a write failure -1.
        if (k->rptflg && a == k->rptq) {
            if (i >= n)
                return -2;
            rpt = unchar(d[i++]);
            if (rpt < 0)
                return -2;
            if (i >= n)
                return -2;
            a = d[i++];
        }
        unsigned char b8 = 0;
        if (k->ebqflg && a == k->ebq) {
            if (i >= n)
                return -2;
            b8 = 128;
            a = d[i++];
        }
        if (a == k->ctlq) {
            if (i >= n)
                return -2;
            a = d[i++];
            unsigned char a7 = a & 127;
            // Only '?' to '_' stand for control characters: "#M" is 13 and "#?" is 127. Anything
            // else after the prefix is literal, which is how "##" carries a '#'. The test ignores
            // the top bit, and ctl keeps it.
            if ((a7 >= 64 && a7 <= 95) || a7 == 63)
                a = ctl(a);
        }
        a |= b8;
        for (int r = 0; r < rpt; ++r) {
            // Emptied before the store, so out stays inside obuf even when one repeat count is
            // larger than the buffer.
            if (out >= k->obuflen && flush() < 0)
                return -1;
            k->obuf[out++] = a;
        }
    }
    // Whatever is left goes to writef now, so handlePacket acknowledges data only after it was
    // written.
    return flush();
}

// Attribute packet: only the announced size is kept.
void readAttributes(k_data *k, const unsigned char *d, int n)
{
    for (int i = 0; i + 1 < n;) {
        unsigned char tag = d[i];
        int len = unchar(d[i + 1]);
        i += 2;
        // A length that runs past the packet ends the scan; sizes read before it are kept.
        if (len < 0 || i + len > n)
            break;
        if (tag == '1' || tag == '!') {
            long v = 0;
            // Allows up to 18 digits, which a 64-bit long can hold.
            bool ok = len > 0 && len < 19;
            for (int j = 0; ok && j < len; ++j) {
                if (d[i + j] < '0' || d[i + j] > '9')
                    ok = false;
                else
                    v = v * 10 + (d[i + j] - '0');
            }
            // A size in K beyond what a long holds in bytes stays unknown.
            if (tag == '!' && v > LONG_MAX / 1024)
                ok = false;
            // A size in bytes always wins; a size in K only fills in while none is known.
            if (ok && (tag == '1' || k->size < 0))
                k->size = (tag == '1') ? v : v * 1024;
        }
        i += len;
    }
}

// Expects a packet that parsePacket accepted. A type that does not fit the state ends the transfer
// through fail(), except 'E', which is taken in any state and gets no reply.
int handlePacket(k_data *k, const Packet &pk)
{
    switch (pk.type) {
    case 'E':
        dbg(k, DB_MSG, "remote error", nullptr, 0);
        if (k->fileopen && k->closef)
            k->closef(k, 'D', K_FABORT);
        k->fileopen = 0;
        k->state = S_FAILED;
        return KX_ERROR;
    case 'S':
    case 'I':
        if (k->state != S_WAIT_INIT)
            return fail(k, "Unexpected send-init");
        if (negotiate(k, pk) < 0)
            return KX_ERROR;
        if (pk.type == 'S')
            k->state = S_WAIT_FILE;
        return KX_OK;
    case 'F': {
        if (k->state != S_WAIT_FILE)
            return fail(k, "Unexpected file header");
        // Longer names are cut to 255 bytes to leave room for the closing zero.
        int n = pk.len < K_FILENAME - 1 ? pk.len : K_FILENAME - 1;
        memcpy(k->filename, pk.data, static_cast<size_t>(n));
        k->filename[n] = 0;
        k->size = -1;
        k->sofar = 0;
        if (!k->openf || k->openf(k, k->filename, K_FWRITE) < 0)
            return fail(k, "Cannot create file");
        // Set only after openf succeeded, so a failed open does not lead fail() to call closef.
        k->fileopen = 1;
        k->state = S_DATA;
        return sendAck(k, pk.seq) < 0 ? KX_ERROR : KX_OK;
    }
    case 'A':
        if (k->state != S_DATA)
            return fail(k, "Unexpected attributes");
        readAttributes(k, pk.data, pk.len);
        // The 'Y' in the data tells the sender that the file is accepted.
        return sendAck(k, pk.seq, "Y") < 0 ? KX_ERROR : KX_OK;
    case 'D': {
        if (k->state != S_DATA)
            return fail(k, "Unexpected data");
        int rc = decodeData(k, pk.data, pk.len);
        if (rc == -2)
            return fail(k, "Bad data prefixing");
        if (rc < 0)
            return fail(k, "Cannot write file");
        return sendAck(k, pk.seq) < 0 ? KX_ERROR : KX_OK;
    }
    case 'Z': {
        if (k->state != S_DATA)
            return fail(k, "Unexpected end of file");
        bool discard = pk.len > 0 && pk.data[0] == 'D';
        // Cleared before closef runs; if that fails, fail() must not close the file again.
        k->fileopen = 0;
        // A discard arrives as code 'D' with mode K_FWRITE, not K_FABORT, so the callback has to
        // look at the code as well.
        if (k->closef && k->closef(k, discard ? 'D' : 0, K_FWRITE) < 0)
            return fail(k, "Cannot close file");
        k->state = S_WAIT_FILE;
        return sendAck(k, pk.seq) < 0 ? KX_ERROR : KX_OK;
    }
    case 'B':
        if (k->state != S_WAIT_FILE)
            return fail(k, "Unexpected break");
        if (sendAck(k, pk.seq) < 0)
            return KX_ERROR;
        k->state = S_DONE;
        return KX_DONE;
    default:
        return fail(k, "Unsupported packet type");
    }
}

void fillResponse(k_data *k, k_response *r, int status)
{
    if (!r)
        return;
    r->status = status;
    memcpy(r->filename, k->filename, sizeof r->filename);
    r->filesize = k->size;
    r->sofar = k->sofar;
}

int retryOrFail(k_data *k)
{
    // Five bad packets or time-outs in a row get a NAK; the sixth ends the transfer.
    if (++k->retries > K_RETRY)
        return fail(k, "Too many retries");
    // Before the send-init the receiver keeps asking for packet 0.
    return sendNak(k, k->rseq) < 0 ? KX_ERROR : KX_OK;
}

int run(k_data *k, short slot, int len, k_response *r)
{
    unsigned char *buf = nullptr;
    if (len > 0) {
        // A packet has to be in a slot taken with getrslot. For a time-out the slot is not looked
        // at.
        if (slot < 0 || slot >= K_WSLOTS || !k->rslots[slot].used)
            return KX_ERROR;
        buf = k->rslots[slot].buf;
    }
    int rc;
    if (k->state == S_DONE) {
        rc = KX_DONE;
    } else if (k->state == S_FAILED) {
        rc = KX_ERROR;
    } else if (len <= 0) {
        dbg(k, DB_MSG, "timeout", nullptr, k->retries);
        rc = retryOrFail(k);
    } else {
        Packet pk;
        int n = len < K_PKTLEN ? len : K_PKTLEN;
        if (!parsePacket(k, buf, n, pk)) {
            dbg(k, DB_MSG, "bad packet", nullptr, len);
            rc = retryOrFail(k);
        } else if (pk.seq == k->rseq) {
            // Only the expected packet clears the count, so damaged or repeated ones still add up
            // to the limit.
            k->retries = 0;
            rc = handlePacket(k, pk);
            if (rc == KX_OK || rc == KX_DONE)
                k->rseq = (k->rseq + 1) & 63;
        } else if (pk.seq == ((k->rseq + 63) & 63) && pk.type != 'E') {
            // Our acknowledgement got lost: send it again.
            rc = (resendLast(k) < 0) ? KX_ERROR : KX_OK;
            // Repeats count too, so a sender that never hears the acknowledgement cannot keep the
            // transfer going forever.
            if (++k->retries > K_RETRY)
                rc = fail(k, "Too many retries");
        } else if (pk.type == 'E') {
            rc = handlePacket(k, pk);
        } else {
            rc = retryOrFail(k);
        }
    }
    // Freed only now, because pk.data points into this slot while the packet is handled.
    if (len > 0)
        freerslot(k, slot);
    fillResponse(k, r, rc);
    return rc;
}

} // namespace

extern "C" {

void kermitCheck1(const unsigned char *p, int n, unsigned char out[1])
{
    unsigned int s = 0;
    for (int i = 0; i < n; ++i)
        s += p[i];
    // Folds bits 6 and 7 of the sum into the low six. "##Z" sums to 35 + 35 + 90 = 160; 160 + 2 =
    // 162, and 162 & 63 = 34, sent as 'B'.
    out[0] = tochar(static_cast<int>((s + ((s & 192) >> 6)) & 63));
}

void kermitCheck2(const unsigned char *p, int n, unsigned char out[2])
{
    unsigned int s = 0;
    for (int i = 0; i < n; ++i)
        s += p[i];
    // Keeps 12 bits and sends the upper six first: a sum of 160 gives 2 and 32, sent as '"' and
    // '@'.
    s &= 07777;
    out[0] = tochar(static_cast<int>((s >> 6) & 077));
    out[1] = tochar(static_cast<int>(s & 077));
}

void kermitCheck3(const unsigned char *p, int n, unsigned char out[3])
{
    unsigned int crc = 0;
    for (int i = 0; i < n; ++i) {
        unsigned int c = p[i];
        // A 16-bit CRC starting at zero, taken four bits at a time with the low half of each byte
        // first; the multiplication replaces a lookup table.
        unsigned int q = (crc ^ c) & 017;
        crc = (crc >> 4) ^ (q * 010201);
        q = (crc ^ (c >> 4)) & 017;
        crc = (crc >> 4) ^ (q * 010201);
    }
    // The 16 bits go out as 4, 6 and 6, highest first.
    out[0] = tochar(static_cast<int>((crc >> 12) & 017));
    out[1] = tochar(static_cast<int>((crc >> 6) & 077));
    out[2] = tochar(static_cast<int>(crc & 077));
}

// Hands out the lowest free slot and marks it used at once. It stays taken until run() has handled
// it or freerslot is called; with all taken the result is null and slot -1.
unsigned char *getrslot(struct k_data *k, short *slot)
{
    for (short i = 0; i < K_WSLOTS; ++i) {
        if (!k->rslots[i].used) {
            k->rslots[i].used = 1;
            if (slot)
                *slot = i;
            return k->rslots[i].buf;
        }
    }
    if (slot)
        *slot = -1;
    return nullptr;
}

void freerslot(struct k_data *k, short slot)
{
    // Ignores numbers out of range, including the -1 getrslot gives when no slot is free.
    if (slot >= 0 && slot < K_WSLOTS)
        k->rslots[slot].used = 0;
}

int kermit(short action, struct k_data *k, short slot, int len, char *, struct k_response *r)
{
    if (!k)
        return KX_ERROR;
    // Resets only protocol state; the caller's settings, buffers and callbacks stay as they are.
    if (action == K_INIT) {
        k->version = kVersion;
        k->r_soh = K_SOH;
        k->s_soh = K_SOH;
        k->r_eom = K_EOM;
        k->s_eom = K_EOM;
        k->r_maxlen = K_PKTLEN;
        k->npad = 0;
        k->padc = 0;
        k->ctlq = '#';
        k->ebq = 0;
        k->ebqflg = 0;
        k->rptq = 0;
        k->rptflg = 0;
        k->bctu = 1;
        k->longpkts = 0;
        k->attributes = 0;
        k->state = S_WAIT_INIT;
        k->rseq = 0;
        k->retries = 0;
        k->lastlen = 0;
        k->fileopen = 0;
        k->filename[0] = 0;
        k->size = -1;
        k->sofar = 0;
        // Frees every slot, so buffers handed out before a K_INIT must not be used after it.
        for (auto &s : k->rslots)
            s.used = 0;
        // decodeData stores into obuf without a test of its own and needs room for at least one
        // byte.
        if (!k->obuf || k->obuflen <= 0)
            return KX_ERROR;
        fillResponse(k, r, KX_OK);
        return KX_OK;
    }
    if (action == K_RUN)
        return run(k, slot, len, r);
    return KX_ERROR;
}

} // extern "C"
