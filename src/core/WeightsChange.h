#pragma once
// The snapshot WeightsChange, one of three undo records with that word in their names: this one
// copies a range or a list of vertices at once; SkinLayerUndoRedo::WeightsChange (the journal of
// layers/LayerWeightsChange.h) records one vertex at a time while painting or mirroring; and
// LayerWeightsChange groups three such journals of one layer.
//
// Undo snapshot of part of one weight container: a contiguous range of vertices or a list of
// vertices, captured before an edit and written back in place by restore, as often as asked. Each
// initialize call forgets any earlier capture first. Only vertices that exist in the container are
// captured and restored. Restoring maps the captured columns that the map lacks (a later change may
// have given the map another column mapping), and a column the map gained after the capture ends up
// 0 in the restored rows. The targets are containers of a layer, which lives as long as its manager
// and so outlives every change that refers to it.

#include "core/InfluenceWeightsMap.h"
#include "core/SkinLayerWeightList.h"

#include <memory>
#include <vector>

// Maps a column for each logical index that the map lacks, widening the rows once for all of them;
// a map without rows is left as it is.
void mapMissingColumns(InfluenceWeightsMap& map, const std::vector<unsigned>& logicals);

template <typename Index>
class AbstractVertIndexIterator {
public:
    virtual bool isDone() const = 0;
    virtual void next() = 0;
    virtual void reset() = 0;
    virtual Index index() const = 0;
    virtual ~AbstractVertIndexIterator() = default;
};

template <typename Index>
class VertIndexIteratorRandom : public AbstractVertIndexIterator<Index> {
public:
    VertIndexIteratorRandom(const Index* indexes, Index count) : indexes(indexes), count(count) {}
    bool isDone() const override { return count <= position; }
    void next() override { ++position; }
    void reset() override { position = 0; }
    Index index() const override { return indexes[position]; }

private:
    const Index* indexes;
    Index count;
    Index position = 0;
};

// Walks first to last inclusive.
template <typename Index>
class VertIndexIteratorRange : public AbstractVertIndexIterator<Index> {
public:
    VertIndexIteratorRange(Index first, Index last) : first(first), last(last), current(first) {}
    bool isDone() const override { return last < current; }
    void next() override { ++current; }
    void reset() override { current = first; }
    Index index() const override { return current; }

private:
    Index first;
    Index last;
    Index current;
};

class WeightsChange {
public:
    WeightsChange() = default;
    WeightsChange(const WeightsChange&) = delete;
    WeightsChange& operator=(const WeightsChange&) = delete;

    // Captures rows first..last of the map (the part of them that exists).
    void initializeMapRange(unsigned first, unsigned last, InfluenceWeightsMap& map);
    // Keeps indexes (count of them); row k of the snapshot is the map's row indexes[k], or zeros
    // for an index beyond the map's rows.
    void initializeMapRandomAccess(std::unique_ptr<const unsigned[]> indexes, unsigned count, InfluenceWeightsMap& map);
    // Captures values first..last of the list (the part of them that exists), or remembers that the
    // list was not initialised, so that restore releases it.
    void initializeListRange(unsigned first, unsigned last, SkinLayerWeightList& list);

    void restore() const;

    const unsigned* getRandomAccess() const { return randomAccess.get(); }
    unsigned getRandomAccessLength() const { return randomAccessLength; }
    unsigned getFirstVert() const { return firstVert; }
    unsigned getLastVert() const { return lastVert; }

private:
    void reset();
    void restoreMap() const;
    void restoreList() const;

    InfluenceWeightsMap mapSnapshot;
    SkinLayerWeightList listSnapshot;
    InfluenceWeightsMap* targetMap = nullptr;
    SkinLayerWeightList* targetList = nullptr;
    unsigned firstVert = 0;
    unsigned lastVert = 0;
    unsigned capturedCount = 0;
    std::unique_ptr<const unsigned[]> randomAccess;
    unsigned randomAccessLength = 0;
};
