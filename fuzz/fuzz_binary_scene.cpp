// The binary scene reader on any bytes: input that does not start with the binary header
// ("HOSTSCNB" and version 1) gets it put before it, so that every input reaches the records. A
// scene that opens is saved as binary and must open again without a single error, and what it
// saves then is what it saved before: nothing read is lost or changed by one more round.
#include "SceneTarget.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    scene_target::loadPlugins();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    host::clearOutput(); // errors are recorded; keep the log from growing
    const char header[] = {'H', 'O', 'S', 'T', 'S', 'C', 'N', 'B', 1, 0, 0, 0};
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.compare(0, 8, header, 8) != 0)
        bytes.insert(0, header, sizeof header);
    std::istringstream in(bytes);
    if (host::openScene(in)) {
        const std::string saved = scene_target::saveAndReopen(host::SceneFormat::Binary);
        if (!saved.empty() && scene_target::saveAndReopen(host::SceneFormat::Binary) != saved) {
            std::fprintf(stderr, "a saved binary scene saves differently once reopened\n");
            std::abort();
        }
    }
    host::clearOutput();
    return 0;
}
