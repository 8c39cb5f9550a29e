#pragma once
// One skinned mesh of an engine run. Binds the mesh to its skin cluster and, when its layer manager
// has a current layer, to that layer (fixed from init on, across undo and redo); keeps the skin
// cluster's influences under their physical, logical and run-wide global indices, the used and
// locked influences, the vertex records of the run and the undo data of the last write. Reads the
// weights of the records that need them from the skin cluster, or from the layer with the weight it
// leaves to the layers below as the transparency influence; writes results into the skin cluster
// keeping the replaced values, or into the layer under a snapshot while the flattener is suspended.
// Invariants: usedLogicalInfluences, inflLogicalToGlobal, inflGlobalToLogical and the set bits of
// usedInfluences describe one mapping; every weight array has numVertWeights() slots.

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MDoubleArray.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MPointArray.h>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class MFnMesh;
class MFnMeshData;
class MFnSkinCluster;
class SkinLayer;
class WeightedVertex;
class WeightsChange;
class WeightsModifierEngine;

struct InfluenceData {
    std::map<std::uint64_t, std::uint32_t> toLogical;
    std::map<std::uint32_t, std::uint64_t> toPhysical;
    MDagPathArray paths;
};

class GeometryInfo {
public:
    // Logical index of the transparency influence of a mesh read from a layer.
    static constexpr std::uint32_t TRANSPARENCY_INFLUENCE = 0xFFFFFF;

    explicit GeometryInfo(WeightsModifierEngine* engine);
    virtual ~GeometryInfo();
    GeometryInfo(const GeometryInfo&) = delete;
    GeometryInfo& operator=(const GeometryInfo&) = delete;

    // Binds meshPath and skinCluster (set by the engine first): layer, matrix, input mesh,
    // influences, one empty vertex slot per input point. Throws StatusException on a host failure.
    virtual void init();
    void initGeomFn();

    // The record of a vertex index, made on first use; null at or past the input point count.
    WeightedVertex* initVertex(unsigned int index);
    // True when the vertex has no record yet and was named invisible.
    bool isInvisibleVert(unsigned long index) const;

    // Gives a new logical index the next physical index; returns the logical index's physical one.
    std::uint64_t addLogicalMapping(unsigned int logical);
    void addLogicalToGlobalMapping(unsigned int logical, unsigned long global);
    // The influence path of a logical index; false (path untouched) when the skin cluster has none.
    bool getLogicalInfluencePath(unsigned int logical, MDagPath& path) const;
    std::uint64_t numVertWeights() const { return usedInfluences.size(); }

    // weights: the skin cluster's weights of the records with weights, influenceCount a vertex.
    void calcUsedInfluences(MDoubleArray& weights, unsigned int influenceCount);
    // Reads the weights of the records with weights. A layered vertex whose used layer weights sum
    // to 1 + 1e-6 or more is refused with StatusException (kFailure).
    void initSkinWeights();
    // Maps the influences that other meshes of the run use and this skin cluster also has.
    void finishInfluenceLists();
    void calcLockedInfluences();

    // Throws StatusException (kFailure) when a layered mesh's results hold a value that a layer
    // cannot store: not above -1e-6, above 1 + 1e-6, or not a number. Writes nothing.
    void checkLayerWeights() const;
    void writeSkinWeights();
    void writeOldSkinWeights();

    MDoubleArray oldWeights; // every influence of the written vertices, read before the write
    unsigned int oldInfluenceCount = 0;
    WeightsChange* layerSnapshot = nullptr;
    SkinLayer* layer = nullptr;
    WeightsModifierEngine* engine;
    MDagPath meshPath;
    MMatrix inclusiveMatrix;
    MFnMesh* inputMeshFn = nullptr;
    MFnMeshData* inputMeshData = nullptr;
    MObject skinCluster;
    MFnSkinCluster* skinFn = nullptr;
    MPointArray inputPoints;
    std::vector<WeightedVertex*> vertices;
    InfluenceData inflData;
    std::vector<bool> usedInfluences;
    std::vector<bool> lockedInfluences;
    std::set<std::uint32_t> usedLogicalInfluences;
    std::map<std::uint32_t, std::uint64_t> inflLogicalToGlobal;
    std::map<std::uint64_t, std::uint32_t> inflGlobalToLogical;
    std::set<std::uint64_t> invisibleVertIndices;

private:
    // The records with weights, in ascending vertex index: for reading those that need weights,
    // for writing those that hold them (a record flagged after the read has nothing to write).
    std::vector<WeightedVertex*> verticesWithWeights(bool read) const;
    // A mesh vertex component of those records.
    static MObject vertexComponent(const std::vector<WeightedVertex*>& records);
    // Widens every weight array to numVertWeights(), keeping the first oldLength values.
    void widenWeights(std::uint64_t oldLength);
};
