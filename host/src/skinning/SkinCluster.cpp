#include "skinning/SkinCluster.h"

#include "foundation/Parts.h"
#include "geometry/MeshData.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <set>
#include <vector>

#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MPxDeformerNode.h>
#include <maya/MPxGeometryFilter.h>

namespace host {

namespace {

SkinAttributes gSkin;
const NodeType* gSkinType = nullptr;

template <class T>
AttributeRecord* add(NodeType& type, const Ref<T>& attr)
{
    const MStatus s = type.addAttribute(attr);
    assert(s);
    (void)s;
    return attr.get();
}

Ref<AttributeRecord> arrayOf(Ref<AttributeRecord> attr)
{
    attr->array = true;
    return attr;
}

// Pass-through: outputGeometry[i] is input[i].inputGeometry, sharing its geometry.
MStatus computeGeometryFilter(NodeRecord& node, const MPlug& plug, MDataBlock& block)
{
    if (plug.hostAttribute() != gSkin.outputGeometry)
        return MStatus::kUnknownParameter;
    block.inputValue(MPlug(&node, gSkin.input, nullptr));
    Cell& inputs = node.cells[size_t(gSkin.input->index)];
    Cell& outputs = node.cells[size_t(gSkin.outputGeometry->index)];
    outputs.reset();
    for (uint32_t p = 0; p < inputs.arraySize() && inputs.kind() == Cell::Kind::CellArray; ++p) {
        const unsigned int i = inputs.cells().logical(p);
        const unsigned int at[] = {i, MPlug::kNoIndex};
        Slot in = locate(node, gSkin.inputGeometry, at, false);
        if (!in.cell || in.cell->kind() != Cell::Kind::Data || !in.cell->data())
            continue;
        locate(node, gSkin.outputGeometry, at, true).cell->setData(in.cell->data()->clone());
    }
    block.setClean(MObject(gSkin.outputGeometry));
    return MStatus::kSuccess;
}

void registerSkinTypes(TypeRegistry& registry)
{
    NodeTypePtr filter =
        registry.addType("geometryFilter", MTypeId(0x47454F46), MFn::kGeometryFilt, "dependNode");
    filter->abstract = true;
    Ref<AttributeRecord> input = arrayOf(makeCompound("input", "ip"));
    Ref<AttributeRecord> inputGeometry = makeTyped("inputGeometry", "ig", MFnData::kAny);
    inputGeometry->storable = false;
    addChild(*input, inputGeometry);
    addChild(*input, makeNumeric("groupId", "gi", MFnNumericData::kLong));
    Ref<AttributeRecord> output = arrayOf(makeTyped("outputGeometry", "og", MFnData::kAny));
    output->storable = false;
    output->writable = false;
    gSkin.input = add(*filter, input);
    gSkin.inputGeometry = inputGeometry.get();
    gSkin.groupId = input->children[1].get();
    gSkin.outputGeometry = add(*filter, output);
    gSkin.envelope = add(*filter, makeNumeric("envelope", "en", MFnNumericData::kFloat, 1.0));
    for (AttributeRecord* a : {gSkin.input, gSkin.envelope})
        filter->attributeAffects(a, gSkin.outputGeometry);
    filter->compute = computeGeometryFilter;

    NodeTypePtr skin = registry.addType("skinCluster", MTypeId(0x534B434C),
                                        MFn::kSkinClusterFilter, "geometryFilter");
    Ref<AttributeRecord> weightList = arrayOf(makeCompound("weightList", "wl"));
    Ref<AttributeRecord> weights = arrayOf(makeNumeric("weights", "w", MFnNumericData::kDouble));
    addChild(*weightList, weights);
    gSkin.weightList = add(*skin, weightList);
    gSkin.weights = weights.get();
    gSkin.blendWeights = add(*skin, arrayOf(makeNumeric("blendWeights", "bw", MFnNumericData::kDouble)));
    gSkin.matrix = add(*skin, arrayOf(makeMatrix("matrix", "ma")));
    gSkin.bindPreMatrix = add(*skin, arrayOf(makeMatrix("bindPreMatrix", "pm")));
    gSkin.lockWeights = add(*skin, arrayOf(makeNumeric("lockWeights", "lw", MFnNumericData::kBoolean)));
    gSkin.skinningMethod = add(*skin, makeNumeric("skinningMethod", "sm", MFnNumericData::kShort));
    gSkin.geomMatrix = add(*skin, makeMatrix("geomMatrix", "gm"));
    for (AttributeRecord* a : {gSkin.weightList, gSkin.blendWeights, gSkin.matrix,
                               gSkin.bindPreMatrix, gSkin.skinningMethod, gSkin.geomMatrix})
        skin->attributeAffects(a, gSkin.outputGeometry);
    gSkinType = skin.get();
}

const BuiltinTypes registration(&registerSkinTypes);

bool isShape(const NodeRecord* node) { return node && MObject(const_cast<NodeRecord*>(node)).hasFn(MFn::kShape); }

// The first shape reached from node through its connections (upstream or downstream), node
// itself included; depth first in connection order.
NodeRecord* firstShape(NodeRecord* node, bool upstream, std::set<NodeRecord*>& seen)
{
    if (!node || !node->inGraph() || !seen.insert(node).second)
        return nullptr;
    if (isShape(node))
        return node;
    for (const Connection* c : upstream ? node->in : node->out)
        if (NodeRecord* found = firstShape(upstream ? c->source.hostNode() : c->destination.hostNode(),
                                           upstream, seen))
            return found;
    return nullptr;
}

// Ascending logical indices of the elements of `array` (a top-level array) that have a
// connection into (inputs) or out of (outputs) the node.
std::set<unsigned int> connectedElements(NodeRecord& node, const AttributeRecord* array,
                                         bool inputs)
{
    std::set<unsigned int> indices;
    for (const Connection* c : inputs ? node.in : node.out) {
        const MPlug& plug = inputs ? c->destination : c->source;
        const AttributeRecord* a = plug.hostAttribute();
        while (a && a != array)
            a = a->parent;
        if (a)
            indices.insert(plug.hostIndices()[0]);
    }
    return indices;
}

} // namespace

const SkinAttributes& skinAttributes()
{
    return gSkin;
}

bool isSkinCluster(const NodeRecord* node)
{
    return node && node->alive() && node->type->isA(gSkinType);
}

const SparseArray<double>* weightRow(NodeRecord& skin, unsigned int vertex)
{
    const unsigned int at[] = {vertex, MPlug::kNoIndex};
    Slot slot = locate(skin, gSkin.weights, at, false);
    if (!slot.cell || slot.cell->kind() != Cell::Kind::NumberArray)
        return nullptr;
    return &slot.cell->numbers();
}

SparseArray<double>& writableWeightRow(NodeRecord& skin, unsigned int vertex)
{
    const unsigned int at[] = {vertex, MPlug::kNoIndex};
    Cell& cell = *locate(skin, gSkin.weights, at, true).cell;
    if (cell.kind() != Cell::Kind::NumberArray)
        cell.makeNumberArray();
    return cell.numbers();
}

void weightsChanged(NodeRecord& skin)
{
    Graph::instance().markChanged(skin, gSkin.weightList->index);
}

namespace {

// The element's position when the array is dense up to it (the usual case for weight rows and
// for weightList itself), without a call; else the array's own search.
template <class T>
uint32_t findElement(const SparseArray<T>& array, uint32_t logical)
{
    if (logical < array.size() && array.logical(logical) == logical)
        return logical;
    return array.find(logical);
}

// body(first, last) over parts of [0, count) on the host's threads; a few rows stay on this one.
template <class Body>
void inParts(size_t count, const Body& body)
{
    host::inParts(count, size_t(1) << 14, body);
}

// Whether the vertices are strictly ascending (so that each names a different row).
bool distinctAscending(const std::vector<int>& vertices)
{
    for (size_t i = 1; i < vertices.size(); ++i)
        if (vertices[i] <= vertices[i - 1])
            return false;
    return true;
}

// weightList[v].weights, made when missing; `list` is the weightList cell.
SparseArray<double>& rowIn(Cell& list, unsigned int vertex)
{
    if (list.kind() != Cell::Kind::CellArray)
        list.makeCellArray();
    uint32_t at = findElement(list.cells(), vertex);
    if (at == kNoIndex)
        at = list.cells().insert(vertex, Cell());
    Cell& element = list.cells().value(at);
    if (element.kind() != Cell::Kind::Compound)
        element.makeCompound(uint32_t(gSkin.weightList->children.size()));
    Cell& row = element.child(gSkin.weights->indexInParent);
    if (row.kind() != Cell::Kind::NumberArray)
        row.makeNumberArray();
    return row.numbers();
}

// weightList[v].weights when it exists as a number array, else null; changes nothing.
SparseArray<double>* existingRow(Cell& list, unsigned int vertex)
{
    if (list.kind() != Cell::Kind::CellArray)
        return nullptr;
    const uint32_t at = findElement(list.cells(), vertex);
    if (at == kNoIndex)
        return nullptr;
    Cell& element = list.cells().value(at);
    if (element.kind() != Cell::Kind::Compound)
        return nullptr;
    Cell& row = element.child(gSkin.weights->indexInParent);
    return row.kind() == Cell::Kind::NumberArray ? &row.numbers() : nullptr;
}

} // namespace

void writeWeights(NodeRecord& skin, const std::vector<int>& vertices,
                  const std::vector<unsigned int>& influences, const double* values)
{
    Cell& list = skin.cells[size_t(gSkin.weightList->index)];
    const size_t n = influences.size();
    // Influences of consecutive logical indices (every influence of a skin cluster whose matrix
    // elements have no gap, the usual case) replace a row whose elements all lie among them by
    // exactly that run, as one block of values; other rows are written element by element.
    bool run = n > 0;
    for (size_t j = 1; j < n && run; ++j)
        run = influences[j] == influences[0] + j;
    const auto inRun = [&](const SparseArray<double>& row) {
        return run && (row.size() == 0 ||
                       (row.logical(0) >= influences[0] && row.logical(row.size() - 1) <= influences[n - 1]));
    };
    const auto roomFor = [&](const SparseArray<double>& row) {
        if (inRun(row))
            return uint32_t(n);
        uint32_t missing = 0;
        for (size_t j = 0; j < n; ++j)
            missing += findElement(row, influences[j]) == kNoIndex;
        return row.size() + missing;
    };
    std::vector<SparseArray<double>*, ArrayAllocator<SparseArray<double>*>> rows(vertices.size(), nullptr);
    // Each row's values, written into a row with room for them.
    const auto writeRow = [&](size_t i) {
        SparseArray<double>& row = *rows[i];
        const double* in = values + i * n;
        if (inRun(row)) {
            if (row.size() == n)
                std::memcpy(&row.value(0), in, n * sizeof(double));
            else
                row.assignRun(influences[0], uint32_t(n), in);
            return;
        }
        for (size_t j = 0; j < n; ++j) {
            uint32_t at = findElement(row, influences[j]);
            if (at == kNoIndex)
                at = row.insert(influences[j], 0.0);
            row.value(at) = in[j];
        }
    };
    // Every row first, with room for what it will hold: the rows that grow take their blocks from
    // one allocation, rather than one each. When no row is listed twice, the rows that exist are
    // found on the host's threads, and those with room enough already (a row written again with the
    // influences it holds, the usual case) written at once; the missing rows are made here, and the
    // others' blocks filled on the host's threads.
    const bool distinct = distinctAscending(vertices);
    std::vector<uint32_t, ArrayAllocator<uint32_t>> room(vertices.size(), 0);
    std::vector<uint8_t, ArrayAllocator<uint8_t>> written(vertices.size(), 0);
    std::atomic<bool> rest{!distinct};
    if (distinct)
        inParts(vertices.size(), [&](size_t first, size_t last) {
            bool left = false;
            for (size_t i = first; i < last; ++i) {
                rows[i] = existingRow(list, unsigned(vertices[i]));
                if (rows[i] && (room[i] = roomFor(*rows[i])) <= rows[i]->capacity()) {
                    writeRow(i);
                    written[i] = 1;
                    continue;
                }
                left = true;
            }
            if (left)
                rest.store(true, std::memory_order_relaxed);
        });
    if (!rest.load())
        return;
    for (size_t i = 0; i < vertices.size(); ++i)
        if (!rows[i]) {
            rows[i] = &rowIn(list, unsigned(vertices[i]));
            room[i] = roomFor(*rows[i]);
        }
    if (distinct)
        SparseArray<double>::reserveAllByParts(rows.data(), room.data(), rows.size(),
                                               [](size_t count, const auto& body) { inParts(count, body); });
    else
        SparseArray<double>::reserveAll(rows.data(), room.data(), rows.size());
    // Then the values of the rows not written yet, each row by itself: in parts when no row is
    // listed twice.
    const auto write = [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i)
            if (!written[i])
                writeRow(i);
    };
    if (distinct)
        inParts(vertices.size(), write);
    else
        write(0, vertices.size());
}

void readWeights(NodeRecord& skin, const std::vector<int>& vertices,
                 const std::vector<unsigned int>& influences, double* out)
{
    const Cell& list = skin.cells[size_t(gSkin.weightList->index)];
    const size_t n = influences.size();
    const bool ascending = std::is_sorted(influences.begin(), influences.end());
    // Influences of consecutive logical indices: a row of exactly that run of elements (every
    // row that a whole-row write left) is its values as they lie.
    bool run = n > 0;
    for (size_t j = 1; j < n && run; ++j)
        run = influences[j] == influences[0] + j;
    // The row of a vertex, or null when it has none.
    const auto rowOf = [&list](int vertex) -> const SparseArray<double>* {
        if (list.kind() != Cell::Kind::CellArray)
            return nullptr;
        const uint32_t p = findElement(list.cells(), unsigned(vertex));
        if (p == kNoIndex)
            return nullptr;
        const Cell& element = list.cells().value(p);
        if (element.kind() != Cell::Kind::Compound)
            return nullptr;
        const Cell& weights = element.child(gSkin.weights->indexInParent);
        return weights.kind() == Cell::Kind::NumberArray ? &weights.numbers() : nullptr;
    };
    inParts(vertices.size(), [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            double* row = out + i * n;
            const SparseArray<double>* found = rowOf(vertices[i]);
            if (found && run && found->size() == n && found->logical(0) == influences[0] &&
                found->logical(uint32_t(n - 1)) == influences[n - 1]) {
                std::memcpy(row, &found->value(0), n * sizeof(double));
                continue;
            }
            std::fill(row, row + n, 0.0);
            if (!found)
                continue;
            const SparseArray<double>& r = *found;
            if (!ascending) {
                for (size_t j = 0; j < n; ++j) {
                    const uint32_t at = findElement(r, influences[j]);
                    if (at != kNoIndex)
                        row[j] = r.value(at);
                }
                continue;
            }
            // Both ascending: one merge walk.
            for (uint32_t k = 0, j = 0; k < r.size() && j < n;) {
                if (r.logical(k) < influences[j])
                    ++k;
                else if (r.logical(k) > influences[j])
                    ++j;
                else
                    row[j++] = r.value(k++);
            }
        }
    });
}

void normalizeOthers(NodeRecord& skin, const std::vector<int>& vertices,
                     const std::vector<unsigned int>& listed)
{
    std::vector<unsigned int> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    Cell& list = skin.cells[size_t(gSkin.weightList->index)];
    for (int v : vertices) {
        SparseArray<double>& row = rowIn(list, unsigned(v));
        double mine = 0.0, others = 0.0;
        for (uint32_t k = 0; k < row.size(); ++k)
            (std::binary_search(sorted.begin(), sorted.end(), row.logical(k)) ? mine : others) +=
                row.value(k);
        if (others == 0.0)
            continue;
        const double scale = std::max(0.0, 1.0 - mine) / others;
        for (uint32_t k = 0; k < row.size(); ++k)
            if (!std::binary_search(sorted.begin(), sorted.end(), row.logical(k)))
                row.value(k) *= scale;
    }
}

NodeRecord* filterShape(NodeRecord& filter, bool inputs, unsigned int index)
{
    std::set<NodeRecord*> seen{&filter};
    if (inputs) {
        const unsigned int at[] = {index, MPlug::kNoIndex};
        const Connection* c =
            Graph::instance().sourceOf(MPlug(&filter, gSkin.inputGeometry, at));
        return c ? firstShape(c->source.hostNode(), true, seen) : nullptr;
    }
    for (const Connection* c : filter.out)
        if (c->source.hostAttribute() == gSkin.outputGeometry && c->source.hostIndices()[0] == index)
            if (NodeRecord* found = firstShape(c->destination.hostNode(), false, seen))
                return found;
    return nullptr;
}

std::vector<std::pair<unsigned int, NodeRecord*>> filterShapes(NodeRecord& filter, bool inputs)
{
    std::vector<std::pair<unsigned int, NodeRecord*>> shapes;
    for (unsigned int i :
         connectedElements(filter, inputs ? gSkin.input : gSkin.outputGeometry, inputs))
        if (NodeRecord* shape = filterShape(filter, inputs, i))
            shapes.emplace_back(i, shape);
    return shapes;
}

int filterVertexCount(NodeRecord& filter)
{
    const Cell& inputs = filter.cells[size_t(gSkin.input->index)];
    if (inputs.kind() == Cell::Kind::CellArray && inputs.arraySize() > 0) {
        const unsigned int at[] = {inputs.cells().logical(0), MPlug::kNoIndex};
        const MPlug from = Graph::instance().resolveForRead(MPlug(&filter, gSkin.inputGeometry, at));
        Slot slot = locate(from, false);
        if (slot.cell && slot.cell->kind() == Cell::Kind::Data && slot.cell->data() &&
            slot.cell->data()->apiType() == MFn::kMeshData)
            return meshGeometry(MObject(slot.cell->data()))->numVertices();
    }
    for (const auto& [index, shape] : filterShapes(filter, false))
        if (auto mesh = meshGeometry(MObject(shape)))
            return mesh->numVertices();
    return -1;
}

std::vector<unsigned int> influenceIndices(NodeRecord& skin)
{
    std::vector<unsigned int> logicals;
    const int index = gSkin.matrix->index;
    if (skin.inCount.empty() || skin.inCount[size_t(index)] == 0)
        return logicals;
    for (const Connection* c : skin.in)
        if (c->destination.hostAttribute() == gSkin.matrix)
            logicals.push_back(c->destination.hostIndices()[0]);
    std::sort(logicals.begin(), logicals.end());
    logicals.erase(std::unique(logicals.begin(), logicals.end()), logicals.end());
    return logicals;
}

} // namespace host

// The geometry filter's attributes, as plug-in code names them: the same records as the
// built-in skinCluster's, valid from load time.
MObject MPxGeometryFilter::input(host::skinAttributes().input);
MObject MPxGeometryFilter::inputGeom(host::skinAttributes().inputGeometry);
MObject MPxGeometryFilter::outputGeom(host::skinAttributes().outputGeometry);
MObject MPxGeometryFilter::groupId(host::skinAttributes().groupId);
MObject MPxGeometryFilter::envelope(host::skinAttributes().envelope);
