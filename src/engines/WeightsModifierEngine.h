#pragma once
// Base of the weight engines. One object serves one run of one engine command over one or more
// skinned meshes: it turns the command's selection into the meshes of the run (one GeometryInfo
// each) and the editable vertices (WeightedVertex records owned by their meshes), gives every
// influence a run-wide global index, computes selection weights, reads the weights of all meshes,
// and writes the engine's results or the weights from before the run back through each mesh.
// execute computes and never writes; the owning command writes afterwards and on redo, and writes
// the old weights on undo. Only a finished run writes or can be undone. Called on the calling
// thread only; the work over the editable vertices runs in host thread-pool tasks, each of which
// writes only the records of its own part of the list (solveInParallel).

#include "core/ParallelVertexRange.h"
#include "engines/ProgressWindow.h"

#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MSelectionList.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class GeometryInfo;
class IPointCloud;
class WeightedVertex;

// Orders influence paths by their full path names as byte strings.
struct MDagPathCompareByPath {
    bool operator()(const MDagPath& a, const MDagPath& b) const
    {
        return std::strcmp(a.fullPathName().asChar(), b.fullPathName().asChar()) < 0;
    }
};

class WeightsModifierEngine {
public:
    WeightsModifierEngine();
    // Deletes every mesh record (with its vertex records), last met first, then the volume point
    // cloud.
    virtual ~WeightsModifierEngine();
    WeightsModifierEngine(const WeightsModifierEngine&) = delete;
    WeightsModifierEngine& operator=(const WeightsModifierEngine&) = delete;

    // A new record of the engine's vertex class, placed in geometry.recordStore (which owns it).
    virtual WeightedVertex* createVertexInfoInstance(GeometryInfo& geometry);
    virtual std::unique_ptr<GeometryInfo> createGeometryInfoInstance();
    virtual void execute() = 0;
    virtual bool canUndo() const { return isFinished; }

    const std::vector<WeightedVertex*>& getVertList() const { return vertList; }
    // Whether the run has a vertex to edit: a record of vertList, or a row of a mesh's rows pass.
    bool hasEditableVertices() const;
    bool isEditable(const WeightedVertex* vertex) const;
    // Once per record: weights needed, selection weight 1, appended to the editable vertices.
    void makeEditable(WeightedVertex* vertex);

    std::uint64_t getInfluenceGlobalIndex(const MDagPath& path);
    // A fresh index that belongs to no path.
    std::uint64_t getTransparencyGlobalIndex();

    GeometryInfo* findGeometry(MDagPath& path);
    // The mesh's record, made on first use; null when the path has no skin cluster behind it.
    GeometryInfo* initGeometry(MDagPath& path);
    // Appends a mesh of the run to geometries, which owns it from then on.
    GeometryInfo* addGeometry(std::unique_ptr<GeometryInfo> geometry);

    // A mesh's part of the selection: a vertex component, or the whole mesh (a null component).
    struct SelectedVertices {
        GeometryInfo* geometry;
        MObject component;
    };
    // Reads the selection (the host's rich selection with nativeSoftSelection) and makes the record
    // of each skinned mesh in it, in the order met, warning once of each mesh that no skin cluster
    // deforms. Lists the vertex components in selection order, then each mesh selected whole and
    // not also by components.
    std::vector<SelectedVertices> selectedVertices();
    // The vertices of the items become editable, in the items' order (a whole mesh in vertex
    // order); with nativeSoftSelection a weighted component gives its weights as selection weights.
    void makeEditable(const std::vector<SelectedVertices>& items);
    void initVertList();
    void initInvisibleVerts();
    void initVolumeAssociationCloud();
    void initializeVertCloud(IPointCloud* cloud);
    void initVertSoftSelection();
    // Spreads vertex's selection weight outwards over its neighbours, less distance × step.
    void updateSoftSelection(WeightedVertex* vertex, double step);
    void initSkinWeights();
    // Whether applySelectionWeights mixes anything: a soft selection is in use.
    bool appliesSelectionWeights() const { return softSelectionRadius > 0 || nativeSoftSelection; }
    void applySelectionWeights();
    void finished() { isFinished = true; }

    // The results into every mesh; refused whole (StatusException, kFailure, nothing written) when
    // a layered mesh's results are out of the layer's range. A mesh write that fails puts the
    // meshes written before it back and throws.
    void writeSkinWeights();
    void writeOldSkinWeights();
    // Called once a write of the results has ended, written, put back or refused.
    virtual void writeEnded() {}

    // Runs solve(vertex) for every editable vertex, from host thread-pool tasks that each take a
    // contiguous part of the list; solve may write only the vertex it is given. The list goes in
    // batches: after each, progress counts its vertices, and a cancel stops the run there (false).
    template <typename Solve>
    bool solveInParallel(ProgressWindow& progress, const Solve& solve);
    // Editable vertices solved between two progress counts.
    static constexpr std::uint32_t SOLVE_BATCH = 1u << 16;

    // Gives every editable vertex (of the meshes that forMesh accepts, or of all) its secondary
    // buffer at once, and with original the copy of its weights that mixing starts from, before a
    // parallel solve writes into them (GeometryInfo::makeWorkRows).
    void makeWorkRows(bool original, const std::function<bool(const GeometryInfo&)>& forMesh = nullptr);

private:
    // The meshes of the run, in the order they were met: the one list that owns them, each
    // destroyed (with its vertex records) before any member of the engine.
    std::vector<GeometryInfo*> ownedGeometries;

public:
    // Those meshes, to read; only addGeometry adds one.
    const std::vector<GeometryInfo*>& geometries = ownedGeometries;
    bool isFinished = false;
    std::vector<WeightedVertex*> vertList;
    bool useAllInfluences = false;
    // The meshes met read their input points (for positions, soft selection, point clouds):
    // an engine that needs none of them clears this before it meets them.
    bool readsInputPoints = true;
    std::map<MDagPath, std::uint64_t, MDagPathCompareByPath> globalInfluenceIndices;
    std::uint64_t nextGlobalIndex = 0;
    bool preserveLockedInfluences = false;
    MSelectionList objects;
    MSelectionList invisibleVerts;
    double volumeAssociationRadius = 0.0;
    std::unique_ptr<IPointCloud> volumeAssociationCloud;
    double softSelectionRadius = 0.0;
    bool nativeSoftSelection = false;
};

// Returns nextGlobalIndex and advances it; records the index for path when one is given.
std::uint64_t reserveNextGlobalIndex(WeightsModifierEngine& engine, const MDagPath* path);

template <typename Solve>
bool WeightsModifierEngine::solveInParallel(ProgressWindow& progress, const Solve& solve)
{
    const std::uint32_t count = static_cast<std::uint32_t>(vertList.size());
    for (std::uint32_t first = 0; first < count; first += SOLVE_BATCH) {
        const std::uint32_t length = std::min(SOLVE_BATCH, count - first);
        auto part = [&](const VertexRange& range) {
            for (std::uint32_t p = range.first; p <= range.last; ++p)
                solve(*vertList[p]);
        };
        ParallelVertexRange::forEach(ParallelVertexRange::positions(first, length), part);
        progress.add(static_cast<int>(length));
        if (progress.isCanceled())
            return false;
    }
    return true;
}
