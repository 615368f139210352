#include "registers/register.h"

RegisterList *channelRegisters[2] = { nullptr, nullptr };

void renewChannelRegisters()
{
    for (RegisterList *&list : channelRegisters) {
        if (list)
            qDeleteAll(*list);
        delete list;
        list = new RegisterList();
    }
}

namespace {
// The records live for the whole run; release the last pass's at exit so a
// leak checker sees only what is really lost.
struct ChannelRegistersReleaser {
    ~ChannelRegistersReleaser()
    {
        for (RegisterList *&list : channelRegisters) {
            if (list)
                qDeleteAll(*list);
            delete list;
            list = nullptr;
        }
    }
} channelRegistersReleaser;
} // namespace
