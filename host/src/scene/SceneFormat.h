#pragma once
// What the scene writer and reader share: the ASCII header and the binary record layout.
//
// Binary: the 8 bytes "HOSTSCNB", a 32-bit version (1), then records. A record is a 32-bit tag,
// a 32-bit payload length and the payload. Strings are a 32-bit length and the bytes; numbers
// are doubles; everything in the machine's byte order. Plug names in values are relative
// (".wl[3].w") and belong to the node of the last NODE record.
//   REQ   plug-in name, version           NODE  type, name, parent name ("" = the world)
//   NUM   plug, number                    NUMS  array plug, first index, count, count numbers
//   STR   plug, string                    MTX   plug, 16 numbers, row by row
//   MESH  plug, the mesh's bytes (SceneValues.h) to the end of the payload
//   DATA  plug, data type name, then the plug-in value's own bytes to the end of the payload
//   CONN  source plug, destination plug (full names)
//   END   no payload; a file without it was cut off

#include <host/SceneFiles.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace host {

constexpr const char* kAsciiHeader = "//Maya ASCII 2017 scene";
constexpr const char* kBinaryMagic = "HOSTSCNB"; // 8 bytes, no terminator in the file
constexpr uint32_t kBinaryVersion = 1;

constexpr uint32_t recordTag(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 |
           uint32_t(uint8_t(name[2])) << 16 | uint32_t(uint8_t(name[3])) << 24;
}
constexpr uint32_t kTagRequires = recordTag("REQ ");
constexpr uint32_t kTagNode = recordTag("NODE");
constexpr uint32_t kTagNumber = recordTag("NUM ");
constexpr uint32_t kTagNumbers = recordTag("NUMS");
constexpr uint32_t kTagString = recordTag("STR ");
constexpr uint32_t kTagMatrix = recordTag("MTX ");
constexpr uint32_t kTagMesh = recordTag("MESH");
constexpr uint32_t kTagData = recordTag("DATA");
constexpr uint32_t kTagConnection = recordTag("CONN");
constexpr uint32_t kTagEnd = recordTag("END ");

// The whole scene in that format; false (errors logged) when a value could not be written. Into a
// stream that can seek, a binary save writes each plug-in value once and then goes back to its
// record's length, so a failing writer leaves part of the scene in the stream. Into one that
// cannot, it writes each value twice, first to learn its length, and a failing writer leaves
// nothing; a writer that then gives other bytes fails the save after the stream took part of it.
bool writeScene(SceneFormat format, std::ostream& out);
// Loads a scene into the current scene (which the caller has reset): `head` holds the bytes
// already taken from the front of `in` (those sceneFormatOf looked at), the rest is read from `in`
// (a binary scene in blocks); `source` names it in messages. Returns the number of statements or
// records that failed.
int loadScene(const std::string& head, std::streambuf& in, SceneFormat format, const std::string& source);
// How many bytes from a scene's front sceneFormatOf needs to tell its format: the ASCII header
// and the line end after it (the binary mark and version take fewer).
constexpr size_t kSceneHeadBytes = std::char_traits<char>::length(kAsciiHeader) + 1;
// Which format the bytes at a scene's front are in; false when they are neither.
bool sceneFormatOf(const std::string& bytes, SceneFormat& format);

} // namespace host
