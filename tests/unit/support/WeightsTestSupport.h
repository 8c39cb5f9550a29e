#pragma once
// Small builders shared by the weight container tests: maps and neighbour tables from literals.

#include "core/InfluenceWeightsMap.h"
#include "core/NeighbourAssociationInfo.h"

#include <cstddef>
#include <utility>
#include <vector>

typedef std::vector<double> Row;

// Sizes the map to the rows (as wide as the first row, or as columns when larger), maps the
// logical indices in order (0, 1, ... when none are given) and writes the cells.
inline void fillMap(InfluenceWeightsMap& map, const std::vector<Row>& rows, std::vector<unsigned> logicals = {},
                    unsigned columns = 0)
{
    const unsigned width = rows.empty() ? 0 : static_cast<unsigned>(rows[0].size());
    if (logicals.empty())
        for (unsigned i = 0; i < width; ++i)
            logicals.push_back(i);
    map.resize(static_cast<unsigned>(rows.size()), columns > width ? columns : width, false);
    for (unsigned logical : logicals)
        map.addInfluenceMapping(logical);
    for (std::size_t v = 0; v < rows.size(); ++v)
        for (std::size_t p = 0; p < rows[v].size(); ++p)
            map.getVertWeights(static_cast<unsigned>(v))[p] = rows[v][p];
}

inline Row rowOf(const InfluenceWeightsMap& map, unsigned vertex)
{
    const double* row = map.getVertWeights(vertex);
    return Row(row, row + map.getNumInfluences());
}

inline double rowSum(const Row& row)
{
    double sum = 0.0;
    for (double cell : row)
        sum += cell;
    return sum;
}

// Neighbour table of an undirected graph, every neighbour of a vertex weighing the same.
inline void fillNeighbours(NeighbourAssociationInfo& info, unsigned vertexCount,
                           const std::vector<std::pair<unsigned, unsigned>>& edges)
{
    info.neighbours.assign(vertexCount, NeighbourAssociationInfo::NeighbourWeights());
    for (const auto& edge : edges) {
        info.neighbours[edge.first][edge.second] = 1.0;
        info.neighbours[edge.second][edge.first] = 1.0;
    }
    for (auto& around : info.neighbours)
        for (auto& neighbour : around)
            neighbour.second = 1.0 / around.size();
}
