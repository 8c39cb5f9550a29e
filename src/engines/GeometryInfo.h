#pragma once
// One skinned mesh of an engine run. Binds the mesh to its skin cluster and, when its layer manager
// has a current layer, to that layer (fixed from init on, across undo and redo); keeps the skin
// cluster's influences under their physical, logical and run-wide global indices, the used and
// locked influences, the vertex records of the run and the undo data of the last write. Reads the
// weights of the records that need them from the skin cluster, or from the layer with the weight it
// leaves to the layers below as the transparency influence; writes results into the skin cluster
// keeping the replaced values, or into the layer under a snapshot while the flattener is suspended.
// Invariants: usedLogicalInfluences, inflLogicalToGlobal, inflGlobalToLogical and the set bits of
// usedInfluences describe one mapping; every weight array has numVertWeights() slots. The records'
// weight arrays are rows of blocks the mesh owns (numVertWeights() doubles a row); once the run has
// read its weights the mapping is fixed and records may be worked on from host thread-pool tasks.

#include "engines/WeightedVertex.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MDoubleArray.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MPointArray.h>

#include <boost/shared_array.hpp>
#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class MFnMesh;
class MIntArray;
class MItMeshVertex;
class MFnMeshData;
class MFnSkinCluster;
class SkinLayer;
class WeightsChange;
class WeightsModifierEngine;
struct VertexRange;

// A mesh's used influences as the columns of a write, in ascending logical index: where the rows
// read hold each (physical), its slot in the records' weights (global), and, in a rows pass,
// whether the read gave it (a column mapped later, for another mesh of the run, stands at 0 in the
// records' weights).
struct WeightColumns {
    std::vector<unsigned> physical;
    std::vector<std::uint64_t> global;
    std::vector<bool> read;
};

// How a pass over rows changes count rows read from first on (row i of the read starts at
// rows[(first + i) * width], every influence in physical order): the new value of each column j
// of row i goes to out[(to + i) * columns + j], and changed[i] says whether any differs, bit for
// bit, from the value read. Called from host thread-pool tasks, each with rows of its own.
using RowSolve = std::function<void(const MDoubleArray& rows, std::size_t width, std::size_t first, std::size_t count,
                                    MDoubleArray& out, std::size_t to, std::uint8_t* changed)>;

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

    // The global indices set in usedInfluences, ascending; those set in lockedInfluences (below
    // numVertWeights()); those used and not locked. Derived anew at each call (calling thread only)
    // until fixSlots, after which they are kept and may be read from any thread.
    const std::vector<std::uint32_t>& usedSlots() const { return slotLists().used; }
    const std::vector<std::uint32_t>& lockedSlots() const { return slotLists().locked; }
    const std::vector<std::uint32_t>& freeSlots() const { return slotLists().free; }
    void fixSlots();

    // The vertices connected to a vertex by an edge of the input mesh, in the host's order, through
    // one vertex walk kept for the mesh; false when the mesh or the vertex cannot be walked.
    bool connectedVertices(unsigned int index, MIntArray& connected);

    // Gives each record that has no secondary buffer yet a secondary row and, with original, a row
    // holding a copy of its weights as originalSkinWeights (initializeSecondaryWeightsBuffers for
    // all of them at once, in blocks that the mesh owns). Every record must be of this mesh.
    void makeWorkRows(const std::vector<WeightedVertex*>& records, bool original);

    // weights: the skin cluster's weights of the records with weights, influenceCount a vertex.
    void calcUsedInfluences(MDoubleArray& weights, unsigned int influenceCount);
    // Sets weighted[i] for each physical index i below weighted's size that holds a weight other
    // than 0 in a row of weights (influenceCount a row); true when every one is then set.
    static bool markWeightedInfluences(const MDoubleArray& weights, unsigned int influenceCount,
                                       std::vector<bool>& weighted);
    // Maps the influences used by the run: the weighted ones (by physical index), those that other
    // meshes of the run map, or all of them; and a layer's own.
    void mapUsedInfluences(const std::vector<bool>& weighted);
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

    // The columns of a write of this mesh into its skin cluster.
    WeightColumns weightColumns() const;

    // A pass over rows: for a run that needs nothing of vertex records, the mesh reads the rows of
    // rowVertices (ascending, below the input point count; they get no records) in parts of
    // ROW_PASS_PART rows, as many in initSkinWeights as it takes to map the influences used, the
    // others in writeSkinWeights, which runs rowSolve over each part and writes the rows that change
    // through one reused array. Only for a mesh without a current layer.
    bool rowPass = false;
    std::vector<unsigned> rowVertices;
    RowSolve rowSolve;
    // Counts each part of the rows pass once it is solved, before it is written; false when the
    // run was cancelled: the write then stops there, and passCancelled is set. passWritten: a part
    // of the last rows pass reached the skin cluster.
    std::function<bool(std::size_t rows)> rowProgress;
    bool passCancelled = false;
    bool passWritten = false;
    static constexpr std::size_t ROW_PASS_PART = std::size_t(1) << 16;

    // Every influence of the written vertices as they were before the last write (null before
    // one): the rows read, when the write's records are those read in influence order, else read
    // again. Shared with the undo record of the step, so never changed once made.
    boost::shared_ptr<MDoubleArray> oldWeights;
    unsigned int oldInfluenceCount = 0;
    std::unique_ptr<WeightsChange> layerSnapshot;
    SkinLayer* layer = nullptr;
    WeightsModifierEngine* engine;
    MDagPath meshPath;
    MMatrix inclusiveMatrix;
    std::unique_ptr<MFnMesh> inputMeshFn;
    std::unique_ptr<MFnMeshData> inputMeshData;
    MObject skinCluster;
    std::unique_ptr<MFnSkinCluster> skinFn;
    // The input mesh's points, unless the engine reads none (readsInputPoints), and their count.
    MPointArray inputPoints;
    unsigned pointCount = 0;
    std::vector<WeightedVertex*> vertices;
    // Where the engine places the records of vertices (createVertexInfoInstance).
    VertexRecordStore recordStore;
    InfluenceData inflData;
    std::vector<bool> usedInfluences;
    std::vector<bool> lockedInfluences;
    std::set<std::uint32_t> usedLogicalInfluences;
    std::map<std::uint32_t, std::uint64_t> inflLogicalToGlobal;
    std::map<std::uint64_t, std::uint32_t> inflGlobalToLogical;
    std::set<std::uint64_t> invisibleVertIndices;

private:
    struct Slots {
        std::vector<std::uint32_t> used, locked, free;
    };
    const Slots& slotLists() const;
    // A block of zeroed rows for count records, kept until the mesh is destroyed.
    double* newWorkBlock(std::size_t count);

    mutable Slots slots;
    bool slotsFixed = false;
    // The rows of the weight arrays that initSkinWeights made (replaced when they widen).
    boost::shared_array<double> weightRows;
    // Read in influence order: the array read, the undo record of a write
    // of the records read (so that it need not read them again); empty when there are none.
    MDoubleArray readRows;
    // The records whose weights were read, and the component that named them.
    std::vector<WeightedVertex*> readRecords;
    MObject readComponent;
    std::vector<boost::shared_array<double>> workBlocks;
    // What the rows pass read, by part of ROW_PASS_PART rows (null for a part not read yet): every
    // influence, passWidth of them, in physical order; and the influences then mapped. Shared with
    // the undo record of the step, so never changed once read.
    std::vector<boost::shared_ptr<MDoubleArray>> passParts;
    unsigned passWidth = 0;
    std::set<std::uint32_t> logicalsRead;
    std::unique_ptr<MItMeshVertex> vertexWalk;

    // The records with weights, in ascending vertex index: for reading those that need weights,
    // for writing those that hold them (a record flagged after the read has nothing to write).
    std::vector<WeightedVertex*> verticesWithWeights(bool read) const;
    // A mesh vertex component of those records (records of this mesh, in ascending vertex index).
    MObject vertexComponent(const std::vector<WeightedVertex*>& records) const;
    // The same of vertex indices (ascending).
    MObject vertexComponent(const std::vector<unsigned>& indices) const;
    // The rows pass's halves of initSkinWeights and writeSkinWeights.
    void readPassRows();
    void writePassRows();
    void writeOldPassRows();
    // The vertices of one part of the rows pass, and their rows read through a component of them,
    // every influence (influenceCount).
    std::vector<unsigned> passPartVertices(std::size_t part) const;
    boost::shared_ptr<MDoubleArray> readPassPart(const MObject& component, unsigned int& influenceCount) const;
    // The two targets of writeSkinWeights, for the records that hold weights (all: their
    // positions): the skin cluster, of the rows that change alone, keeping the values it replaces
    // and marking the rows of a mesh whose layers are not current; or the current layer under a snapshot, while its
    // flattener is suspended.
    void writeSkinClusterWeights(const std::vector<WeightedVertex*>& records, const VertexRange& all);
    void writeLayerWeights(const std::vector<WeightedVertex*>& records, const VertexRange& all);
    // The positions (ascending) of the records whose row differs, bit for bit, in a used
    // influence (physicals, with their slots globals) from before: the rows the skin cluster
    // holds, one per record, every influence in physical order.
    std::vector<std::uint32_t> changedRows(const std::vector<WeightedVertex*>& records, const VertexRange& all,
                                           const std::vector<unsigned>& physicals,
                                           const std::vector<std::uint64_t>& globals, const MDoubleArray& before) const;
    // Widens every weight array to numVertWeights(), keeping the first oldLength values.
    void widenWeights(std::uint64_t oldLength);
};
