#pragma once
// The built-in geometryFilter and skinCluster node types and direct access to a skin cluster's
// weights for the host's own tight loops (MFnSkinCluster, binding). A vertex's weights are the
// sparse "weights" row of weightList[v]: logical influence index → value, sorted, found in O(1)
// when the row is dense and by a binary search over its few elements otherwise.

#include "graph/Graph.h"

#include <utility>
#include <vector>

namespace host {

struct SkinAttributes {
    // geometryFilter
    AttributeRecord* input;          // "input" (compound array)
    AttributeRecord* inputGeometry;  // "input[i].inputGeometry"
    AttributeRecord* groupId;        // "input[i].groupId"
    AttributeRecord* outputGeometry; // "outputGeometry" (array)
    AttributeRecord* envelope;
    // skinCluster
    AttributeRecord* weightList; // compound array
    AttributeRecord* weights;    // weightList[v].weights[l] (double array)
    AttributeRecord* blendWeights;
    AttributeRecord* matrix;
    AttributeRecord* bindPreMatrix;
    AttributeRecord* lockWeights;
    AttributeRecord* skinningMethod;
    AttributeRecord* geomMatrix;
};
const SkinAttributes& skinAttributes();

bool isSkinCluster(const NodeRecord* node);

// The weight row of vertex v: null when weightList[v] or its weights do not exist.
const SparseArray<double>* weightRow(NodeRecord& skin, unsigned int vertex);
// The same, making weightList[v] and an empty row when missing.
SparseArray<double>& writableWeightRow(NodeRecord& skin, unsigned int vertex);
// After direct writes to rows or blend weights: the deformation becomes dirty.
void weightsChanged(NodeRecord& skin);

// Writes values (vertex-major: one run of influences.size() values per vertex) into the rows of
// the vertices, creating elements (zeros included). The rows that must grow take their room from
// one allocation; a row whose elements all lie in a run of consecutive influences becomes that
// run in one copy; the rows of distinct ascending vertices are found, grown and written on the
// host's threads. The caller marks the change.
void writeWeights(NodeRecord& skin, const std::vector<int>& vertices,
                  const std::vector<unsigned int>& influences, const double* values);
// Reads, vertex-major, the weight of each of `influences` (logical indices; one merge walk per
// row when ascending) at each vertex into out, writing every value of it, on the host's threads;
// missing elements read 0.
void readWeights(NodeRecord& skin, const std::vector<int>& vertices,
                 const std::vector<unsigned int>& influences, double* out);

// For each vertex, scales the row's weights of influences not in `listed` so that the row sums
// to 1 (left alone when they sum to 0); the listed ones stay as they are.
void normalizeOthers(NodeRecord& skin, const std::vector<int>& vertices,
                     const std::vector<unsigned int>& listed);

// The shape upstream of input[index].inputGeometry (inputs) or downstream of
// outputGeometry[index], walking through non-shape nodes; null when there is none.
NodeRecord* filterShape(NodeRecord& filter, bool inputs, unsigned int index);
// (logical index, shape) for every connected input[i] or outputGeometry[i] that reaches a
// shape, in index order.
std::vector<std::pair<unsigned int, NodeRecord*>> filterShapes(NodeRecord& filter, bool inputs);
// The vertex count of the geometry a filter deforms (its first input's mesh, else its first
// output shape's); −1 when it has none.
int filterVertexCount(NodeRecord& filter);

// The logical "matrix" indices that have a connection, ascending: physical influence j is the
// j-th of them.
std::vector<unsigned int> influenceIndices(NodeRecord& skin);

} // namespace host
