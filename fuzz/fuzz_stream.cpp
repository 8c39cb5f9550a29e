// The layer stream reader on any bytes: the first byte chooses the format version (0 to 8), the
// rest is the stream, read into a fresh manager and into one bound to 3 vertices. A stream that is
// accepted must write back a stream that is accepted again, by a manager like the first; from then
// on a stream read and written again keeps its bytes. (The first stream written may differ from
// the input: mixing clamps stored rows outside [0, 1] in the layers themselves, and a column of
// zeros is not written, so that a layer whose weights are all zeros reads back without rows.)
#include "layers/SkinLayerManager.h"
#include "nodes/SkinLayerData.h"

#include <host/Output.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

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
        // The stream read again into a manager like the first, and what that manager writes.
        const auto again = [bound](const std::string& stream) {
            SkinLayerManager manager;
            if (bound != 0)
                manager.setMeshVertCount(bound);
            if (!SkinLayerData::loadManager(manager, stream.data(), stream.size(), 7)) {
                std::fprintf(stderr, "a stream written from an accepted one is refused\n");
                std::abort();
            }
            std::ostringstream written;
            SkinLayerData::saveManager(manager, written);
            return written.str();
        };
        const std::string second = again(first.str());
        if (again(second) != second) {
            std::fprintf(stderr, "a stream read again writes other bytes\n");
            std::abort();
        }
    }
    return 0;
}
