// Opening a scene from any bytes, ASCII or binary, with the plug-in and the host's test plug-in in
// place. A scene that opens is saved in the other format than its own (the binary reader has a
// target of its own, fuzz_binary_scene) and must open again without a single error, as the same
// scene: whatever a scene can hold, it can save, and the other format keeps it. One save and one
// open per input (and the ASCII text of the scene before and after, which compares them) keep the
// target fast enough to grow its inputs well past the seeds.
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
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    if (host::openScene(in)) {
        const bool binary = size >= 8 && std::memcmp(data, "HOSTSCNB", 8) == 0;
        scene_target::expectSameThrough(binary ? host::SceneFormat::Ascii : host::SceneFormat::Binary);
    }
    host::clearOutput();
    return 0;
}
