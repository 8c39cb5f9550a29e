/*
 * Captures the host's soft selection on the manager's target mesh as one weight per vertex and
 * scales painted or mirrored values by it. init reads the selected part and then the symmetric
 * part of the rich selection. Each part goes through addWeightFromSelectionList, which zeroes the
 * weights on the first matching vertex and then writes each vertex's weight.
 */
#include "layers/SelectionWeight.h"

#include "core/utils.h"
#include "layers/SkinLayerManager.h"

#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFn.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MGlobal.h>
#include <maya/MObject.h>
#include <maya/MRichSelection.h>
#include <maya/MSelectionList.h>
#include <maya/MWeight.h>

#include <algorithm>
#include <cassert>

void SelectionWeight::init()
{
    // Reset first, so a capture that finds no vertex of the target mesh leaves the weights unused.
    active = false;
    MRichSelection richSelection;
    if (!MGlobal::getRichSelection(richSelection, true))
        return;
    MSelectionList list;
    richSelection.getSelection(list);
    addWeightFromSelectionList(list);
    list.clear();
    // Read second, so the symmetric weight overwrites the selected weight for a vertex in both
    // parts.
    richSelection.getSymmetry(list);
    addWeightFromSelectionList(list);
}

double SelectionWeight::multipliedByVertexWeight(unsigned vertex, double value) const
{
    if (!active)
        return value;
    assert(vertex < weights.getSize());
    // Debug builds stop at the assertion; other builds give 0 for a vertex beyond the captured
    // weights.
    return vertex < weights.getSize() ? value * weights.getWeight(vertex) : 0.0;
}

void SelectionWeight::getWeights(MDoubleArray& result) const
{
    if (active)
        weights.getWeights(result);
}

void SelectionWeight::addWeightFromSelectionList(MSelectionList& list)
{
    for (unsigned item = 0; item < list.length(); ++item) {
        MDagPath path;
        MObject component;
        if (!list.getDagPath(item, path, component))
            continue;
        // Extending to the shape lets a selected transform match the target mesh node.
        Utils::saferExtendToShape(path);
        if (!(path.node() == manager.getTargetMesh()))
            continue;
        if (component.isNull() || !component.hasFn(MFn::kMeshVertComponent))
            continue;
        // Zeroing happens only once per capture, so later components add to earlier ones instead
        // of clearing them.
        if (!active) {
            initToZero();
            active = true;
        }
        MFnSingleIndexedComponent vertices(component);
        const bool weighted = vertices.hasWeights();
        const int count = vertices.elementCount();
        for (int k = 0; k < count; ++k) {
            const int vertex = vertices.element(k);
            if (vertex < 0 || static_cast<unsigned>(vertex) >= weights.getSize())
                continue;
            const double weight = weighted ? static_cast<double>(vertices.weight(k).influence()) : 1.0;
            weights.setWeight(static_cast<unsigned>(vertex), weight);
        }
    }
}

void SelectionWeight::initToZero()
{
    weights.resize(manager.getMeshVertCount(), 0.0);
    // The fill zeroes every entry, including any that resize kept from an earlier capture.
    std::fill(weights.getWeights(), weights.getWeights() + weights.getSize(), 0.0);
}
