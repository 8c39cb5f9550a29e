/*
 * Passes the input mesh through to the output unchanged and paints vertex colours on the output
 * that show the current layer of the skin layer manager reached through the mesh this node's
 * output feeds. compute calls colorOutput, which copies the mesh, reads the influence colours
 * once, finds the manager with detectLayerManager and, only when the vertex counts agree, colours
 * either every vertex or just the range the manager's display updater has marked. calculateColors
 * picks the view from the layer's paint target: mask, DQ weights, or an influence shown as a white
 * ramp or as a colourised sum of columns. The colour array and the view last shown persist between
 * evaluations, so a change of manager, layer, target, mode or view kind forces a full recolour.
 * Any exception is reported and marks the colours invalid.
 */
#include "nodes/vxLayerColorDisplayNode.h"

#include "core/InfluenceWeightsMap.h"
#include "core/StatusException.h"
#include "core/Tolerance.h"
#include "core/utils.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"

#include <maya/MArrayDataHandle.h>
#include <maya/MDagPath.h>
#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnData.h>
#include <maya/MFnMatrixAttribute.h>
#include <maya/MFnMesh.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MGlobal.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <vector>

const MString vxLayerColorDisplayNode::NODENAME = "vxSkinLayerDisplay";

MObject vxLayerColorDisplayNode::attrPreSkinClusterMesh;
MObject vxLayerColorDisplayNode::attrBindPreMatrix;
MObject vxLayerColorDisplayNode::attrInfluenceMatrix;
MObject vxLayerColorDisplayNode::attrInfluenceWeightsMode;

namespace DisplayColors {
// Filled over the whole mesh when the painted mask or DQ weights are not initialised.
const MColor emptyMaskColor(34.0f / 255.0f, 159.0f / 255.0f, 211.0f / 255.0f, 1.0f);
// Filled over the whole mesh when there is no current layer, the paint target is negative, or the
// white ramp has no column for the target influence.
const MColor emptyInfluenceColor(0.5f, 0.5f, 0.5f, 1.0f);
const MColor zeroValueColor(0.0f, 0.0f, 0.0f, 1.0f);
const MColor currentInfluenceColor(1.0f, 1.0f, 1.0f, 1.0f);
// Used for vertices that lie past the length of the data being shown.
const MColor colorUnknownVertice(0.0f, 0.0f, 0.0f, 1.0f);
} // namespace DisplayColors

// Ten colours, cycled by physical column for influences that have no entry in the node's colour
// map.
MColorArray vxLayerColorDisplayNode::createInfluenceColors()
{
    MColorArray palette;
    palette.append(MColor(1, 0, 0));
    palette.append(MColor(0, 1, 0));
    palette.append(MColor(0, 0, 1));
    palette.append(MColor(1, 0.5f, 0));
    palette.append(MColor(0.5f, 0, 1));
    palette.append(MColor(1, 1, 0));
    palette.append(MColor(1, 0, 1));
    palette.append(MColor(0.5f, 1, 0));
    palette.append(MColor(0, 0.5f, 1));
    palette.append(MColor(1, 0, 0.5f));
    return palette;
}

// Built once during static initialisation and shared by every node of this type.
const MColorArray vxLayerColorDisplayNode::influenceColors = vxLayerColorDisplayNode::createInfluenceColors();

namespace {

// Weights below this add nothing to the colourised view.
const double MIN_VISIBLE_WEIGHT = 0.001;
// Scales the blue channel of a partial mask value, e.g. m = 0.5 gives (0.5, 0.5, 0.3), so partial
// values look yellow.
const double MASK_PARTIAL_BLUE = 0.6;

// The vertices of range that lie below count, as a half-open span.
struct Span {
    unsigned begin = 0;
    unsigned end = 0;
};

// Example: first 5, last 20 and count 10 give begin 5, end min(20, 9) + 1 = 10. An empty range, or
// one starting at or past count, gives the empty span 0..0, so nothing is coloured.
Span clip(const VertexRange& range, unsigned count)
{
    Span span;
    if (range.empty() || range.first >= count)
        return span;
    span.begin = range.first;
    span.end = std::min<unsigned>(range.last, count - 1) + 1;
    return span;
}

// Sets every entry of colors, not just the span being updated.
void displayFlatColor(MColorArray& colors, const MColor& color)
{
    for (unsigned i = 0; i < colors.length(); ++i)
        colors[i] = color;
}

// Colour i = (w, w, w, 1) with w the value at values + i * stride; vertices at or beyond valueCount
// are unknown.
void displayWhiteWeightRamp(Span span, MColorArray& colors, const double* values, unsigned stride,
                            unsigned valueCount)
{
    for (unsigned i = span.begin; i < span.end; ++i) {
        if (i >= valueCount) {
            colors[i] = DisplayColors::colorUnknownVertice;
            continue;
        }
        // stride steps over row-major rows: with 4 influences, vertex 3 reads values[12]; a stride
        // of 1 reads a plain per-vertex array.
        const float w = static_cast<float>(values[static_cast<std::size_t>(i) * stride]);
        colors[i] = MColor(w, w, w, 1.0f);
    }
}

// True as soon as any weight in the row exceeds SMALL_NUMBER_LAMBDA; a row of near-zero weights
// counts as empty.
bool vertexHasInfluenceWeights(const double* row, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        if (row[i] > SMALL_NUMBER_LAMBDA)
            return true;
    return false;
}

// Red where the layer has no weights (the mask has nothing to act on), else grey to white, with
// partial values tinted yellow; zero is black.
void displayMaskWeights(Span span, MColorArray& colors, const SkinLayer& layer)
{
    const double* mask = layer.mask.getWeights();
    const unsigned maskCount = layer.mask.getSize();
    const InfluenceWeightsMap& weights = layer.weights;
    const bool hasWeights = weights.isInitialized();
    for (unsigned j = span.begin; j < span.end; ++j) {
        if (j >= maskCount) {
            colors[j] = DisplayColors::colorUnknownVertice;
            continue;
        }
        const double m = mask[j];
        const float mf = static_cast<float>(m);
        // Checked in this order: no weights at all gives red scaled by the mask; a mask near zero
        // gives black; a vertex past the weights or with an empty row gives red; above 0.99 gives
        // grey to white; anything else is yellow-tinted, e.g. m = 0.5 gives (0.5, 0.5, 0.3).
        if (!hasWeights)
            colors[j] = MColor(mf, 0.0f, 0.0f, 1.0f);
        else if (isCloseToZero(m))
            colors[j] = DisplayColors::zeroValueColor;
        else if (j >= weights.getNumVerts() || !vertexHasInfluenceWeights(weights.getVertWeights(j), weights.getNumInfluences()))
            colors[j] = MColor(mf, 0.0f, 0.0f, 1.0f);
        else if (m > 0.99)
            colors[j] = MColor(mf, mf, mf, 1.0f);
        else
            colors[j] = MColor(mf, mf, static_cast<float>(MASK_PARTIAL_BLUE * m), 1.0f);
    }
}

// A colour from the influenceColors attribute, keyed by logical index, wins; otherwise the palette
// is cycled by column, e.g. column 12 with ten palette colours gives palette[2].
MColor getInactiveInfluenceColor(unsigned logical, unsigned column, const std::map<unsigned, MColor>& colorMap)
{
    const auto found = colorMap.find(logical);
    if (found != colorMap.end())
        return found->second;
    const MColorArray& palette = vxLayerColorDisplayNode::influenceColors;
    return palette.length() ? palette[column % palette.length()] : DisplayColors::emptyInfluenceColor;
}

// Sum of column colours times weights; the painted influence of a leaf layer is white.
void displayColorizedWeights(Span span, MColorArray& colors, const std::map<unsigned, MColor>& colorMap,
                             const SkinLayer& layer)
{
    const InfluenceWeightsMap& weights = layer.weights;
    // The painted influence is only highlighted when the target is an influence the weights hold
    // and the layer has no children; highlighted is its physical column.
    const int target = layer.getCurrPaintTarget();
    const bool highlight = layer.currTargetIsInfluence() && layer.getChildren().empty() &&
                           weights.hasLogicalInfluence(static_cast<unsigned>(target));
    const unsigned highlighted = highlight ? weights.getPhysicalIndex(static_cast<unsigned>(target)) : 0;

    // Column colours, looked up once per evaluation rather than once per vertex.
    unsigned columnCount = 0;
    // Counts the physical columns present from 0 upward, stopping at the first gap, then caps that
    // count at the number of influences so rows are never read past their width.
    while (weights.hasPhysicalInfluence(columnCount))
        ++columnCount;
    columnCount = std::min(columnCount, weights.getNumInfluences());
    std::vector<MColor> columnColors(columnCount);
    for (unsigned j = 0; j < columnCount; ++j)
        columnColors[j] = highlight && j == highlighted
                              ? DisplayColors::currentInfluenceColor
                              : getInactiveInfluenceColor(weights.getLogicalIndex(j), j, colorMap);

    for (unsigned i = span.begin; i < span.end; ++i) {
        if (i >= weights.getNumVerts()) {
            colors[i] = DisplayColors::colorUnknownVertice;
            continue;
        }
        MColor c(0.0f, 0.0f, 0.0f, 1.0f);
        // Uninitialised weights leave every vertex of the span black.
        if (weights.isInitialized()) {
            const double* row = weights.getVertWeights(i);
            for (unsigned j = 0; j < columnCount; ++j) {
                const double w = row[j];
                // Weights below MIN_VISIBLE_WEIGHT are skipped; the rest add their column colour
                // scaled by the weight, with no clamping here, so two columns of 0.6 in red and
                // yellow sum to (1.2, 0.6, 0).
                if (w < MIN_VISIBLE_WEIGHT)
                    continue;
                c += columnColors[j] * static_cast<float>(w);
            }
        }
        colors[i] = c;
    }
}

} // namespace

// A small code for what data the view can show, compared between evaluations so that, e.g., a mask
// becoming initialised forces a full recolour. For the mask target bit 1 means the mask exists and
// bit 2 means weights exist, giving 0 to 3; other targets give 0 or 1.
int vxLayerColorDisplayNode::viewKind(const SkinLayer& layer, int mode)
{
    const int target = layer.getCurrPaintTarget();
    if (target == SkinLayer::PAINT_TARGET_MASK)
        return (layer.mask.isInitialized() ? 1 : 0) | (layer.weights.isInitialized() ? 2 : 0);
    if (target == SkinLayer::PAINT_TARGET_DQ)
        return layer.dqWeights.isInitialized() ? 1 : 0;
    if (target < 0)
        return 0;
    const bool hasColumn = layer.weights.hasLogicalInfluence(static_cast<unsigned>(target));
    if (mode == DISPLAY_MODE_WHITE_RAMP)
        return hasColumn ? 1 : 0;
    // In the colourised mode the influence counts only on a leaf layer, matching when
    // displayColorizedWeights highlights it.
    return hasColumn && layer.getChildren().empty() ? 1 : 0;
}

void vxLayerColorDisplayNode::calculateColors(const VertexRange& range, const SkinLayer& layer, MColorArray& colors,
                                              int mode, const std::map<unsigned, MColor>& colorMap)
{
    // Only the vertices of range below the colour array's length are written; flat fills below
    // ignore the span.
    const Span span = clip(range, colors.length());
    const int target = layer.getCurrPaintTarget();
    if (target == SkinLayer::PAINT_TARGET_MASK) {
        if (layer.mask.isInitialized())
            displayMaskWeights(span, colors, layer);
        else
            displayFlatColor(colors, DisplayColors::emptyMaskColor);
    } else if (target == SkinLayer::PAINT_TARGET_DQ) {
        if (layer.dqWeights.isInitialized())
            displayWhiteWeightRamp(span, colors, layer.dqWeights.getWeights(), 1, layer.dqWeights.getSize());
        else
            displayFlatColor(colors, DisplayColors::emptyMaskColor);
    } else if (target >= 0) {
        const unsigned influence = static_cast<unsigned>(target);
        if (mode != DISPLAY_MODE_WHITE_RAMP) {
            displayColorizedWeights(span, colors, colorMap, layer);
        } else if (const double* column = layer.weights.getLogicalInfluence(influence)) {
            displayWhiteWeightRamp(span, colors, column, layer.weights.getNumInfluences(),
                                   layer.weights.getNumVerts());
        } else {
            displayFlatColor(colors, DisplayColors::emptyInfluenceColor);
        }
    } else {
        displayFlatColor(colors, DisplayColors::emptyInfluenceColor);
    }
}

// ---- node

void* vxLayerColorDisplayNode::creator()
{
    return new vxLayerColorDisplayNode();
}

namespace {

// A typed mesh attribute, not storable, connectable, added to the node type being initialised.
MStatus createMeshAttribute(const char* longName, const char* shortName, MObject& target)
{
    MStatus status;
    MFnTypedAttribute typed;
    target = typed.create(longName, shortName, MFnData::kMesh, MObject::kNullObj, &status);
    if (!status)
        return status;
    // The mesh is not written to the scene; it comes through connections.
    typed.setStorable(false);
    typed.setConnectable(true);
    return MPxNode::addAttribute(target);
}

// An array of double matrices, storable and connectable.
MStatus createMatrixArrayAttribute(const char* longName, const char* shortName, MObject& target)
{
    MStatus status;
    MFnMatrixAttribute matrix;
    target = matrix.create(longName, shortName, MFnMatrixAttribute::kDouble, &status);
    if (!status)
        return status;
    matrix.setStorable(true);
    matrix.setConnectable(true);
    matrix.setArray(true);
    return MPxNode::addAttribute(target);
}

} // namespace

MStatus vxLayerColorDisplayNode::initialize()
{
    MStatus status;
    CHECK_MSTATUS_AND_RETURN_IT(createMeshAttribute("inMesh", "im", attrInMesh));
    CHECK_MSTATUS_AND_RETURN_IT(createMeshAttribute("preSkinClusterMesh", "psm", attrPreSkinClusterMesh));
    CHECK_MSTATUS_AND_RETURN_IT(createMeshAttribute("outMesh", "om", attrOutMesh));

    MFnNumericAttribute numeric;
    // Colours keyed by logical influence index; read only until the first colour is found.
    attrInfluenceColors = numeric.createColor("influenceColors", "ic", &status);
    CHECK_MSTATUS_AND_RETURN_IT(status);
    numeric.setStorable(false);
    numeric.setConnectable(false);
    numeric.setArray(true);
    CHECK_MSTATUS_AND_RETURN_IT(addAttribute(attrInfluenceColors));

    // Its value is never read; setting it only dirties outMesh through attributeAffects.
    attrInEvalTrigger = numeric.create("inEvalTrigger", "iet", MFnNumericData::kInt, 0, &status);
    CHECK_MSTATUS_AND_RETURN_IT(status);
    numeric.setStorable(false);
    numeric.setConnectable(false);
    CHECK_MSTATUS_AND_RETURN_IT(addAttribute(attrInEvalTrigger));

    CHECK_MSTATUS_AND_RETURN_IT(createMatrixArrayAttribute("bindPreMatrix", "bpm", attrBindPreMatrix));
    CHECK_MSTATUS_AND_RETURN_IT(createMatrixArrayAttribute("matrix", "mtx", attrInfluenceMatrix));

    attrInfluenceWeightsMode = numeric.create("influenceWeightsMode", "iwm", MFnNumericData::kInt, 0, &status);
    CHECK_MSTATUS_AND_RETURN_IT(status);
    numeric.setStorable(true);
    numeric.setConnectable(true);
    CHECK_MSTATUS_AND_RETURN_IT(addAttribute(attrInfluenceWeightsMode));

    // Every input dirties outMesh, so any change reaches compute.
    for (const MObject* input : {&attrInMesh, &attrInEvalTrigger, &attrInfluenceWeightsMode, &attrBindPreMatrix,
                                 &attrInfluenceMatrix, &attrInfluenceColors, &attrPreSkinClusterMesh})
        attributeAffects(*input, attrOutMesh);
    return MStatus::kSuccess;
}

vxLayerColorDisplayNode::vxLayerColorDisplayNode() = default;

vxLayerColorDisplayNode::~vxLayerColorDisplayNode() = default;

// Lets the host treat the output as the input mesh passed through; other plugs map to nothing.
MPlug vxLayerColorDisplayNode::passThroughToOne(const MPlug& plug) const
{
    if (plug == attrInMesh)
        return MPlug(thisMObject(), attrOutMesh);
    return MPlug();
}

// The cached manager is kept while its data node's handle stays valid; otherwise the search runs
// again on each evaluation.
void vxLayerColorDisplayNode::detectLayerManager()
{
    if (manager && dataNode.isValid())
        return;
    // The owning data node is gone (deleted, or taken back by an undo): its manager may be too.
    manager = nullptr;
    dataNode = MObjectHandle();
    colorsValid = false;

    MPlug output(thisMObject(), attrOutMesh);
    MPlugArray destinations;
    output.connectedTo(destinations, false, true);
    for (unsigned i = 0; i < destinations.length(); ++i) {
        MObject node = destinations[i].node();
        if (!node.hasFn(MFn::kMesh) || !node.hasFn(MFn::kDagNode))
            continue;
        MDagPath path;
        if (!MDagPath::getAPathTo(node, path))
            continue;
        // The last mesh decides, even when it has no manager.
        manager = nullptr;
        dataNode = MObjectHandle();
        // Null when no skin cluster is found for the mesh, leaving this mesh without a manager.
        MObject skinCluster = SkinLayerManager::findManagerAttachPoint(path);
        if (skinCluster.isNull())
            continue;
        MObject dataObject;
        SkinLayerManagerHolder* data = SkinLayerManager::findRelatedDataNode(skinCluster, &dataObject);
        if (!data)
            continue;
        manager = data->getManager();
        // The handle is set only with a manager, so an evaluation that finds none searches again
        // next time.
        if (manager)
            dataNode = MObjectHandle(dataObject);
    }
}

// The array is sparse: i walks physical elements while elementIndex gives the logical index used
// as the key. A failed read leaves the map unchanged.
void vxLayerColorDisplayNode::readInfluenceColors(MDataBlock& block)
{
    MStatus status;
    MArrayDataHandle elements = block.inputArrayValue(attrInfluenceColors, &status);
    if (!status)
        return;
    const unsigned count = elements.elementCount();
    for (unsigned i = 0; i < count; ++i) {
        if (!elements.jumpToArrayElement(i))
            break;
        const unsigned logical = elements.elementIndex();
        MDataHandle element = elements.inputValue();
        const float3& rgb = element.asFloat3();
        influenceColorMap[logical] = MColor(rgb[0], rgb[1], rgb[2], 1.0f);
    }
}

// CHECK_STATUS throws on a failed status; the throw is caught in compute.
void vxLayerColorDisplayNode::colorOutput(MDataBlock& block)
{
    // The mesh goes through first, so that nothing that fails later can take it from the shape.
    MStatus status;
    MDataHandle input = block.inputValue(attrInMesh, &status);
    CHECK_STATUS("could not read the display node's input mesh", status);
    MDataHandle output = block.outputValue(attrOutMesh, &status);
    CHECK_STATUS("could not write the display node's output mesh", status);
    CHECK_STATUS("could not pass the mesh through the display node", output.copy(input));

    // Once the map holds a colour, the attribute is not read again.
    bool recolorAll = false;
    if (influenceColorMap.empty()) {
        readInfluenceColors(block);
        // Newly read colours change the colourised view everywhere, so all vertices are
        // recoloured.
        recolorAll = !influenceColorMap.empty();
    }

    detectLayerManager();
    if (!manager)
        return;

    // The vertex count the layers were stored for, compared with the output mesh below.
    const unsigned vertexCount = manager->getMeshVertCount();
    MObject outMesh = output.asMesh();
    MFnMesh meshFn(outMesh, &status);
    // A mesh whose vertex count no longer matches the layers passes through uncoloured.
    if (!status || meshFn.numVertices() != static_cast<int>(vertexCount) || vertexCount == 0)
        return;

    DisplayUpdater& updater = manager->getDisplayUpdater();
    const SkinLayer* layer = manager->getCurrentLayer();
    const int mode = block.inputValue(attrInfluenceWeightsMode).asInt();
    ShownView view;
    view.manager = manager;
    view.layerId = layer ? layer->getID() : -1;
    view.paintTarget = layer ? layer->getCurrPaintTarget() : SkinLayer::PAINT_TARGET_UNDEFINED;
    view.mode = mode;
    view.kind = layer ? viewKind(*layer, mode) : 0;
    // Example: switching the paint target from the mask to an influence makes view differ from
    // shown, so the marked range is replaced by all vertices.
    if (!colorsValid || !(view == shown) || colors.length() != vertexCount)
        recolorAll = true;
    // An empty marked range also means a full recolour, so an evaluation with nothing marked still
    // shows correct colours.
    if (updater.range.empty() || recolorAll)
        updater.range.setToAllVerts(vertexCount);

    // Keeps the colours of vertices outside the updated range from earlier evaluations.
    colors.setLength(vertexCount);
    if (layer)
        calculateColors(updater.range, *layer, colors, mode, influenceColorMap);
    else
        displayFlatColor(colors, DisplayColors::emptyInfluenceColor);
    shown = view;
    colorsValid = true;

    // The index list is the identity 0..n-1; only new entries are filled, e.g. growing from 3 to 5
    // appends 3 and 4.
    if (vertexIndexes.length() != colors.length()) {
        const unsigned old = vertexIndexes.length();
        vertexIndexes.setLength(colors.length());
        for (unsigned i = old; i < colors.length(); ++i)
            vertexIndexes[i] = static_cast<int>(i);
    }
    meshFn.setVertexColors(colors, vertexIndexes);
    // Reached only after the colours are set; an exception earlier leaves the updater's range as
    // it was.
    updater.reset();
}

MStatus vxLayerColorDisplayNode::compute(const MPlug& plug, MDataBlock& block)
{
    // Every plug is marked clean and success is returned even after an error, so the host keeps
    // the mesh that was passed through.
    block.setClean(plug);
    if (plug != attrOutMesh)
        return MStatus::kSuccess;
    try {
        colorOutput(block);
    } catch (const std::exception& error) {
        // The host gets the mesh as far as it came; colours of a failed evaluation are not trusted.
        colorsValid = false;
        MString message = "vxSkinLayerDisplay: ";
        message += error.what();
        MGlobal::displayError(message);
    } catch (...) {
        colorsValid = false;
    }
    return MStatus::kSuccess;
}
