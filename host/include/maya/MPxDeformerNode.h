#pragma once
// The geometry filter's attributes under their deformer name (MPxDeformerNode::input, ...).

#include <maya/MPxGeometryFilter.h>

class MPxDeformerNode : public MPxGeometryFilter {
};
