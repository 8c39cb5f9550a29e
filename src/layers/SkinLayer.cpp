#include "layers/SkinLayer.h"

#include "core/Normalization.h"
#include "core/ParallelVertexRange.h"
#include "core/StatusException.h"
#include "core/Tolerance.h"
#include "core/WeightTransferAssociation.h"
#include "core/WeightsChange.h"
#include "core/utils.h"
#include "layers/LayerWeightsChange.h"
#include "layers/MirrorSetup.h"
#include "layers/SkinLayerManager.h"
#include "layers/flattener.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MGlobal.h>
#include <maya/MIntArray.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <set>
#include <string>

namespace {

const unsigned ALL_CHANGE_TYPES = Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ;

// Found on the first skin cluster met and used for every skin cluster afterwards.
MObject attrWeightList;
MObject attrWeights;

void discoverSkinClusterAttributes(MFnSkinCluster& skinCluster)
{
    if (!attrWeights.isNull())
        return;
    attrWeightList = skinCluster.findPlug("weightList").attribute();
    Utils::findChildAttr(attrWeightList, "weights", attrWeights);
}

MString numberText(double value)
{
    MString text;
    text += value;
    return text;
}

// ---- painting one vertex

using namespace SkinLayerPaintGlobals;

typedef SkinLayerUndoRedo::WeightsChange<SkinLayerUndoRedo::VertexWeightData, SkinLayerWeightList> ListJournal;

// The mask or the blend weights. Bits are what a change of the list is reported with.
void setListPaintValue(SkinLayer& layer, SkinLayerWeightList& list, PaintMode mode, double intensity,
                       double value, unsigned vertex, ListJournal& journal, unsigned bits)
{
    SkinLayerManager& manager = layer.getManager();
    if (!list.isInitialized() && (mode == pmScale || mode == pmSmooth || mode == pmSharpen))
        return;
    // Recorded before the list is created, so that undoing the stroke releases it again.
    journal.saveUndoInfo(list, vertex);
    const unsigned vertexCount = manager.getMeshVertCount();
    if (!list.isInitialized()) {
        list.resize(vertexCount, 0.0);
        layer.wholeLayerChanged(bits);
    }
    // A list shorter than the mesh is grown as it mixes: vertices beyond a mask are opaque, beyond
    // blend weights they add nothing.
    if (list.getSize() < vertexCount)
        list.resize(vertexCount, &list == &layer.mask ? 1.0 : 0.0);

    const double s = manager.getSelectionWeight().multipliedByVertexWeight(vertex, value);
    manager.getPaintStrokeInfo().setWeight(vertex, intensity * s);
    if (isCloseToZero(s))
        return;

    const double t = s * intensity;
    double x = list.getWeight(vertex);
    if (mode == pmSmooth)
        x = blendValue(x, list.neighbourSum(vertex, manager.getNeighbourInfo()), t);
    else if (mode == pmSharpen)
        x = applySharpenList(x, t);
    else
        apply(mode, x, s, intensity);
    list.setWeight(vertex, clamp(x, 0.0, 1.0));
    layer.vertexChanged(vertex, bits);
}

// Smoothing blends every mapped cell towards its neighbours' and the row total towards theirs.
void smoothInfluenceRow(InfluenceWeightsMap& weights, unsigned vertex, double sum, double t,
                        NeighbourAssociationInfo& neighbours)
{
    double* row = weights.getVertWeights(vertex);
    for (unsigned c = 0; weights.hasPhysicalInfluence(c); ++c)
        row[c] = clamp(blendValue(row[c], weights.sumNeighbourInfluenceWeight(vertex, c, neighbours), t), 0.0, 1.0);
    const double target = blendValue(sum, weights.sumNeightbourOpacity(vertex, neighbours), t);
    Normalization::normalizeToExactSum(weights, static_cast<int>(vertex), target);
}

// Sharpening treats the unassigned remainder of the row as one more value: the row ends up summing
// to 1 minus the remainder's sharpened share.
void sharpenInfluenceRow(InfluenceWeightsMap& weights, unsigned vertex, double sum, double t)
{
    if (isCloseToZero(sum))
        return;
    double* row = weights.getVertWeights(vertex);
    const unsigned count = weights.getNumInfluences();
    double r = applySharpen(1.0 - clamp(sum, 0.0, 1.0), t);
    for (unsigned p = 0; p < count; ++p)
        r += applySharpen(row[p], t);
    // Only a row of damaged (negative) cells can leave nothing to scale by.
    if (!(r > 0.0))
        return;
    for (unsigned p = 0; p < count; ++p)
        row[p] = applySharpen(row[p], t) / r;
}

void setInfluencePaintValue(SkinLayer& layer, PaintMode mode, double intensity, double value, unsigned vertex,
                            LayerWeightsChange& change)
{
    SkinLayerManager& manager = layer.getManager();
    InfluenceWeightsMap& weights = layer.weights;
    const bool hasTarget = layer.currTargetIsDefined();
    const unsigned logical = static_cast<unsigned>(layer.getCurrPaintTarget());
    if (hasTarget && !weights.hasLogicalInfluence(logical)) {
        if (weights.getNumVerts() == 0)
            weights.addInfluenceMapping(manager.getMeshVertCount(), logical);
        else
            weights.addInfluenceMapping(logical);
    }
    change.weightsChange.saveUndoInfo(weights, vertex);

    const double s = manager.getSelectionWeight().multipliedByVertexWeight(vertex, value);
    manager.getPaintStrokeInfo().setWeight(vertex, intensity * s);
    // A layer without rows (smoothing or sharpening without a target) has nothing to paint.
    if (isCloseToZero(s) || vertex >= weights.getNumVerts())
        return;

    const double sum = weights.vertexWeightSum(vertex);
    if (mode == pmSmooth || mode == pmSharpen) {
        // A blend beyond its ends (t outside [0, 1], from an intensity or brush value outside
        // [0, 1]) would push the row total above 1, or the sharpened cells below 0: t is held to
        // [0, 1].
        const double t = clamp(s * intensity, 0.0, 1.0);
        if (mode == pmSmooth)
            smoothInfluenceRow(weights, vertex, sum, t, manager.getNeighbourInfo());
        else
            sharpenInfluenceRow(weights, vertex, sum, t);
        return;
    }

    const unsigned p = weights.getPhysicalIndex(logical);
    double& cell = *weights.getVertWeights(vertex, p);
    const double old = cell;
    apply(mode, cell, s, intensity);
    cell = clamp(cell, 0.0, 1.0);
    const double painted = cell;
    if (redistributeRemovedWeight && painted < old) {
        if (isCloseTo(sum, old)) {
            // The painted influence held all of the vertex's weight: there is nowhere to put it.
            cell = old;
            manager.getPaintStrokeInfo().couldNotRedistribute = true;
        } else {
            Normalization::normalizeOthersToExactSum(weights, static_cast<int>(vertex), sum - painted, p);
        }
    } else {
        Normalization::capOthersToMaxValue(weights, static_cast<int>(vertex), 1.0 - painted, p);
    }
}

// Row vertex becomes its mirror image in the layer's own weights, at full strength.
void remirrorVertex(SkinLayer& layer, unsigned vertex, LayerWeightsChange& change)
{
    change.weightsChange.saveUndoInfo(layer.weights, vertex);
    layer.weights.transferWeights(layer.weights, vertex, layer.getManager().getMirrorAssoc(), 1.0);
    layer.vertexChanged(vertex, Flattener::CHANGE_TYPE_WEIGHTS);
}

} // namespace

SkinLayer::SkinLayer(int id, SkinLayerManager& manager) : manager(manager), id(id) {}

bool SkinLayer::isRoot() const
{
    return this == manager.getRootLayer();
}

void SkinLayer::setParent(SkinLayer* newParent, int index)
{
    if (newParent && isRoot())
        throwStatusException("the root layer can't be given a parent", MStatus::kInvalidParameter);
    if (newParent && (newParent == this || newParent->hasParent(this)))
        throwStatusException("Can't create circular dependency", MStatus::kInvalidParameter);

    Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
    if (parent) {
        std::vector<SkinLayer*>& siblings = parent->children;
        auto position = std::find(siblings.begin(), siblings.end(), this);
        assert(position != siblings.end());
        siblings.erase(position);
        parent->wholeLayerChanged(ALL_CHANGE_TYPES);
    }
    parent = newParent;
    if (newParent) {
        std::vector<SkinLayer*>& siblings = newParent->children;
        if (index < 0 || index >= static_cast<int>(siblings.size()))
            siblings.push_back(this);
        else
            siblings.insert(siblings.begin() + index, this);
        weights.setParentMap(&newParent->weights);
        newParent->wholeLayerChanged(ALL_CHANGE_TYPES);
    }
    // The current layer leaves the tree with this layer when it is this layer or below it.
    SkinLayer* current = manager.getCurrentLayer();
    if (current && !current->hasParent(manager.getRootLayer()))
        manager.setCurrentLayer(nullptr);
}

bool SkinLayer::hasParent(const SkinLayer* p) const
{
    for (const SkinLayer* ancestor = parent; ancestor; ancestor = ancestor->parent)
        if (ancestor == p)
            return true;
    return false;
}

int SkinLayer::getChildIndex(const SkinLayer* child) const
{
    auto position = std::find(children.begin(), children.end(), child);
    if (position == children.end())
        return LAYER_POSITION_UNDEFINED;
    return static_cast<int>(position - children.begin());
}

int SkinLayer::getIndex() const
{
    return parent ? parent->getChildIndex(this) : LAYER_POSITION_UNDEFINED;
}

void SkinLayer::setName(const MString& newName)
{
    name = newName;
}

void SkinLayer::setOpacity(double value)
{
    opacity = value;
    wholeLayerChanged(ALL_CHANGE_TYPES);
}

void SkinLayer::setEnabled(bool value)
{
    enabled = value;
    wholeLayerChanged(ALL_CHANGE_TYPES);
}

void SkinLayer::setCurrPaintTarget(int target)
{
    currPaintTarget = target;
    manager.getDisplayUpdater().updateWholeMesh();
}

double SkinLayer::getVertexOpacity(unsigned vertex) const
{
    double result = opacity;
    if (mask.isInitialized() && vertex < mask.getSize())
        result *= mask.getWeight(vertex);
    if (!(result > 0.0)) // NaN counts as 0
        return 0.0;
    return std::min(result, 1.0);
}

void SkinLayer::setPaintValue(PaintMode mode, bool mirror, double intensity, double value, unsigned vertex,
                              LayerWeightsChange& change)
{
    const unsigned vertexCount = manager.getMeshVertCount();
    if (vertex >= vertexCount)
        throwStatusException(("cannot paint vertex " + std::to_string(vertex) + ": the mesh has " +
                              std::to_string(vertexCount) + " vertices")
                                 .c_str(),
                             MStatus::kInvalidParameter);
    if (!std::isfinite(value) || !std::isfinite(intensity))
        throwStatusException(("cannot paint with brush value " + std::to_string(value) + " and intensity " +
                              std::to_string(intensity))
                                 .c_str(),
                             MStatus::kInvalidParameter);
    if (mode < pmReplace || mode > pmSharpen)
        throwStatusException(("paint operation " + std::to_string(static_cast<int>(mode)) +
                              " is not 1 (replace), 2 (add), 3 (scale), 4 (smooth) or 5 (sharpen)")
                                 .c_str(),
                             MStatus::kInvalidParameter);

    // Below the blend weights' target no number names anything: painting it would give the layer a
    // column for a logical influence that no skin cluster can have.
    if (currPaintTarget < PAINT_TARGET_DQ)
        throwStatusException(("cannot paint target " + std::to_string(currPaintTarget) +
                              ": it is not an influence, the mask or the blend weights")
                                 .c_str(),
                             MStatus::kInvalidParameter);

    if (mode != pmSmooth && mode != pmSharpen && !currTargetIsDefined())
        return;
    // Without a target, smoothing and sharpening paint the whole influence row.
    refuseOverwrittenByMix(currTargetIsDefined() ? currPaintTarget : 0, "paint the weights");

    if (currPaintTarget == PAINT_TARGET_DQ) {
        Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
        setListPaintValue(*this, dqWeights, mode, intensity, value, vertex, change.dqChange,
                          Flattener::CHANGE_TYPE_DQ);
        return;
    }
    if (currPaintTarget == PAINT_TARGET_MASK) {
        Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
        // The mask scales this layer's blend weights in the mix as well as its influence weights.
        const unsigned bits = dqWeights.isInitialized() ? ALL_CHANGE_TYPES : Flattener::CHANGE_TYPE_WEIGHTS;
        setListPaintValue(*this, mask, mode, intensity, value, vertex, change.maskChange, bits);
        return;
    }

    // The painted vertex and each mirrored vertex are mixed on their own: a mirrored vertex may lie
    // anywhere in the mesh's vertex order, and one pass over the span between them would remix the
    // vertices in between, up to the whole mesh, for every sample. Under a caller's suspension (a
    // flood) the reports still gather into one pass.
    setInfluencePaintValue(*this, mode, intensity, value, vertex, change);
    vertexChanged(vertex, Flattener::CHANGE_TYPE_WEIGHTS);
    if (mirror && manager.getMirrorAssoc().isInitialized()) {
        // Mirror images are recomputed from the painted row: a vertex on the mirror plane, which
        // depends on itself, is mirrored in place only after the others have read it.
        const VertexTransferInfo& info = manager.getMirrorAssoc().vertexAssociations.getVertexTransferInfo(vertex);
        bool ownImage = false;
        for (unsigned dependent : info.dependents) {
            if (dependent == vertex)
                ownImage = true;
            else
                remirrorVertex(*this, dependent, change);
        }
        if (ownImage)
            remirrorVertex(*this, vertex, change);
    }
}

bool SkinLayer::isOverwrittenByMix(int target) const
{
    if (children.empty() || target == PAINT_TARGET_MASK)
        return false;
    if (target == PAINT_TARGET_DQ)
        return isRoot();
    return true;
}

void SkinLayer::refuseOverwrittenByMix(int target, const char* edit) const
{
    if (!isOverwrittenByMix(target))
        return;
    const std::string message = std::string("cannot ") + edit + " of layer " + shownText(name) +
                                ": a layer with children holds the mix of its children";
    throwStatusException(message.c_str(), MStatus::kInvalidParameter);
}

void SkinLayer::vertexChanged(unsigned vertex, unsigned changeTypes)
{
    manager.getFlattener().vertexChanged(*this, vertex, changeTypes);
}

void SkinLayer::wholeLayerChanged(unsigned changeTypes)
{
    manager.getFlattener().wholeLayerChanged(*this, changeTypes);
}

void SkinLayer::listInfluences(MDagPathArray& paths, MIntArray& indexes, bool onlyUsed) const
{
    if (!manager.hasSkinCluster()) {
        for (unsigned p = 0; weights.hasPhysicalInfluence(p); ++p) {
            const unsigned logical = weights.getLogicalIndex(p);
            if (!onlyUsed || weights.isLogicalInfluenceUsed(logical))
                indexes.append(static_cast<int>(logical));
        }
        return;
    }
    MStatus status;
    MObject node = manager.getSkinCluster();
    MFnSkinCluster skinFn(node, &status);
    if (!status)
        return;
    MDagPathArray influences;
    skinFn.influenceObjects(influences);
    for (unsigned int i = 0; i < influences.length(); ++i) {
        const unsigned logical = skinFn.indexForInfluenceObject(influences[i]);
        if (onlyUsed && !weights.isLogicalInfluenceUsed(logical))
            continue;
        paths.append(influences[i]);
        indexes.append(static_cast<int>(logical));
    }
}

namespace {

// Cells of the skin cluster's rows as a layer holds them: read as single-precision values and
// widened back.
double asLayerCell(double value)
{
    return static_cast<double>(static_cast<float>(value));
}

// True when indices holds expected's first indices.length() values (callers match the lengths).
bool sameIndices(const MIntArray& indices, const std::vector<int>& expected)
{
    for (unsigned i = 0; i < indices.length(); ++i)
        if (indices[i] != expected[i])
            return false;
    return true;
}

// The vertex-major values of every influence at every vertex of the mesh at path, as the skin
// cluster's getWeights gives them; false when it refuses (a mesh that it does not deform, or with
// more vertices than it deforms) or gives another count.
bool readSkinClusterWeights(MFnSkinCluster& skinFn, const MDagPath& path, unsigned vertexCount,
                            unsigned influenceCount, MDoubleArray& values)
{
    unsigned count = 0;
    const MStatus status = skinFn.getWeights(path, Utils::completeVertexComponent(vertexCount), values, count);
    return status && count == influenceCount &&
           values.length() == static_cast<std::size_t>(vertexCount) * influenceCount;
}

// What the steps of filling a layer from its skin cluster share: the skin cluster and its mesh,
// the logical index of each influence in skin cluster order, the layer's row count, and the values
// of every cell when they were read at once (values null when they are read cell by cell).
struct SkinClusterFill {
    explicit SkinClusterFill(MFnSkinCluster& skinFn) : skinFn(skinFn) {}
    SkinClusterFill(const SkinClusterFill&) = delete;
    SkinClusterFill& operator=(const SkinClusterFill&) = delete;

    MFnSkinCluster& skinFn;
    MDagPath meshPath;
    std::vector<unsigned> logicals;
    unsigned influenceCount = 0;
    unsigned vertexCount = 0;
    MDoubleArray readHere;
    const MDoubleArray* values = nullptr;
};

// Gives the layer a row per mesh vertex and a column per logical index of the skin cluster.
void mapSkinClusterInfluences(SkinClusterFill& fill, InfluenceWeightsMap& weights, unsigned meshVertCount)
{
    MDagPathArray influences;
    fill.skinFn.influenceObjects(influences);
    for (unsigned int i = 0; i < influences.length(); ++i)
        fill.logicals.push_back(fill.skinFn.indexForInfluenceObject(influences[i]));
    fill.influenceCount = influences.length();
    weights.resize(meshVertCount, fill.influenceCount, false);
    weights.addInfluenceMappings(fill.logicals.data(), fill.logicals.size());
    fill.vertexCount = weights.getNumVerts();
}

// The values come in one read of every vertex when column j of the layer is influence j of the
// skin cluster (two influences of one logical index share a column): readWeights when it holds
// them all, else the skin cluster's. Sets fill.values when the cells were filled so.
void fillSkinClusterCellsAtOnce(SkinClusterFill& fill, InfluenceWeightsMap& weights, const MDoubleArray* readWeights)
{
    const unsigned influenceCount = fill.influenceCount;
    bool columnPerInfluence = weights.getNumInfluences() == influenceCount;
    for (unsigned j = 0; j < influenceCount && columnPerInfluence; ++j)
        columnPerInfluence = weights.getPhysicalIndex(fill.logicals[j]) == j;
    const std::size_t cellCount = static_cast<std::size_t>(fill.vertexCount) * influenceCount;
    if (columnPerInfluence && cellCount != 0) {
        if (readWeights && readWeights->length() == cellCount)
            fill.values = readWeights;
        else if (readSkinClusterWeights(fill.skinFn, fill.meshPath, fill.vertexCount, influenceCount, fill.readHere))
            fill.values = &fill.readHere;
    }
    if (!fill.values)
        return;
    // On the host threads: the layer's cells are fresh memory, and the first touch of each page
    // costs more than the copy.
    const MDoubleArray& from = *fill.values;
    double* to = weights.getVertWeights();
    auto copy = [&from, to, influenceCount](const VertexRange& part) {
        const std::size_t end = (std::size_t(part.last) + 1) * influenceCount;
        for (std::size_t i = std::size_t(part.first) * influenceCount; i < end; ++i)
            to[i] = asLayerCell(from[static_cast<unsigned>(i)]);
    };
    ParallelVertexRange::forEach(ParallelVertexRange::positions(0, fill.vertexCount), copy);
}

// The existing rows and their elements decide the warnings, and give the values when they were
// not read at once (a missing element reads 0, as the fresh cell is). A row's elements and the
// mapped columns are walked together, both in ascending logical index.
void readSkinClusterRows(const SkinClusterFill& fill, InfluenceWeightsMap& weights)
{
    std::vector<std::pair<unsigned, unsigned>> columnOfLogical; // (logical, column)
    for (unsigned j = 0; j < fill.influenceCount; ++j)
        columnOfLogical.emplace_back(fill.logicals[j], weights.getPhysicalIndex(fill.logicals[j]));
    std::sort(columnOfLogical.begin(), columnOfLogical.end());
    // The distinct mapped logical indices, ascending: a row whose elements are exactly these (each
    // row of a skin cluster whose every vertex is weighted by every influence) has nothing unmapped.
    std::vector<int> mappedLogicals;
    for (const auto& [logical, column] : columnOfLogical)
        if (mappedLogicals.empty() || mappedLogicals.back() != static_cast<int>(logical))
            mappedLogicals.push_back(static_cast<int>(logical));
    std::set<unsigned> unmappedInfluences;
    MPlug weightList = fill.skinFn.findPlug("weightList");
    MIntArray vertices;
    weightList.getExistingArrayAttributeIndices(vertices);
    MPlug cells = weightList.elementByLogicalIndex(0).child(attrWeights);
    MIntArray elements;
    for (unsigned int element = 0; element < vertices.length(); ++element) {
        const unsigned vertex = static_cast<unsigned>(vertices[element]);
        if (vertex >= fill.vertexCount) {
            MString warning;
            warning.format("Varnwick: weight values were found for vertex ^1s but mesh only has ^2s vertices",
                           numberText(vertex), numberText(fill.vertexCount));
            MGlobal::displayWarning(warning);
            continue;
        }
        cells.selectAncestorLogicalIndex(vertex, attrWeightList);
        cells.getExistingArrayAttributeIndices(elements);
        if (fill.values && elements.length() == mappedLogicals.size() && elements.length() != 0 &&
            sameIndices(elements, mappedLogicals))
            continue;
        double* row = weights.getVertWeights(vertex);
        std::size_t next = 0;
        for (unsigned int cell = 0; cell < elements.length(); ++cell) {
            const unsigned logical = static_cast<unsigned>(elements[cell]);
            while (next < columnOfLogical.size() && columnOfLogical[next].first < logical)
                ++next;
            if (next == columnOfLogical.size() || columnOfLogical[next].first != logical)
                unmappedInfluences.insert(logical);
            else if (!fill.values)
                row[columnOfLogical[next].second] = static_cast<double>(cells.elementByLogicalIndex(logical).asFloat());
        }
    }
    for (unsigned logical : unmappedInfluences) {
        MString warning;
        warning.format("Varnwick: weight values were found for invalid influence index ^1s", numberText(logical));
        MGlobal::displayWarning(warning);
    }
}

// When the skin cluster has blend weights, the layer's take them: readBlendWeights when it holds
// one per vertex, else one read of every vertex, else element by element.
void readSkinClusterBlendWeights(const SkinClusterFill& fill, SkinLayerWeightList& dqWeights, unsigned meshVertCount,
                                 const MDoubleArray* readBlendWeights)
{
    MPlug blendWeights = fill.skinFn.findPlug("blendWeights");
    if (blendWeights.numElements() == 0)
        return;
    dqWeights.resize(meshVertCount, 0.0);
    const unsigned count = dqWeights.getSize();
    const MDoubleArray* blendValues =
        readBlendWeights && readBlendWeights->length() == count ? readBlendWeights : nullptr;
    MDoubleArray readBlendHere;
    if (!blendValues &&
        fill.skinFn.getBlendWeights(fill.meshPath, Utils::completeVertexComponent(count), readBlendHere) &&
        readBlendHere.length() == count)
        blendValues = &readBlendHere;
    if (blendValues) {
        for (unsigned v = 0; v < count; ++v)
            dqWeights.setWeight(v, asLayerCell((*blendValues)[v]));
        return;
    }
    for (unsigned int element = 0; element < blendWeights.numElements(); ++element) {
        MPlug value = blendWeights.elementByPhysicalIndex(element);
        const unsigned vertex = value.logicalIndex();
        if (vertex < dqWeights.getSize())
            dqWeights.setWeight(vertex, static_cast<double>(value.asFloat()));
    }
}

} // namespace

void SkinLayer::initializeFromSkinCluster(const MDoubleArray* readWeights, const MDoubleArray* readBlendWeights)
{
    if (!manager.hasSkinCluster())
        return;
    MObject node = manager.getSkinCluster();
    MFnSkinCluster skinFn(node);
    discoverSkinClusterAttributes(skinFn);

    SkinClusterFill fill(skinFn);
    mapSkinClusterInfluences(fill, weights, manager.getMeshVertCount());
    manager.getOutputMeshPath(fill.meshPath);
    fillSkinClusterCellsAtOnce(fill, weights, readWeights);
    readSkinClusterRows(fill, weights);
    readSkinClusterBlendWeights(fill, dqWeights, manager.getMeshVertCount(), readBlendWeights);
    wholeLayerChanged(ALL_CHANGE_TYPES);
}

void SkinLayer::restoreWeights(const WeightsChange& change, const WeightsChange* secondChange)
{
    const bool maskWasInitialized = mask.isInitialized();
    change.restore();
    if (secondChange)
        secondChange->restore();

    const unsigned* listed = change.getRandomAccess();
    if (mask.isInitialized() != maskWasInitialized || !listed) {
        wholeLayerChanged(ALL_CHANGE_TYPES);
        return;
    }
    Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
    for (unsigned i = 0; i < change.getRandomAccessLength(); ++i)
        if (listed[i] < manager.getMeshVertCount())
            vertexChanged(listed[i], ALL_CHANGE_TYPES);
}

void SkinLayer::mergeDown(WeightsChange& change)
{
    const int index = getIndex();
    if (index <= 0 || weights.getNumVerts() == 0)
        return;
    InfluenceWeightsMap& target = parent->children[index - 1]->weights;
    const unsigned vertexCount = weights.getNumVerts();
    if (target.getNumVerts() != vertexCount)
        return;
    change.initializeMapRange(0, vertexCount - 1, target);

    // Columns first, so that the target's rows are not re-allocated inside the vertex loop.
    std::vector<unsigned> logicals;
    for (unsigned p = 0; weights.hasPhysicalInfluence(p); ++p)
        logicals.push_back(weights.getLogicalIndex(p));
    target.addInfluenceMappings(logicals.data(), logicals.size());
    std::vector<unsigned> targetColumns;
    for (unsigned p = 0; weights.hasPhysicalInfluence(p); ++p)
        targetColumns.push_back(target.getPhysicalIndex(weights.getLogicalIndex(p)));

    for (unsigned v = 0; v < vertexCount; ++v) {
        double s = weights.forceWeightCap(v);
        if (!weights.isNormalized(v, s)) {
            Normalization::capWeightsToMaxValue(weights, static_cast<int>(v), 1.0);
            s = 1.0;
        }
        const double o = getVertexOpacity(v);
        double* targetRow = target.getVertWeights(v);
        // A target row summing to 0 gives no finite factor and is left as it is.
        const double factor = (1.0 - s * o) / target.vertexWeightSum(v);
        if (factor <= 1.0)
            for (unsigned p = 0; p < target.getNumInfluences(); ++p)
                targetRow[p] *= factor;
        const double* row = weights.getVertWeights(v);
        for (std::size_t p = 0; p < targetColumns.size(); ++p)
            targetRow[targetColumns[p]] += row[p] * o;
    }
}

namespace {

// Refuses, before anything changes, a mirror that the association cannot carry out.
void checkMirrorable(const MirrorSetup& setup, const WeightTransferAssociation& association, unsigned vertexCount)
{
    const std::size_t tableSize = association.vertexAssociations.size();
    if (tableSize != vertexCount) {
        const std::string message = "failed to mirror (the mirror table has " + std::to_string(tableSize) +
                                    " vertices where the mesh has " + std::to_string(vertexCount) + ")";
        throwStatusException(message.c_str(), MStatus::kInvalidParameter);
    }
    if (setup.mirrorLayerWeights && association.influences.empty())
        throwStatusException("failed to mirror (the mirror association lists no influences)",
                             MStatus::kInvalidParameter);
    if (std::isnan(setup.width))
        throwStatusException("failed to mirror (the mirror width is not a number)", MStatus::kInvalidParameter);
}

// Makes room, in one widening of every row, for the columns that the mirror will map: influences
// that the layer lacks and that an image feeds from a non-zero source cell, for a vertex with a
// share. Mapping them one by one would copy every row once per new influence.
void reserveImageColumns(InfluenceWeightsMap& weights, const InfluenceWeightsMap& copy,
                         const WeightTransferAssociation& association, const std::vector<double>& shares)
{
    // feeders[k]: the candidates that copy column k feeds.
    std::vector<std::vector<unsigned>> feeders(copy.getNumInfluences());
    unsigned candidates = 0;
    for (const auto& record : association.influences) {
        if (weights.hasLogicalInfluence(record->logicalIndex))
            continue;
        bool fed = false;
        for (unsigned source : record->sourceInfluences)
            if (copy.hasLogicalInfluence(source)) {
                feeders[copy.getPhysicalIndex(source)].push_back(candidates);
                fed = true;
            }
        candidates += fed;
    }
    if (candidates == 0)
        return;

    std::vector<unsigned> feedingColumns;
    for (unsigned k = 0; k < feeders.size(); ++k)
        if (!feeders[k].empty())
            feedingColumns.push_back(k);
    std::vector<char> needed(candidates, 0);
    unsigned neededCount = 0;
    for (unsigned v = 0; v < shares.size() && neededCount < candidates; ++v) {
        if (shares[v] == 0.0)
            continue;
        const TableRun<VertexWeight> sources = association.vertexAssociations[v].sources;
        for (const VertexWeight& source : sources) {
            if (source.vertexId >= copy.getNumVerts())
                continue;
            const double* row = copy.getVertWeights(source.vertexId);
            for (unsigned k : feedingColumns) {
                if (row[k] == 0.0)
                    continue;
                for (unsigned candidate : feeders[k])
                    if (!needed[candidate]) {
                        needed[candidate] = 1;
                        ++neededCount;
                    }
            }
        }
    }

    unsigned mapped = 0;
    while (weights.hasPhysicalInfluence(mapped))
        ++mapped;
    if (mapped + neededCount > weights.getNumInfluences())
        weights.resize(weights.getNumVerts(), mapped + neededCount, true);
}

} // namespace

void SkinLayer::mirrorWeights(MirrorSetup& setup)
{
    const WeightTransferAssociation& association = manager.getMirrorAssoc();
    const unsigned vertexCount = manager.getMeshVertCount();
    checkMirrorable(setup, association, vertexCount);

    Flattener::FlattenerSuspendScope suspend(manager.getFlattener());

    const unsigned weightRows = setup.mirrorLayerWeights ? std::min(weights.getNumVerts(), vertexCount) : 0;
    const unsigned maskCount = setup.mirrorLayerMask ? std::min(mask.getSize(), vertexCount) : 0;
    const unsigned dqCount = setup.mirrorLayerDq ? std::min(dqWeights.getSize(), vertexCount) : 0;

    // Each vertex's share of its image, in the host threads; 0 leaves the vertex alone.
    std::vector<double> shares(vertexCount, 0.0);
    const SelectionWeight& selection = manager.getSelectionWeight();
    auto share = [&](const VertexRange& range) {
        for (unsigned v = range.first; v <= range.last; ++v) {
            const double side = association.vertexAssociations.getSide(v);
            const double w = selection.multipliedByVertexWeight(
                v, mirrorBlendWeight(setup.allVertices, setup.invert, setup.width, side));
            if (!std::isnan(w) && !isCloseToZero(w))
                shares[v] = std::clamp(w, 0.0, 1.0);
        }
    };
    ParallelVertexRange::forEach(ParallelVertexRange::positions(0, vertexCount), share);
    // May refuse a map that would outgrow the cell limit: before anything is recorded or written.
    // Nothing is written yet, so the weights are their own image source here.
    if (weightRows > 0)
        reserveImageColumns(weights, weights, association, shares);

    setup.initUndoInfo();

    // Images are read from the journals' captures of the containers as they were, so that no vertex
    // takes the image of an already mirrored one.
    if (weightRows > 0)
        mirrorRows(weights, setup.weightsChange.wholeCapture(), association, shares, weightRows);
    if (maskCount > 0)
        mirrorValues(mask, setup.maskChange.wholeCapture().values, association, shares, maskCount);
    if (dqCount > 0)
        mirrorValues(dqWeights, setup.dqChange.wholeCapture().values, association, shares, dqCount);

    wholeLayerChanged(ALL_CHANGE_TYPES);
}

void SkinLayer::initializeWeightsChanges(WeightsChange* weightsChange, WeightsChange* maskChange)
{
    const unsigned last = manager.getMeshVertCount() - 1;
    if (weightsChange)
        weightsChange->initializeMapRange(0, last, weights);
    if (maskChange)
        maskChange->initializeListRange(0, last, mask);
}

void SkinLayer::transparencyToMask(WeightsChange* maskChange)
{
    initializeWeightsChanges(nullptr, maskChange);
    const unsigned vertexCount = manager.getMeshVertCount();
    mask.resize(vertexCount, 0.0);
    for (unsigned v = 0; v < vertexCount; ++v)
        mask.setWeight(v, v < weights.getNumVerts() ? weights.vertexWeightSum(v) : 0.0);
}

void SkinLayer::floodToTransparency(WeightsChange* weightsChange)
{
    initializeWeightsChanges(weightsChange, nullptr);
    if (weights.getNumVerts() > 0)
        weights.floodToTransparency(manager.getNeighbourInfo());
}

void SkinLayer::maskToTransparency(WeightsChange* weightsChange, WeightsChange* maskChange)
{
    if (!mask.isInitialized())
        return;
    initializeWeightsChanges(weightsChange, maskChange);
    const unsigned vertexCount = std::min({manager.getMeshVertCount(), weights.getNumVerts(), mask.getSize()});
    const unsigned columns = weights.getNumInfluences();
    for (unsigned v = 0; v < vertexCount; ++v) {
        double* row = weights.getVertWeights(v);
        const double factor = mask.getWeight(v);
        for (unsigned p = 0; p < columns; ++p)
            row[p] *= factor;
    }
    mask.release();
}
