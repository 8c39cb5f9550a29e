// Loading a scene into the current (fresh) scene: telling its format from its front bytes and
// handing it to the ASCII reader (SceneAsciiReader.cpp) or the binary one (SceneBinaryReader.cpp).

#include "scene/SceneFormat.h"
#include "scene/SceneReader.h"

#include <cstring>

namespace host {

bool sceneFormatOf(const std::string& bytes, SceneFormat& format)
{
    if (bytes.compare(0, 8, kBinaryMagic) == 0 && bytes.size() >= 12) {
        uint32_t version = 0;
        std::memcpy(&version, bytes.data() + 8, 4);
        format = SceneFormat::Binary;
        return version == kBinaryVersion;
    }
    const size_t header = std::strlen(kAsciiHeader);
    if (bytes.compare(0, header, kAsciiHeader) == 0 &&
        (bytes.size() == header || bytes[header] == '\n' || bytes[header] == '\r')) {
        format = SceneFormat::Ascii;
        return true;
    }
    return false;
}

int loadScene(const std::string& head, std::streambuf& in, SceneFormat format, const std::string& source)
{
    if (format == SceneFormat::Binary)
        return loadBinaryScene(head, in, source);
    return loadAsciiScene(head, in, source);
}

} // namespace host
