// The layer stream reader on any bytes: the first byte chooses the format version (0 to 8), the
// rest is the stream, read into a fresh manager and into one bound to 3 vertices. A stream that is
// accepted must write back a stream that is accepted again. (The bytes may differ: mixing clamps
// stored rows outside [0, 1] in the layers themselves.)
#include "layers/SkinLayerManager.h"
#include "nodes/SkinLayerData.h"

#include <host/Output.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    host::clearOutput(); // refusals are recorded; keep the log from growing
    if (size == 0)
        return 0;
    const unsigned version = data[0] % 9;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    for (unsigned bound : {0u, 3u}) {
        SkinLayerManager manager;
        if (bound != 0)
            manager.setMeshVertCount(bound);
        if (!SkinLayerData::loadManager(manager, bytes, size - 1, version))
            continue;
        std::ostringstream first;
        SkinLayerData::saveManager(manager, first);
        SkinLayerManager again;
        if (!SkinLayerData::loadManager(again, first.str().data(), first.str().size(), 7))
            std::abort();
    }
    return 0;
}
