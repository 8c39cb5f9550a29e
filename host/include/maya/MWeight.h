#pragma once
// The selection weight of one component: its influence (soft selection falloff) and seam value.

#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MWeight {
public:
    MWeight(float influence = 1, float seam = 0) : influence_(influence), seam_(seam) {}

    float influence() const { return influence_; }
    float seam() const { return seam_; }
    void setInfluence(float influence) { influence_ = influence; }
    void setSeam(float seam) { seam_ = seam; }

private:
    float influence_;
    float seam_;
};
