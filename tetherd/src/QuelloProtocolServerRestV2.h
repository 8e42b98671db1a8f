// The protocol server on the REST parameter map, for network device 0.
#pragma once

#include "QuelloProtocolServer.h"

class ConfigMapRestV2;

// Implements the abstract parameter calls of QuelloProtocolServer; the map passed in has to stay
// alive for as long as this object is used.
class QuelloProtocolServerRestV2 : public QuelloProtocolServer {
public:
    explicit QuelloProtocolServerRestV2(ConfigMapRestV2 *map);
    ~QuelloProtocolServerRestV2() override;

    bool paramExists(unsigned id) override;
    bool paramExists(const std::string &name) override;
    std::string paramGetName(unsigned id) override;
    unsigned paramGetParamID(const std::string &name) override;
    bool paramIsIntegerType(unsigned id) override;
    int paramGet(unsigned id) override;
    // Both setters return false for an id that does not exist, and otherwise the map's own result.
    bool paramSetIfWritable(unsigned id, unsigned value) override;
    bool paramIsStringType(unsigned id) override;
    bool paramGet(unsigned id, std::string &text) override;
    bool paramSetIfWritable(unsigned id, const std::string &text) override;
    bool paramIsWritable(unsigned id) override;

private:
    // Passed along with value reads and writes; the existence, type and writable checks go by id
    // alone.
    int _netDevice = 0;
    ConfigMapRestV2 *_map;  // not owned
};
