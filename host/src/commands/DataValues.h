#pragma once
// Data values in setAttr and ASCII scenes: mesh geometry and plug-in data in their text forms.
// Reads of untrusted text check everything first and give a message that says what was wrong;
// they never change a plug themselves.
//
// The ASCII form of a mesh (`setAttr ".i" -type "mesh" ...`) is a sequence of sections, each a
// word, a count, then that many items:
//   points N  x y z (N times)      faces F  count (F times)     connects M  vertex (M times)
//   uvs K  u v (K times)           uvIds M  uv id (M times, one per connect)
// The two UV sections are optional and come together.

#include "graph/Data.h"

#include <maya/MArgList.h>
#include <maya/MPlug.h>

#include <iosfwd>
#include <string>
#include <vector>

namespace host {

class MeshGeometry;
class TextBlocks;

// "mesh", or the name of a registered plug-in data type: the -type names whose values setAttr
// hands to readDataValue.
bool isDataTypeName(const std::string& type);

// The value for plug read from its ASCII tokens (the entries after -type). Null, with error
// saying what was wrong, when the type does not fit the plug's attribute, the tokens do not
// form a value (for plug-in data: readASCII failed, or did not consume exactly the tokens).
// The tokens are taken.
Ref<DataRecord> readDataValue(const MPlug& plug, const std::string& type,
                              std::vector<ArgEntry>&& tokens, std::string& error);

// The mesh's ASCII form (above), without the leading -type.
void writeMeshText(const MeshGeometry& mesh, TextBlocks& out);

// Whether the attribute's values are plug-in data, or mesh data.
bool holdsPluginData(const AttributeRecord& attr);

} // namespace host
