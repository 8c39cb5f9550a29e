#pragma once
// The running paint stroke of one mesh: the weight with which each vertex was last painted, whether
// removed weight had nowhere to go, and the side of the mirror axis the last stroke mostly was on.
// A member of each SkinLayerManager, which starts and stops strokes; painting records the weights
// and raises the flag.

#include <vector>

class WeightTransferAssociation;

class PaintStrokeInfo {
public:
    // New entries are 0.
    void setSize(unsigned count);
    // Every stroke weight 0, the flag cleared; association is the mirror association of the mesh,
    // which must outlive the stroke.
    void startStroke(const WeightTransferAssociation& association);
    // A vertex at or beyond the size is ignored.
    void setWeight(unsigned vertex, double weight);
    // Warns once when weight could not be redistributed, and keeps the stroke's side when it has
    // one and the association is initialised. A stroke that was not started does nothing.
    void stopStroke();
    // Mean stroke weight on the positive side of the mirror axis minus the mean on the negative
    // side (vertices on the plane count as negative); 0 when both means are within a ratio of 1.5
    // of each other or nothing was painted.
    double calculateSide(const WeightTransferAssociation& association) const;
    double getLastSide() const { return lastSide; }

private:
    std::vector<double> weights;
    double lastSide = 0.0;
    const WeightTransferAssociation* association = nullptr; // set while a stroke runs

public:
    // Set by painting when weight removed from an influence had nowhere to go.
    bool couldNotRedistribute = false;
};
