/*
 * Runs the device end of the USB serial link: waits for peripheral mode, opens the port, reads
 * framed packets and writes back the server's replies. init() must come first, since it maps the
 * register that isUSBInPeripheralMode reads; run() then works in loop() until the daemon is
 * killed. A closed port, _port at -1, is the shared sign of a lost link: the read and write
 * helpers set it, and loop() reopens the port on a later pass. An accepted EDTM request sets
 * _kermitMode, which turns loop() from packets to kermitXfer.
 */
#include "USBConfigManager.h"

#include "Daemonizer.h"
#include "QuelloProtocolServer.h"
#include "TetherSettings.h"
#include "orvulog/orvulog.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reasons sent in a "NACK", indexed by read result code.
constexpr const char *kNakReason[] = {
    nullptr, "TIMEDOUT", "PYLLLONG", "PYLLSHRT", "INVLDCRC", "UNSUPCMD",
};

// Given to each timed readBytes call, so the length, the payload and the CRC get 250 ms each, and
// a long payload gets no more than a short one.
constexpr long long kPacketTimeoutMs = 250;
constexpr unsigned kRolePollUs = 1000 * 1000;

// Request types the protocol server answers.
constexpr uint32_t kServed[] = {
    pktType("PG32"), pktType("PS32"), pktType("PGID"), pktType("PSID"),
    pktType("PGNM"), pktType("PSNM"), pktType("PGST"), pktType("PSST"),
    pktType("YUHU"), pktType("HURU"), pktType("HWDY"),
};

// Kermit status parameters, set through the server.
constexpr unsigned kParamXferState = 518;
constexpr unsigned kParamXferMode = 522;

long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

USBConfigManager::USBConfigManager(QuelloProtocolServer *server, bool trace)
    : _trace(trace), _server(server), _logChan(ORVU_LOG_MAX_CHANNELS)
{
}

USBConfigManager::~USBConfigManager()
{
    if (_regPage)
        munmap(const_cast<uint8_t *>(_regPage), _regPageSize);
    if (_memFd >= 0)
        close(_memFd);
    if (_port >= 0)
        close(_port);
    delete _server;
}

// Returns -1 when the register cannot be mapped or the daemon is killed while waiting, 1 when the
// port cannot be opened or set up, and 0 on success. After a 1, loop() can still bring the port
// up, as it retries.
int USBConfigManager::init(bool)
{
    _server->registerUSBConfigManager(this);
    _logChan = __orvuLogChanReg("usbconfig", __FILE__, __LINE__);
    ORVU_LOG(_logChan, ORVU_LOG_INFO, "USBConfigManager Created.\n");
    if (!mapUSBPhyRegisterToProcessMem())
        return -1;
    if (!waitForPeripheralMode())
        return -1;
    setUploadPath(TetherSettings::get().uploadPath);
    ORVU_LOG(_logChan, ORVU_LOG_INFO, "upload path = %s, upload filename = %s\n",
             _uploadDir.c_str(), _uploadFileName.c_str());
    _portPath = TetherSettings::get().port();
    return establishConnection() ? 0 : 1;
}

void USBConfigManager::setUploadPath(const std::string &path)
{
    _uploadPath = path;
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        _uploadDir = path;
        _uploadFileName = path;
    } else {
        // "/tmp/upload.pkg" splits into "/tmp" and "upload.pkg"; "/upload.pkg" keeps "/" as its
        // directory, where substr alone would give an empty string.
        _uploadDir = slash == 0 ? std::string("/") : path.substr(0, slash);
        _uploadFileName = path.substr(slash + 1);
    }
}

bool USBConfigManager::waitForPeripheralMode()
{
    while (!isUSBInPeripheralMode()) {
        if (Daemonizer::isKilled())
            return false;
        usleep(kRolePollUs);
    }
    return !Daemonizer::isKilled();
}

bool USBConfigManager::mapUSBPhyRegisterToProcessMem()
{
    const TetherSettings &s = TetherSettings::get();
    _memFd = open(s.mem().c_str(), O_RDONLY | O_SYNC);
    if (_memFd < 0) {
        ORVU_LOG(_logChan, ORVU_LOG_WARNING, "Can't map memory\n");
        return false;
    }
    long page = sysconf(_SC_PAGESIZE);
    if (page <= 0)
        page = 4096;
    // mmap takes only page-aligned offsets, so the address is rounded down and the rest kept as an
    // index: with 4096-byte pages 0xFE20CC10 gives base 0xFE20C000 and _regOffset 0xC10.
    uint64_t base = s.otgRegister & ~static_cast<uint64_t>(page - 1);
    void *map = mmap(nullptr, static_cast<size_t>(page), PROT_READ, MAP_PRIVATE, _memFd,
                     static_cast<off_t>(base));
    if (map == MAP_FAILED) {
        ORVU_LOG(_logChan, ORVU_LOG_WARNING, "Can't map memory\n");
        close(_memFd);
        _memFd = -1;
        return false;
    }
    _regPage = static_cast<volatile uint8_t *>(map);
    _regPageSize = static_cast<size_t>(page);
    _regOffset = static_cast<int>(s.otgRegister - base);
    return true;
}

bool USBConfigManager::isUSBInPeripheralMode()
{
    // Bit 0 set means peripheral mode. Without a mapping the answer is no, so
    // waitForPeripheralMode would then wait until the kill.
    return _regPage && (_regPage[_regOffset] & 1);
}

bool USBConfigManager::establishConnection()
{
    const char *path = _portPath.c_str();
    _port = open(path, O_RDWR | O_NOCTTY);
    if (_port < 0) {
        int err = errno;
        fprintf(stderr, "tetherd: error %d opening %s: %s\n", err, path, strerror(err));
        return false;
    }
    ORVU_LOG(_logChan, ORVU_LOG_INFO, "Opened %s successfully.\n", path);
    struct termios tio;
    // From here on a failure leaves _port open; loop() closes it with teardownConnection before
    // trying again.
    if (tcgetattr(_port, &tio) != 0) {
        int err = errno;
        fprintf(stderr, "tcgetattr returned error %d/%s\n", err, strerror(err));
        return false;
    }
    // Packets are binary, so flow control, CR/NL translation, line editing, echo and signal
    // characters are switched off; otherwise a payload byte such as 0x11 or 0x0D could be
    // swallowed or changed.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INLCR | IGNCR | ICRNL);
    tio.c_iflag |= IGNPAR;
    tio.c_oflag &= ~(ONLCR | OCRNL | ONLRET | ONOCR);
    tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHONL | ISIG);
    // A read returns as soon as some bytes are there, and with 0 bytes after a tenth of a second.
    // readPkt and readBytes depend on this to notice a kill, a mode change or a timeout on a quiet
    // port.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 1;
    if (tcsetattr(_port, TCSANOW, &tio) != 0) {
        int err = errno;
        fprintf(stderr, "tcsetattr returned error %d/%s\n", err, strerror(err));
        return false;
    }
    return true;
}

void USBConfigManager::teardownConnection(bool)
{
    if (_port >= 0)
        close(_port);
    _port = -1;
}

// Reads until the wanted bytes are in or timeout_ms has passed for the whole call, and returns the
// number received, which may be short. A timeout of 0 means one read attempt. On a lost link it
// closes the port, so callers tell that from a timeout by _port being negative.
ssize_t USBConfigManager::readBytes(uint8_t *buffer, ssize_t wanted, long long timeout_ms)
{
    const long long start = nowMs();
    if (wanted <= 0)
        return 0;
    ssize_t got = 0;
    long long elapsed = 0;
    for (;;) {
        int waiting = 0;
        if (_port < 0 || ioctl(_port, FIONREAD, &waiting) < 0) {
            fprintf(stderr, "readBytes: read IO error on USB slave port.  Re-establishing connection.\n");
            teardownConnection(true);
            return got;
        }
        ssize_t n = read(_port, buffer + got, static_cast<size_t>(wanted - got));
        if (n < 0) {
            int err = errno;
            perror("USBConfigManager::readBytes()");
            if (err == EIO) {
                // The host end went away: the same as a lost connection.
                teardownConnection(true);
                return got;
            }
        } else if (n > 0) {
            got += n;
        } else {
            // A hung-up port reads as empty at once; poll tells it from a quiet one.
            struct pollfd pfd = {_port, POLLIN, 0};
            if (poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                teardownConnection(true);
                return got;
            }
        }
        if (timeout_ms == 0)
            return got;
        elapsed = nowMs() - start;
        // Tested before the timeout, so a read that completes late still counts. Each read can
        // block for 100 ms, so on a silent port a 250 ms timeout ends at about 300 ms.
        if (got >= wanted)
            break;
        if (elapsed >= timeout_ms) {
            fprintf(stderr, "readBytes(): Want %d bytes, only have %d. %lld ms of %lld remaining, %s\n",
                    static_cast<int>(wanted), static_cast<int>(got), timeout_ms - elapsed,
                    timeout_ms, "timing out");
            return got;
        }
    }
    if (elapsed > 1000)
        fprintf(stderr, "readBytes(): got %d out of %d bytes but had to wait %lld ms\n",
                static_cast<int>(got), static_cast<int>(got), elapsed);
    return got;
}

USBConfigManager::eNak_t USBConfigManager::readPkt(pkt &p)
{
    p.type = pktType("NVLD");
    p.length = 0;
    p.payload.clear();

    // Slide a four-byte window over the stream until it holds a known type.
    uint8_t window[4] = {0, 0, 0, 0};
    bool received = true;  // the first step shifts the empty window in place
    for (;;) {
        if (Daemonizer::isKilled())
            return eNakStop;
        // Shifts only after a byte came in; after an empty read the last slot is still free. For
        // the stream xPG32 the window holds PG32 on the fifth byte, so stray bytes before a packet
        // are skipped.
        if (received)
            memmove(window, window + 1, 3);
        // The read waits up to 100 ms, so a quiet port does not spin this loop, while kill and
        // mode are still checked about ten times a second.
        received = readBytes(window + 3, 1, 0) == 1;
        if (_port < 0 || !isUSBInPeripheralMode())
            return eNakLinkGone;
        if (received && QuelloProtocol::isValidPktType(QuelloProtocol::readBE32(window)))
            break;
    }
    if (Daemonizer::isKilled())
        return eNakStop;
    p.type = QuelloProtocol::readBE32(window);
    const uint32_t minLen = QuelloProtocol::minPayloadLen(p.type);
    const uint32_t maxLen = QuelloProtocol::maxPayloadLen(p.type);

    uint8_t crcBytes[4];
    // A type with a minimum of 0 is read as type and CRC with no length field, yet the CRC is
    // computed with a length of zero. writePkt leaves the field out in the same way when length is
    // 0.
    if (minLen == 0) {
        ssize_t n = readBytes(crcBytes, 4, kPacketTimeoutMs);
        if (n != 4) {
            fprintf(stderr, "readPkt(): Timed out reading CRC32.  Only %zd of %zu bytes received.\n",
                    n, sizeof crcBytes);
            return eNakTimedOut;
        }
        uint32_t received32 = QuelloProtocol::readBE32(crcBytes);
        uint32_t computed = QuelloProtocol::packetCrc(p.type, 0, nullptr, 0);
        if (received32 != computed) {
            fprintf(stderr, "readPkt(): Invalid CRC32.  Received 0x%08x, computed 0x%08x.\n",
                    received32, computed);
            return eNakInvalidCrc;
        }
    } else {
        uint8_t lenBytes[4];
        ssize_t n = readBytes(lenBytes, 4, kPacketTimeoutMs);
        if (n != 4) {
            fprintf(stderr, "readPkt(): timed out reading payload length.  Wanted 4 bytes, only got %zd.\n", n);
            return eNakTimedOut;
        }
        unsigned long length = QuelloProtocol::readBE32(lenBytes);
        // Checked before the buffer is made, so a damaged length cannot ask for more than the
        // type's maximum. The rest of a refused packet stays in the stream, and the next call
        // slides over it.
        if (length < minLen || length > maxLen) {
            fprintf(stderr, "readPkt(): Bad payload length of %lu bytes received.  Valid range %u to %u.\n",
                    length, minLen, maxLen);
            return length < minLen ? eNakPayloadShort : eNakPayloadLong;
        }
        p.payload.assign(length, 0);
        n = readBytes(p.payload.data(), static_cast<ssize_t>(length), kPacketTimeoutMs);
        if (n != static_cast<ssize_t>(length)) {
            fprintf(stderr, "readPkt(): Timed out reading payload.  Only %zd of %lu bytes received.\n",
                    n, length);
            p.payload.clear();
            return eNakTimedOut;
        }
        n = readBytes(crcBytes, 4, kPacketTimeoutMs);
        if (n != 4) {
            fprintf(stderr, "readPkt(): Timed out reading CRC32.  Only %zd of %zu bytes received.\n",
                    n, sizeof crcBytes);
            p.payload.clear();
            return eNakTimedOut;
        }
        uint32_t lengthField;
        // The CRC runs over the length bytes as they came, so the raw field is used here, while
        // p.length gets the host-order number.
        memcpy(&lengthField, lenBytes, 4);
        uint32_t received32 = QuelloProtocol::readBE32(crcBytes);
        uint32_t computed = QuelloProtocol::packetCrc(p.type, lengthField, p.payload.data(), length);
        if (received32 != computed) {
            fprintf(stderr, "readPkt(): Invalid CRC32.  Received 0x%08x, computed 0x%08x.\n",
                    received32, computed);
            p.payload.clear();
            return eNakInvalidCrc;
        }
        p.length = static_cast<uint32_t>(length);
    }
    dumpPkt(p, "read");
    return Daemonizer::isKilled() ? eNakStop : eNakNone;
}

void USBConfigManager::NAK(eNak_t code)
{
    // Keeps the index inside kNakReason and off its null entry; for other codes nothing is sent.
    if (code < eNakTimedOut || code > eNakUnsupported)
        return;
    pkt nack;
    _server->buildPkt(nack, pktType("NACK"), 8, reinterpret_cast<const uint8_t *>(kNakReason[code]));
    writePkt(nack);
    _server->disposePkt(nack);
}

void USBConfigManager::writePkt(const pkt &p)
{
    dumpPkt(p, "write");
    uint8_t type[4];
    // The type is held in host order and needs converting; length and crc are already big-endian
    // in a built packet and go out as they stand.
    QuelloProtocol::writeBE32(type, p.type);
    if (writeBytes(type, 4) != 4)
        return;
    if (p.length != 0) {
        if (writeBytes(reinterpret_cast<const uint8_t *>(&p.length), 4) != 4)
            return;
        if (writeBytes(p.payload.data(), p.payload.size()) != static_cast<ssize_t>(p.payload.size()))
            return;
    }
    writeBytes(reinterpret_cast<const uint8_t *>(&p.crc), 4);
}

ssize_t USBConfigManager::writeBytes(const uint8_t *data, size_t length)
{
    // write may take only part of the data, so the loop goes on from done. A failed write or a
    // change of mode closes the port and returns 0 instead of the partial count; EINTR is simply
    // retried.
    size_t done = 0;
    while (done < length && _port >= 0) {
        if (!isUSBInPeripheralMode()) {
            fprintf(stderr, "tetherd: USB Device in Host mode\n");
            teardownConnection(true);
            return 0;
        }
        ssize_t n = write(_port, data + done, length - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            fprintf(stderr, "tetherd: error %d writing: %s. Re-establishing connection. \n", err,
                    strerror(err));
            teardownConnection(true);
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

void USBConfigManager::handlePkt(pkt &request)
{
    bool served = false;
    for (uint32_t t : kServed)
        served = served || t == request.type;
    if (served || request.type == pktType("EDTM")) {
        pkt reply;
        bool answer = _server->handlePkt(request, reply);
        // The reply is sent before _kermitMode changes, so the host's answer precedes the Kermit
        // transfer. An EDTM for which the server returns false is answered too, but the mode stays
        // as it was.
        writePkt(reply);
        _server->disposePkt(reply);
        if (request.type == pktType("EDTM") && answer) {
            _server->paramSetIfWritable(kParamXferMode, 0u);
            _server->paramSetIfWritable(kParamXferState, 1u);
            _kermitMode = 1;
        }
    } else {
        NAK(eNakUnsupported);
    }
    _server->disposePkt(request);
}

void USBConfigManager::loop()
{
    while (!Daemonizer::isKilled()) {
        if (!isUSBInPeripheralMode()) {
            ORVU_LOG(_logChan, ORVU_LOG_INFO, "USB going into Host mode, tearing down the connection\n");
            teardownConnection(true);
            if (!waitForPeripheralMode())
                return;
        }
        if (_port < 0) {
            if (!establishConnection()) {
                // Pace the retries: a port that cannot be opened must not spin the thread.
                teardownConnection(true);
                usleep(kRolePollUs);
                continue;
            }
            fprintf(stderr, "loop(): Connection re-established.\n");
        }
        // Without the thread no packets are read; the loop only keeps the connection up.
        if (!_threaded) {
            sleep(1);
            fprintf(stderr, "Unthreaded main loop.\n");
            continue;
        }
        if (_kermitMode) {
            kermitXfer();
            continue;
        }
        pkt p;
        eNak_t rc = readPkt(p);
        // A lost link gets no NACK, since there is no usable link to send it on; the next pass
        // sets the connection up again. After eNakStop the loop condition ends the loop.
        if (rc == eNakNone)
            handlePkt(p);
        else if (rc == eNakLinkGone)
            _server->disposePkt(p);
        else if (rc != eNakStop)
            NAK(rc);
    }
}

void *USBConfigManager::RunCommandThread(void *self)
{
    static_cast<USBConfigManager *>(self)->loop();
    return nullptr;
}

// Both ways block until loop() returns, the threaded one through pthread_join.
void USBConfigManager::run(bool threaded)
{
    _threaded = threaded;
    if (!threaded) {
        loop();
        return;
    }
    pthread_t thread;
    int rc = pthread_create(&thread, nullptr, RunCommandThread, this);
    if (rc != 0) {
        fprintf(stderr, "%spthread_create failed with: %s\n", Daemonizer::name.c_str(), strerror(rc));
        return;
    }
    rc = pthread_join(thread, nullptr);
    if (rc != 0)
        fprintf(stderr, "%spthread_join failed with: %s\n", Daemonizer::name.c_str(), strerror(rc));
}

void USBConfigManager::cleanup()
{
    static bool deleted = false;
    if (!deleted) {
        deleted = true;
        delete _server;
    }
    // Null keeps the destructor from deleting the server again. The packet handling uses _server
    // unchecked, so loop() must have ended before this runs.
    _server = nullptr;
    teardownConnection(true);
}
