// Turns request packets into reply packets over an abstract parameter store.
#pragma once

#include "QuelloProtocol.h"

#include <string>

class USBConfigManager;

class QuelloProtocolServer : public QuelloProtocol {
public:
    QuelloProtocolServer();
    ~QuelloProtocolServer() override;

    void disposePkt(pkt &p) override;
    // Builds the reply; false only for "EDTM" with a non-zero value.
    bool handlePkt(const pkt &request, pkt &reply) override;

    virtual void registerUSBConfigManager(USBConfigManager *manager);

    virtual bool paramExists(unsigned id) = 0;
    virtual bool paramExists(const std::string &name) = 0;
    virtual std::string paramGetName(unsigned id) = 0;
    virtual unsigned paramGetParamID(const std::string &name) = 0;
    virtual bool paramIsIntegerType(unsigned id) = 0;
    virtual int paramGet(unsigned id) = 0;
    virtual bool paramSetIfWritable(unsigned id, unsigned value) = 0;
    virtual bool paramIsStringType(unsigned id) = 0;
    virtual bool paramGet(unsigned id, std::string &text) = 0;
    virtual bool paramSetIfWritable(unsigned id, const std::string &text) = 0;
    // Whether a write of the parameter goes anywhere. A write of a writable parameter whose
    // paramSetIfWritable reports false was refused (the value was not taken), and the answer
    // says so; a write of a read-only parameter does nothing and answers as done.
    virtual bool paramIsWritable(unsigned id) = 0;

    static constexpr const char *kNamePrefix = "eParamID_";
    static constexpr size_t kMaxText = 16384;      // longest new text taken from a request
    static constexpr size_t kMaxReplyText = 16383; // longest text that fits an answer with its NUL

protected:
    USBConfigManager *_manager = nullptr;

private:
    void integerAccess(const pkt &request, pkt &reply, bool set);
    void textAccess(const pkt &request, pkt &reply, bool set);
    // Shared by access by id and by name: value points at the new value's bytes (set only).
    void kindAccess(uint32_t id, pkt &reply, bool set, const uint8_t *value, size_t valueLen);
    void idAccess(const pkt &request, pkt &reply, bool set);
    void nameAccess(const pkt &request, pkt &reply, bool set);
    void refuseShort(pkt &reply);
    // The "PIDC" of a failed request: status 2, integer kind, the fill value.
    void failIdAccess(uint32_t id, pkt &reply);
    // Writes the value; true when the store refused it.
    bool writeRefused(uint32_t id, uint32_t value);
    bool writeRefused(uint32_t id, const std::string &text);
};
