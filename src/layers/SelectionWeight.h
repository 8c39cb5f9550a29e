#pragma once
// The soft-selection weights of one manager's target mesh, captured when a weight operation begins.

#include "core/SkinLayerWeightList.h"

class MDoubleArray;
class MSelectionList;
class SkinLayerManager;

// Per-vertex soft-selection weights of the manager's target mesh, captured when an operation
// begins; inactive (scaling nothing) while no vertex of the mesh is selected. Vertices outside the
// selection weigh 0; weights stay until the next capture.
class SelectionWeight {
public:
    explicit SelectionWeight(SkinLayerManager& manager) : manager(manager) {}
    SelectionWeight(const SelectionWeight&) = delete;
    SelectionWeight& operator=(const SelectionWeight&) = delete;

    // Captures the host's rich selection (the active selection when there is none): its selected
    // part, then its symmetric part, whose weight wins for a vertex found in both.
    void init();
    // value times the vertex's weight while active, else value.
    double multipliedByVertexWeight(unsigned vertex, double value) const;
    // One weight per vertex while active; otherwise the array is left as it was.
    void getWeights(MDoubleArray& result) const;
    bool isActive() const { return active; }

    // Stores the weight of every vertex of the target mesh's vertex components in the list (1 for
    // components without weights); other items and vertices beyond the mesh are skipped. The
    // first such vertex activates the weights, all 0 until then.
    void addWeightFromSelectionList(MSelectionList& list);
    void initToZero();

private:
    SkinLayerManager& manager;
    bool active = false;
    SkinLayerWeightList weights;
};
