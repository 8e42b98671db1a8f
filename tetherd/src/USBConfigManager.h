// The USB side of tetherd: watches the controller's role, keeps the gadget serial port open
// while the unit is a USB device, reads request packets, answers through the protocol server,
// and hands the port to the Kermit receiver when the host asks for it.
#pragma once

#include "QuelloProtocol.h"

#include <cstddef>
#include <cstdint>
#include <string>

class QuelloProtocolServer;

class USBConfigManager {
public:
    using pkt = QuelloProtocol::pkt;

    enum eNak_t {
        eNakNone = 0,
        eNakTimedOut = 1,
        eNakPayloadLong = 2,
        eNakPayloadShort = 3,
        eNakInvalidCrc = 4,
        eNakUnsupported = 5,
        eNakStop = 6,
        eNakLinkGone = 7,
    };

    USBConfigManager(QuelloProtocolServer *server, bool trace);
    virtual ~USBConfigManager();

    int init(bool);
    void run(bool threaded);
    void loop();
    void cleanup();

    eNak_t readPkt(pkt &p);
    void writePkt(const pkt &p);
    // Virtual so that a stand-in can serve the bytes of a port from memory.
    virtual ssize_t readBytes(uint8_t *buffer, ssize_t wanted, long long timeout_ms);
    ssize_t writeBytes(const uint8_t *data, size_t length);
    void handlePkt(pkt &request);
    void NAK(eNak_t code);
    bool establishConnection();
    void teardownConnection(bool);
    bool isUSBInPeripheralMode();
    bool mapUSBPhyRegisterToProcessMem();
    void kermitXfer();
    void setUploadPath(const std::string &path);

    const std::string &uploadDir() const { return _uploadDir; }
    const std::string &uploadFileName() const { return _uploadFileName; }
    bool isPortOpen() const { return _port >= 0; }

private:
    static void *RunCommandThread(void *self);
    void dumpPkt(const pkt &, const char *) {}
    bool waitForPeripheralMode();

    bool _threaded = false;
    bool _trace;
    QuelloProtocolServer *_server;
    int _kermitMode = 0;
    int _logChan;
    int _port = -1;
    std::string _portPath;
    std::string _uploadDir;
    std::string _uploadFileName;
    std::string _uploadPath;
    volatile uint8_t *_regPage = nullptr;
    size_t _regPageSize = 0;
    int _regOffset = 0;
    int _memFd = -1;
};
