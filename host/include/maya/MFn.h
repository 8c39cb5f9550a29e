#pragma once
// Type tags of objects, nodes, components, data and attributes. MObject::hasFn tests them
// against the type hierarchy (a joint is also a transform, a DAG node and a dependency node).
// The values the plug-in compares numerically are Maya's; the others are the host's own.

class MFn {
public:
    enum Type {
        kInvalid = 0,
        kDependencyNode = 4,
        kDagNode = 107,
        kTransform = 110,
        kJoint = 121,
        kShape = 248,
        kNurbsSurface = 294,
        kMesh = 296,
        kMeshGeom = 297,
        kGeometryFilt = 334,
        kPluginDependNode = 449,
        kComponent = 531,
        kSingleIndexedComponent = 533,
        kMeshEdgeComponent = 547,
        kMeshVertComponent = 548,
        kMeshPolygonComponent = 550,
        kAttribute = 554,
        kNumericAttribute = 555,
        kTypedAttribute = 563,
        kCompoundAttribute = 564,
        kMessageAttribute = 568,
        kMatrixAttribute = 569,
        kData = 579,
        kNumericData = 582,
        kMatrixData = 583,
        kMeshData = 584,
        kPluginData = 587,
        kSkinClusterFilter = 679,
    };
};
