/*
 * Captures part of one weight container into a private copy and writes it back on restore. Each
 * initialize call clears earlier state through reset, records the target and how many vertices it
 * held, then copies the clamped range or the listed rows into mapSnapshot or listSnapshot. restore
 * picks restoreMap or restoreList by which target pointer is set. Snapshot row k is always paired
 * with the k-th vertex of the same walk (the range, or the kept index list) that the capture used.
 */
#include "core/WeightsChange.h"

#include <algorithm>
#include <utility>

void mapMissingColumns(InfluenceWeightsMap& map, const std::vector<unsigned>& logicals)
{
    if (map.getNumVerts() != 0)
        map.addInfluenceMappings(logicals.data(), logicals.size());
}

void WeightsChange::reset()
{
    mapSnapshot.clear();
    listSnapshot.release();
    targetMap = nullptr;
    targetList = nullptr;
    firstVert = 0;
    lastVert = 0;
    capturedCount = 0;
    // Releases the index list of an earlier random-access capture, so a later range capture walks
    // its range instead.
    randomAccess.reset();
    randomAccessLength = 0;
}

void WeightsChange::initializeMapRange(unsigned first, unsigned last, InfluenceWeightsMap& map)
{
    reset();
    targetMap = &map;
    capturedCount = map.getNumVerts();
    // An empty map, a start past the last row or an inverted range keeps targetMap set but leaves
    // the snapshot empty, so restoreMap returns at once.
    if (capturedCount == 0 || first >= capturedCount || first > last)
        return;
    firstVert = first;
    // Clamps to the rows that exist: first 2, last 10 on a 5-row map captures rows 2..4.
    lastVert = std::min(last, capturedCount - 1);
    mapSnapshot.copyFromRange(map, firstVert, lastVert);
}

void WeightsChange::initializeMapRandomAccess(std::unique_ptr<const unsigned[]> indexes, unsigned count,
                                              InfluenceWeightsMap& map)
{
    reset();
    // The index list is owned here because restoreMap walks the same list again.
    randomAccess = std::move(indexes);
    randomAccessLength = count;
    targetMap = &map;
    capturedCount = map.getNumVerts();
    mapSnapshot.copyFromRandomAccess(map, randomAccess.get(), count);
}

void WeightsChange::initializeListRange(unsigned first, unsigned last, SkinLayerWeightList& list)
{
    reset();
    targetList = &list;
    capturedCount = list.getSize();
    // An uninitialised list keeps targetList set with an empty snapshot, so restoreList releases
    // the list.
    if (!list.isInitialized())
        return;
    if (first >= capturedCount || first > last) {
        targetList = nullptr; // nothing of the list lies in the range
        return;
    }
    firstVert = first;
    lastVert = std::min(last, capturedCount - 1);
    listSnapshot.copyFromRange(list, firstVert, lastVert);
}

void WeightsChange::restore() const
{
    // Each initialize sets only one target, so at most one branch runs.
    if (targetMap)
        restoreMap();
    else if (targetList)
        restoreList();
}

void WeightsChange::restoreMap() const
{
    // A map without rows at capture left nothing to write back.
    const unsigned capturedRows = mapSnapshot.getNumVerts();
    if (capturedRows == 0)
        return;
    InfluenceWeightsMap& target = *targetMap;
    std::vector<unsigned> capturedColumns;
    for (unsigned p = 0; mapSnapshot.hasPhysicalInfluence(p); ++p)
        capturedColumns.push_back(mapSnapshot.getLogicalIndex(p));
    mapMissingColumns(target, capturedColumns);
    const unsigned targetRows = target.getNumVerts();
    const unsigned targetColumns = target.getNumInfluences();

    // Rebuilds the captured range from the snapshot's row count: 3 rows from firstVert 2 walk
    // 2..4.
    VertIndexIteratorRange<unsigned> range(firstVert, firstVert + capturedRows - 1);
    VertIndexIteratorRandom<unsigned> listed(randomAccess.get(), randomAccessLength);
    AbstractVertIndexIterator<unsigned>& walk =
        randomAccess ? static_cast<AbstractVertIndexIterator<unsigned>&>(listed) : range;
    for (unsigned k = 0; !walk.isDone() && k < capturedRows; walk.next(), ++k) {
        const unsigned v = walk.index();
        // A row the map lost since the capture is skipped, but k still advances so later rows stay
        // paired.
        if (v >= targetRows)
            continue;
        double* row = target.getVertWeights(v);
        // Zeroing the whole row first leaves any column added after the capture at 0.
        std::fill(row, row + targetColumns, 0.0);
        const double* captured = mapSnapshot.getVertWeights(k);
        for (unsigned p = 0; mapSnapshot.hasPhysicalInfluence(p); ++p) {
            // Looked up by logical index, because the same column can sit at another physical
            // position in the target.
            double* cell = target.getLogicalInfluence(mapSnapshot.getLogicalIndex(p), v);
            if (cell)
                *cell = captured[p];
        }
    }
}

void WeightsChange::restoreList() const
{
    SkinLayerWeightList& target = *targetList;
    if (!listSnapshot.isInitialized()) {
        target.release();
        return;
    }
    if (!target.isInitialized())
        target.resize(capturedCount, 0.0);
    const unsigned capturedValues = listSnapshot.getSize();
    VertIndexIteratorRange<unsigned> walk(firstVert, lastVert);
    for (unsigned k = 0; !walk.isDone() && k < capturedValues; walk.next(), ++k)
        if (walk.index() < target.getSize())
            target.setWeight(walk.index(), listSnapshot.getWeight(k));
}
