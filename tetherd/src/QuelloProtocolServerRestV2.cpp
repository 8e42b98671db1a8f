/*
 * Backs the protocol server's parameter calls with a ConfigMapRestV2. An existence check by name
 * first turns the name into an id, and values are converted between the protocol's types and the
 * map's int and QString. Value reads and writes all go to the one network device held in
 * _netDevice.
 */
#include "QuelloProtocolServerRestV2.h"

#include "ConfigMapRestV2.h"

#include <cstring>

QuelloProtocolServerRestV2::QuelloProtocolServerRestV2(ConfigMapRestV2 *map) : _map(map)
{
}

QuelloProtocolServerRestV2::~QuelloProtocolServerRestV2() = default;

bool QuelloProtocolServerRestV2::paramExists(unsigned id)
{
    return _map->paramExists(id);
}

bool QuelloProtocolServerRestV2::paramExists(const std::string &name)
{
    unsigned id = paramGetParamID(name);
    // An id of 0 is taken to mean that the map does not know the name.
    return id != 0 && paramExists(id);
}

std::string QuelloProtocolServerRestV2::paramGetName(unsigned id)
{
    return _map->getParamNameFromID(id);
}

unsigned QuelloProtocolServerRestV2::paramGetParamID(const std::string &name)
{
    return _map->getParamIDFromName(name);
}

bool QuelloProtocolServerRestV2::paramIsIntegerType(unsigned id)
{
    return _map->isParamIntType(id);
}

bool QuelloProtocolServerRestV2::paramIsStringType(unsigned id)
{
    return _map->isParamStringType(id);
}

int QuelloProtocolServerRestV2::paramGet(unsigned id)
{
    return _map->getInt(_netDevice, id);
}

bool QuelloProtocolServerRestV2::paramGet(unsigned id, std::string &text)
{
    text = _map->getString(_netDevice, id).toUtf8().toStdString();
    return true;
}

bool QuelloProtocolServerRestV2::paramSetIfWritable(unsigned id, unsigned value)
{
    if (!paramExists(id))
        return false;
    // Values above 0x7FFFFFFF reach the map as negative ints; 0xFFFFFFFF becomes -1.
    return _map->set(_netDevice, id, static_cast<int>(value));
}

bool QuelloProtocolServerRestV2::paramSetIfWritable(unsigned id, const std::string &text)
{
    if (!paramExists(id))
        return false;
    // The map takes the text as a C string: it ends at its first NUL.
    return _map->set(_netDevice, id, QString::fromUtf8(text.c_str()));
}

bool QuelloProtocolServerRestV2::paramIsWritable(unsigned id)
{
    return _map->isParamWritable(id);
}
