// Fuzzes the USB packet reader and the request decoding behind it. The port is
// a pseudo-terminal opened the daemon's way (settings under a temporary
// platform root, the OTG register a mapped file), but its bytes come from the
// fuzz input. Every packet read is answered as the daemon's loop does (the
// protocol server over a small parameter store, or a "NACK"), and what goes out
// on the port must be well-formed packets.
//
// First input byte even: the rest is the raw byte stream. Odd: the rest is
// records of type (4 bytes), payload length (2 bytes, big-endian) and payload,
// which the target frames with the length field and CRC, so that the fuzzer
// reaches the decoding behind the CRC.
#include "QuelloProtocolServer.h"
#include "USBConfigManager.h"
#include "orvu_fuzz_seeds.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class Store : public QuelloProtocolServer {
public:
    std::map<unsigned, int> ints{{257, 1}, {518, 0}, {522, 0}};
    std::map<unsigned, std::string> texts{{264, "unit"}};

    bool paramExists(unsigned id) override { return ints.count(id) || texts.count(id); }
    bool paramExists(const std::string &name) override { return paramGetParamID(name) != 0; }
    std::string paramGetName(unsigned id) override { return id == 257 ? "eParamID_IPConfig" : ""; }
    unsigned paramGetParamID(const std::string &name) override
    {
        return name == "eParamID_IPConfig" ? 257 : name == "eParamID_SystemName" ? 264 : 0;
    }
    bool paramIsIntegerType(unsigned id) override { return ints.count(id) != 0; }
    int paramGet(unsigned id) override { return ints.count(id) ? ints[id] : 0; }
    bool paramSetIfWritable(unsigned id, unsigned v) override
    {
        if (!ints.count(id))
            return false;
        ints[id] = int(v);
        return true;
    }
    bool paramIsStringType(unsigned id) override { return texts.count(id) != 0; }
    bool paramGet(unsigned id, std::string &t) override
    {
        if (!texts.count(id))
            return false;
        t = texts[id];
        return true;
    }
    bool paramSetIfWritable(unsigned id, const std::string &t) override
    {
        // A long text is refused, as portad refuses an overlong name.
        if (!texts.count(id) || t.size() > 255)
            return false;
        texts[id] = t;
        return true;
    }
    bool paramIsWritable(unsigned id) override { return paramExists(id); }
};

// The port reads from a buffer; once it runs dry the link is gone.
class MemoryPort : public USBConfigManager {
public:
    explicit MemoryPort(Store *store) : USBConfigManager(store, false) {}

    void feed(const uint8_t *data, size_t size)
    {
        _data = data;
        _left = size;
    }

    ssize_t readBytes(uint8_t *buffer, ssize_t wanted, long long) override
    {
        if (wanted <= 0)
            return 0;
        const size_t n = std::min(_left, static_cast<size_t>(wanted));
        std::memcpy(buffer, _data, n);
        _data += n;
        _left -= n;
        if (n < static_cast<size_t>(wanted))
            teardownConnection(true);
        return static_cast<ssize_t>(n);
    }

private:
    const uint8_t *_data = nullptr;
    size_t _left = 0;
};

std::string gRoot;
int gMaster = -1; // the host side of the pseudo-terminal: what the daemon sends arrives here

void fail(const char *what)
{
    std::perror(what);
    std::abort();
}

// A platform root with the OTG register file (peripheral bit set) and the port as a link to a
// pseudo-terminal's device side.
void makePlatform()
{
    char root[] = "/tmp/usb_packet_fuzz.XXXXXX";
    if (!mkdtemp(root))
        fail("mkdtemp");
    gRoot = root;
    std::vector<uint8_t> page(4096, 0);
    page[0x10] = 1;
    const std::string mem = gRoot + "/mem";
    FILE *f = std::fopen(mem.c_str(), "wb");
    if (!f || std::fwrite(page.data(), 1, page.size(), f) != page.size())
        fail("mem");
    std::fclose(f);
    gMaster = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (gMaster < 0 || grantpt(gMaster) != 0 || unlockpt(gMaster) != 0)
        fail("posix_openpt");
    if (symlink(ptsname(gMaster), (gRoot + "/tty").c_str()) != 0)
        fail("symlink");
    setenv("ORVU_PLATFORM_ROOT", gRoot.c_str(), 1);
    setenv("TETHERD_MEM", "/mem", 1);
    setenv("TETHERD_OTG_REGISTER", "0x10", 1);
    setenv("TETHERD_PORT", "/tty", 1);
    setenv("TETHERD_UPLOAD_PATH", (gRoot + "/upload.pkg").c_str(), 1);
}

void removePlatform()
{
    unlink((gRoot + "/tty").c_str());
    unlink((gRoot + "/mem").c_str());
    rmdir(gRoot.c_str());
}

void be32(std::string &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

// Frames records of type, 16-bit payload length and payload as the host sends them.
std::string frameRecords(const uint8_t *data, size_t size)
{
    std::string out;
    size_t at = 0;
    while (at + 6 <= size) {
        const uint32_t type = QuelloProtocol::readBE32(data + at);
        size_t length = (size_t(data[at + 4]) << 8) | data[at + 5];
        at += 6;
        length = std::min(length, size - at);
        const uint8_t *payload = data + at;
        at += length;
        be32(out, type);
        uint32_t lengthField = 0;
        if (QuelloProtocol::minPayloadLen(type) != 0) {
            std::string field;
            be32(field, static_cast<uint32_t>(length));
            std::memcpy(&lengthField, field.data(), 4);
            out += field;
            out.append(reinterpret_cast<const char *>(payload), length);
        }
        be32(out, QuelloProtocol::packetCrc(type, lengthField, payload, lengthField ? length : 0));
    }
    return out;
}

std::string record(const char (&type)[5], const std::string &payload)
{
    std::string out;
    be32(out, pktType(type));
    out += static_cast<char>(payload.size() >> 8);
    out += static_cast<char>(payload.size() & 0xFF);
    return out + payload;
}

std::string beText(uint32_t v)
{
    std::string out;
    be32(out, v);
    return out;
}

// Reads what the daemon sent and checks that it is whole packets, each with a
// payload length its type allows and the right CRC.
void checkSent()
{
    std::string sent;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(gMaster, buf, sizeof buf);
        if (n <= 0)
            break;
        sent.append(buf, static_cast<size_t>(n));
    }
    const auto *p = reinterpret_cast<const uint8_t *>(sent.data());
    size_t at = 0;
    while (at < sent.size()) {
        if (sent.size() - at < 8)
            std::abort();
        const uint32_t type = QuelloProtocol::readBE32(p + at);
        if (!QuelloProtocol::isValidPktType(type))
            std::abort();
        at += 4;
        uint32_t lengthField = 0, length = 0;
        if (QuelloProtocol::minPayloadLen(type) != 0) {
            std::memcpy(&lengthField, p + at, 4);
            length = QuelloProtocol::readBE32(p + at);
            at += 4;
            if (length < QuelloProtocol::minPayloadLen(type) || length > QuelloProtocol::maxPayloadLen(type) ||
                sent.size() - at < size_t(length) + 4)
                std::abort();
        }
        const uint32_t crc = QuelloProtocol::packetCrc(type, lengthField, p + at, length);
        at += length;
        if (QuelloProtocol::readBE32(p + at) != crc)
            std::abort();
        at += 4;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string name("IPConfig\0", 9);
    const std::string system("eParamID_SystemName\0", 20);
    orvufuzz::writeSeedsAndExitIfAsked({
        {"hello", "\x01" + record("YUHU", "") + record("HWDY", beText(2)) + record("HURU", "")},
        {"integers", "\x01" + record("PG32", beText(257)) + record("PS32", beText(257) + beText(3)) +
                         record("PG32", beText(9999))},
        {"texts", "\x01" + record("PGST", beText(264)) + record("PSST", beText(264) + std::string("new\0", 4)) +
                      record("PGID", beText(264)) + record("PSID", beText(257) + beText(4))},
        {"names", "\x01" + record("PGNM", name) + record("PSNM", system + std::string("name\0", 5)) +
                      record("PGNM", std::string("eParamID_IPConfig\0", 18))},
        {"transfer", "\x01" + record("EDTM", beText(1)) + record("EDTM", beText(0))},
        {"raw", std::string(1, '\0') + "noise" + frameRecords(reinterpret_cast<const uint8_t *>(
                                                              record("PG32", beText(257)).data()), 10)},
    });
    makePlatform();
    std::atexit(removePlatform);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Store *store = new Store;
    static MemoryPort *port = [] {
        auto *p = new MemoryPort(store);
        p->feed(nullptr, 0);
        if (p->init(false) != 0)
            fail("USB port stand-in");
        return p;
    }();
    if (size < 1)
        return 0;
    std::string framed;
    if (data[0] & 1)
        framed = frameRecords(data + 1, size - 1);
    else
        framed.assign(reinterpret_cast<const char *>(data + 1), size - 1);
    if (!port->isPortOpen() && !port->establishConnection())
        fail("reopen port");
    port->feed(reinterpret_cast<const uint8_t *>(framed.data()), framed.size());
    for (int guard = 0; guard < 100000; ++guard) {
        QuelloProtocol::pkt request;
        const USBConfigManager::eNak_t rc = port->readPkt(request);
        if (rc == USBConfigManager::eNakLinkGone || !port->isPortOpen())
            break;
        if (rc == USBConfigManager::eNakNone) {
            if (request.payload.size() != request.length)
                std::abort();
            port->handlePkt(request);
        } else {
            port->NAK(rc);
        }
        checkSent();
    }
    return 0;
}
