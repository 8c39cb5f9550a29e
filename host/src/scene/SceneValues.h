#pragma once
// Mesh values in binary scenes: counts as 32-bit unsigned, points as doubles, UVs as floats,
// indices as 32-bit signed, each table after its count, in the machine's byte order. Reads of
// untrusted bytes check everything first and give a message that says what was wrong. The text
// forms of data values are in commands/DataValues.h.

#include "graph/Data.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace host {

class MeshGeometry;

// The length of that form, and the form itself handed to `bytes` piece by piece.
using ByteEmitter = std::function<void(const char*, size_t)>;
uint64_t meshByteLength(const MeshGeometry& mesh);
void writeMeshBytes(const MeshGeometry& mesh, const ByteEmitter& bytes);
Ref<DataRecord> readMeshBytes(const char* bytes, size_t length, std::string& error);

} // namespace host
