#pragma once
// Small stateless helpers over the host API: from a transform to its mesh shape, from a shape to the
// skin cluster that deforms it, from a plug to the mesh it feeds, from a compound attribute to a named
// child, from a text of names to a selection; and the parsers of comma-separated number lists.

#include <maya/MObject.h>
#include <maya/MString.h>

#include <string>

class MDGModifier;
class MDagPath;
class MDoubleArray;
class MIntArray;
class MPlug;
class MSelectionList;

namespace Utils {

// True when the path now ends at a usable shape: the path itself, or the first shape directly below
// it that is not an intermediate object. On false the path is unchanged.
bool saferExtendToShape(MDagPath& path);

// The skin cluster found upstream of the shape's "inMesh" through any nodes in between, or the null
// object (also for a path that does not lead to a shape). Throws StatusException when the host walk
// cannot be made.
MObject findSkinCluster(MDagPath path);

// The first mesh node downstream of the plug; mesh is left as it was when there is none.
bool findOutputMesh(MPlug& plug, MObject& mesh);

// The child of a compound attribute by its exact name; child becomes the null object when none.
bool findChildAttr(MObject& attr, MString name, MObject& child);

// Switches a mesh shape's vertex colour display ("None" channel when on, "Ambient+Diffuse" when off).
void enableDisplayColors(MObject& node, bool enable);
// The same switch queued on the modifier: its doIt makes it and its undoIt sets the old values back.
void enableDisplayColors(MObject& node, bool enable, MDGModifier& modifier);

// A complete mesh vertex component over vertexCount vertices (the skin cluster calls take no null
// component for "every vertex").
MObject completeVertexComponent(unsigned vertexCount);

// Adds each '/'-separated name that names something to the list; others add nothing.
void getSelectionFromString(MString text, MSelectionList& list);

} // namespace Utils

// One slot per comma-separated part, converted as the host converts text to double.
void mStringToDoubleArray(const MString& text, MDoubleArray& out);
// One slot per comma-separated part; a part that is not an integer gives 0.
void mStringToIntArray(const MString& text, MIntArray& out);
// The number of the first empty field of text split at separator, counting from 0 ("1,,2" gives 1,
// ",2" 0 and "2," 1), or -1 when it has none; an empty text is a list of no fields. The list
// parsers drop empty fields, so a caller that must not read "1,,2" as "1,2" asks first.
int firstEmptyField(const MString& text, char separator);

// Text from outside (a command argument, a layer name) as a message shows it, as the host's own
// messages do: in double quotes (quoted) or bare; a quote and a backslash escaped (quoted only), a
// tab and a line end as \t and \n, any other control byte and every byte that is not part of a
// well-formed UTF-8 character as \xNN; text longer than SHOWN_TEXT_BYTES shows its front, then
// "..." and its whole length: "1,0,1,0..." (100000 bytes).
constexpr unsigned SHOWN_TEXT_BYTES = 80;
std::string shownText(const MString& text, bool quoted = true);
