#pragma once
// One vertex of an engine run: its weights by global influence index (one slot per index below its
// mesh's GeometryInfo::numVertWeights), the buffers that let an engine compute new weights without
// reading its own output, its neighbours with their distances, the weld that ties coincident
// vertices together, its selection weight and its free weight. Made on demand by its mesh's
// GeometryInfo::initVertex, which owns it; each engine derives its own vertex class. The mesh
// allocates, fills and widens the weight arrays; engines fill the secondary buffer and swap.
// Neighbour discovery runs on the calling thread; the weight operations of different records may
// run in parallel tasks (each writes only its own record).

#include <maya/MPoint.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class GeometryInfo;

// One weight array of a record: either owned (given to reset, freed with the record, as a
// unique_ptr<double[]> frees it) or a row of a block that the record's mesh owns (borrow).
class WeightRow {
public:
    WeightRow() = default;
    ~WeightRow() { release(); }
    WeightRow(WeightRow&& other) noexcept : data(other.data), owned(other.owned)
    {
        other.data = nullptr;
        other.owned = false;
    }
    WeightRow& operator=(WeightRow&& other) noexcept
    {
        if (this != &other) {
            release();
            data = other.data;
            owned = other.owned;
            other.data = nullptr;
            other.owned = false;
        }
        return *this;
    }
    WeightRow(const WeightRow&) = delete;
    WeightRow& operator=(const WeightRow&) = delete;
    friend void swap(WeightRow& a, WeightRow& b) noexcept
    {
        std::swap(a.data, b.data);
        std::swap(a.owned, b.owned);
    }

    // Takes ownership of an array made with new[] (null empties the row).
    void reset(double* array = nullptr)
    {
        release();
        data = array;
        owned = array != nullptr;
    }
    // Points at a row of a block owned elsewhere.
    void borrow(double* row)
    {
        release();
        data = row;
    }
    double* get() const { return data; }
    double& operator[](std::size_t i) const { return data[i]; }
    explicit operator bool() const { return data != nullptr; }

private:
    void release()
    {
        if (owned)
            delete[] data;
        data = nullptr;
        owned = false;
    }

    double* data = nullptr;
    bool owned = false;
};

// Storage for the vertex records of one mesh: records are placed in blocks of many rather than
// allocated one by one. Their owner destroys each record (without freeing it); the blocks are
// freed with the store.
class VertexRecordStore {
public:
    VertexRecordStore() = default;
    VertexRecordStore(const VertexRecordStore&) = delete;
    VertexRecordStore& operator=(const VertexRecordStore&) = delete;

    template <typename Record, typename... Args>
    Record* make(Args&&... args)
    {
        static_assert(alignof(Record) <= alignof(std::max_align_t), "blocks are aligned for any scalar");
        void* place = allocate(sizeof(Record));
        return ::new (place) Record(std::forward<Args>(args)...);
    }

private:
    void* allocate(std::size_t bytes);

    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    unsigned char* next = nullptr;
    std::size_t left = 0;
};

class WeightedVertex {
public:
    explicit WeightedVertex(GeometryInfo& geometry);
    virtual ~WeightedVertex();
    WeightedVertex(const WeightedVertex&) = delete;
    WeightedVertex& operator=(const WeightedVertex&) = delete;

    // The vertex's input point, in the object space of its skin cluster's input mesh.
    MPoint vertPosition() const;

    // Finds the neighbours once: only when not welded and the map is still empty.
    void initNeighbours();
    // Surface neighbours of source, then (with a volume association radius) its volume neighbours,
    // into this record's map; source is this record or a vertex welded to it.
    void addNeighbours(WeightedVertex& source);
    void addNeighboursBySurface(WeightedVertex& source);
    void addNeighboursByVolume(WeightedVertex& source);
    // Welds vertex to this record: it becomes editable and its neighbours join this record's map.
    void weldJump(WeightedVertex& vertex);

    // The weld parent's map when welded, else the record's own.
    std::map<WeightedVertex*, double>& getNeighbours();
    // Whether the record's own map holds vertex.
    bool containsNeighbour(WeightedVertex* vertex) const;

    // Makes the secondary buffer and a copy of the weights as originalSkinWeights, once.
    void initializeSecondaryWeightsBuffers();
    void swapWeightsBuffers();

    // Divides the used slots by their sum unless the sum is close to 1 or to 0 (within 1e-6);
    // unused slots are never touched. Null values means weights.
    void normalizeWeights(double* values = nullptr);
    // The same over the slots used (ascending) of values.
    static void normalizeSlots(double* values, const std::vector<std::uint32_t>& used);
    // totalFreeWeight = 1 minus the locked weights (with preserved locks); close to 0 becomes 0.
    void initFreeWeight(double* values = nullptr);

    // weights = weights * t + originalSkinWeights * (1 - t) in every slot; nothing when t is close
    // to 1 or the secondary buffers were never made (the engine did not change the record).
    void mixInOriginalWeights(double t);
    // Mixes by the selection weight (the weld parent's when welded); a weight of exactly 0 leaves
    // the record as it is.
    void applySelectionWeight();
    // The mix of applySelectionWeight with the record's own selection weight.
    void mixBySelectionWeight();

    // 1 for a vertex of the same mesh; else 1 / (1 - s), s = other's weight on the slots below
    // this mesh's weight count that this mesh does not use. 1 when s is 1 or more (or not a
    // number), where no scale is meaningful.
    double getCommonWeightMultiplier(const WeightedVertex& other) const;

    // Distance below which a volume neighbour is welded.
    static constexpr double WELD_DISTANCE = 0.0001;

    std::map<WeightedVertex*, double> neighbours;
    WeightedVertex* weldParent = nullptr;
    std::uint64_t index = 0;
    double selectionWeight = 0.0;
    GeometryInfo* geometry;
    bool weightsNeeded = false;
    // Made editable by its engine (WeightsModifierEngine::makeEditable).
    bool editable = false;
    WeightRow weights;
    WeightRow secondaryWeights;
    WeightRow originalSkinWeights;
    double totalFreeWeight = 0.0;
};
