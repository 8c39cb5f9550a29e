/*
 * Stateless helpers over the host API: dependency-graph and DAG lookups that reach a usable shape,
 * the skin cluster upstream of a mesh and the mesh downstream of a plug; plug setters for vertex
 * colour display; parsers that turn separated text into selections and number arrays; and
 * shownText, which renders outside text for messages, checking each character with utf8Length,
 * escaping control and stray bytes, and capping how many input bytes it shows.
 */
#include "core/utils.h"

#include "core/StatusException.h"

#include <maya/MDGModifier.h>
#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFn.h>
#include <maya/MFnAttribute.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MIntArray.h>
#include <maya/MItDependencyGraph.h>
#include <maya/MPlug.h>
#include <maya/MSelectionList.h>
#include <maya/MStatus.h>
#include <maya/MStringArray.h>

#include <cstdio>

namespace Utils {

bool saferExtendToShape(MDagPath& path)
{
    if (!path.hasFn(MFn::kShape))
        return false;
    // Already at a shape: the path is left unchanged.
    if (path.node().hasFn(MFn::kShape))
        return true;
    unsigned int shapeCount = 0;
    if (!path.numberOfShapesDirectlyBelow(shapeCount))
        return false;
    for (unsigned int i = 0; i < shapeCount; ++i) {
        // Each attempt extends a copy, so a failed or rejected child leaves path as it was.
        MDagPath shapePath(path);
        if (!shapePath.extendToShapeDirectlyBelow(i))
            continue;
        MObject shape = shapePath.node();
        MFnDependencyNode shapeNode(shape);
        // Intermediate shapes are passed over; the first other shape directly below wins.
        if (!shapeNode.findPlug("intermediateObject").asBool()) {
            path = shapePath;
            return true;
        }
    }
    return false;
}

MObject findSkinCluster(MDagPath path)
{
    if (!saferExtendToShape(path))
        return MObject::kNullObj;
    MStatus status;
    MFnDagNode shapeNode(path, &status);
    CHECK_STATUS("dag node not found from dag path in findSkinCluster", status);
    // A shape that takes no mesh input is deformed by no skin cluster of ours.
    MPlug inMesh = shapeNode.findPlug("inMesh", &status);
    if (!status)
        return MObject::kNullObj;
    // No type filter, so the walk visits every node upstream of inMesh at plug level, depth first.
    MItDependencyGraph walk(inMesh, MFn::kInvalid, MItDependencyGraph::kUpstream,
                            MItDependencyGraph::kDepthFirst, MItDependencyGraph::kPlugLevel, &status);
    CHECK_STATUS("iterate skin clusters", status);
    walk.disablePruningOnFilter();
    for (; !walk.isDone(); walk.next()) {
        MObject node = walk.currentItem();
        // The first skin cluster in depth-first order is returned; any further ones are not looked
        // at.
        if (node.hasFn(MFn::kSkinClusterFilter))
            return node;
    }
    return MObject::kNullObj;
}

bool findOutputMesh(MPlug& plug, MObject& mesh)
{
    MItDependencyGraph walk(plug, MFn::kInvalid, MItDependencyGraph::kDownstream,
                            MItDependencyGraph::kDepthFirst, MItDependencyGraph::kPlugLevel);
    for (; !walk.isDone(); walk.next()) {
        MObject node = walk.currentItem();
        if (node.hasFn(MFn::kMesh)) {
            mesh = node;
            return true;
        }
    }
    return false;
}

bool findChildAttr(MObject& attr, MString name, MObject& child)
{
    MFnCompoundAttribute compound(attr);
    const unsigned int childCount = compound.numChildren();
    for (unsigned int i = 0; i < childCount; ++i) {
        // child is overwritten by each candidate, which is why a miss resets it to null below.
        child = compound.child(i);
        MFnAttribute childAttr(child);
        if (childAttr.name() == name)
            return true;
    }
    child = MObject::kNullObj;
    return false;
}

namespace {

MString displayColorChannel(bool enable)
{
    return enable ? "None" : "Ambient+Diffuse";
}

} // namespace

void enableDisplayColors(MObject& node, bool enable)
{
    MFnDependencyNode meshNode(node);
    meshNode.findPlug("displayColors").setValue(enable);
    meshNode.findPlug("displayColorChannel").setValue(displayColorChannel(enable));
}

void enableDisplayColors(MObject& node, bool enable, MDGModifier& modifier)
{
    MFnDependencyNode meshNode(node);
    modifier.newPlugValueBool(meshNode.findPlug("displayColors"), enable);
    modifier.newPlugValueString(meshNode.findPlug("displayColorChannel"), displayColorChannel(enable));
}

MObject completeVertexComponent(unsigned vertexCount)
{
    MFnSingleIndexedComponent componentFn;
    MObject component = componentFn.create(MFn::kMeshVertComponent);
    // Marks vertices 0..vertexCount-1 as a whole without listing each index.
    componentFn.setCompleteData(static_cast<int>(vertexCount));
    return component;
}

void getSelectionFromString(MString text, MSelectionList& list)
{
    MStringArray names;
    text.split('/', names);
    for (unsigned int i = 0; i < names.length(); ++i)
        list.add(names[i]);
}

} // namespace Utils

void mStringToDoubleArray(const MString& text, MDoubleArray& out)
{
    MStringArray parts;
    text.split(',', parts);
    // out is resized to the part count, so its earlier contents are dropped.
    out.setLength(parts.length());
    for (unsigned int i = 0; i < parts.length(); ++i)
        out[i] = parts[i].asDouble();
}

void mStringToIntArray(const MString& text, MIntArray& out)
{
    MStringArray parts;
    text.split(',', parts);
    out.setLength(parts.length());
    // isInt is checked first so text such as "x" gives 0 rather than whatever asInt would make of
    // it.
    for (unsigned int i = 0; i < parts.length(); ++i)
        out[i] = parts[i].isInt() ? parts[i].asInt() : 0;
}

int firstEmptyField(const MString& text, char separator)
{
    const char* chars = text.asChar();
    const unsigned length = text.length();
    if (length == 0)
        return -1;
    int field = 0;
    // Traced on "1,,2": '1' clears empty, the first ',' closes field 0 and starts field 1, the
    // second ',' finds field 1 still empty and returns 1.
    bool empty = true; // the field being read has no character yet
    for (unsigned i = 0; i < length; ++i) {
        if (chars[i] != separator) {
            empty = false;
            continue;
        }
        if (empty)
            return field;
        ++field;
        empty = true;
    }
    // A trailing separator leaves the last field empty: "2," ends with field 1 empty and returns
    // 1.
    return empty ? field : -1;
}

namespace {

// The length of the well-formed UTF-8 character at bytes[0] of the n bytes (1 for ASCII), or 0.
unsigned utf8Length(const unsigned char* bytes, unsigned n)
{
    const unsigned char lead = bytes[0];
    if (lead < 0x80)
        return 1;
    unsigned length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so they, and continuation bytes used
    // as a lead, give 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;   // no overlong forms
        high = lead == 0xED ? 0x9F : high; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high; // nothing past U+10FFFF
    } else {
        return 0;
    }
    // n < length catches a multi-byte character cut off at the end of the text.
    if (n < length || bytes[1] < low || bytes[1] > high)
        return 0;
    for (unsigned k = 2; k < length; ++k)
        if (bytes[k] < 0x80 || bytes[k] > 0xBF)
            return 0;
    return length;
}

} // namespace

std::string shownText(const MString& text, bool quoted)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.asChar());
    const unsigned size = text.length();
    std::string shown = quoted ? "\"" : "";
    unsigned at = 0;
    // The cap counts input bytes, not shown characters, so escapes can make the result longer than
    // SHOWN_TEXT_BYTES.
    while (at < size && at < SHOWN_TEXT_BYTES) {
        const unsigned char c = bytes[at];
        const unsigned length = utf8Length(bytes + at, size - at);
        if (length > 1) {
            if (at + length > SHOWN_TEXT_BYTES)
                break; // a character is shown whole or not at all
            shown.append(reinterpret_cast<const char*>(bytes + at), length);
            at += length;
            continue;
        }
        // Reached for ASCII (length 1) and for bytes that start no well-formed character (length
        // 0); both advance by one byte.
        ++at;
        if (quoted && (c == '"' || c == '\\')) {
            shown += '\\';
            shown += char(c);
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (length == 1 && c >= 0x20 && c != 0x7F) {
            shown += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    // at equals size only when every byte fit: 90 ASCII bytes stop at 80 and end with "..." and
    // "(90 bytes)".
    if (at == size)
        return quoted ? shown + "\"" : shown;
    return shown + (quoted ? "...\"" : "...") + " (" + std::to_string(size) + " bytes)";
}

