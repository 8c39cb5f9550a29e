#include "WeightTransferAssociation.h"

// Builds an influence record without source influences and hands the list ownership of it.
InfluenceTransferInfo* WeightTransferAssociation::addInfluence(unsigned logicalIndex, const MVector& pivot,
                                                               const MString& path)
{
    auto record = std::make_unique<InfluenceTransferInfo>();
    record->pivot = pivot;
    record->logicalIndex = logicalIndex;
    record->path = path;
    influences.push_back(std::move(record));
    // The returned pointer stays valid when the vector grows, because only the unique_ptr moves
    // and not the record.
    return influences.back().get();
}
