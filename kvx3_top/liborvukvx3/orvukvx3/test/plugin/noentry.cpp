// Test plug-in with a server entry point and no client entry point.
#include "kvx3nubaccess.h"

extern "C" KVX3RPCServerAPI* CreateServer(void*, const KVX3Dictionary&, uint32_t)
{
    return nullptr;
}
