#include "layers/SkinLayerStream.h"

#include "core/InfluenceWeightsMap.h"
#include "core/LargeBuffers.h"
#include "core/ParallelVertexRange.h"
#include "core/SkinLayerWeightList.h"
#include "core/StatusException.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"

#include <maya/MGlobal.h>
#include <maya/MString.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// ---------------------------------------------------------------- primitives

namespace {

// Values go through a buffer of this many bytes on their way to the stream or into memory.
constexpr size_t BLOCK_BYTES = 64 * 1024;

// The stream is little-endian; on a little-endian machine its values are the machine's own bytes.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool NATIVE_LITTLE_ENDIAN = false;
#else
constexpr bool NATIVE_LITTLE_ENDIAN = true;
#endif

void storeLittleEndian(uint64_t value, char* bytes, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void storeDouble(double value, char* bytes)
{
    if (NATIVE_LITTLE_ENDIAN) {
        std::memcpy(bytes, &value, 8);
        return;
    }
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    storeLittleEndian(bits, bytes, 8);
}

uint64_t littleEndian(const char* bytes, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return value;
}

double doubleFromBits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double loadDouble(const char* bytes)
{
    if (NATIVE_LITTLE_ENDIAN) {
        double value;
        std::memcpy(&value, bytes, 8);
        return value;
    }
    return doubleFromBits(littleEndian(bytes, 8));
}

} // namespace

void BinaryStreamWriter::writeValue(uint32_t value)
{
    char bytes[4];
    storeLittleEndian(value, bytes, 4);
    out.write(bytes, 4);
}

void BinaryStreamWriter::writeValue(double value)
{
    char bytes[8];
    storeDouble(value, bytes);
    out.write(bytes, 8);
}

void BinaryStreamWriter::writeValue(char value)
{
    out.put(value);
}

void BinaryStreamWriter::writeBytes(const char* bytes, size_t count)
{
    out.write(bytes, static_cast<std::streamsize>(count));
}

void BinaryStreamWriter::writeValues(const double* values, size_t count)
{
    char block[BLOCK_BYTES];
    while (count != 0) {
        const size_t n = std::min(count, sizeof block / 8);
        for (size_t i = 0; i < n; ++i)
            storeDouble(values[i], block + 8 * i);
        writeBytes(block, 8 * n);
        values += n;
        count -= n;
    }
}

bool BinaryStreamReader::readValue(uint32_t& value)
{
    if (remaining() < 4)
        return false;
    value = static_cast<uint32_t>(littleEndian(bytes + position, 4));
    position += 4;
    return true;
}

bool BinaryStreamReader::readValue(double& value)
{
    if (remaining() < 8)
        return false;
    value = doubleFromBits(littleEndian(bytes + position, 8));
    position += 8;
    return true;
}

bool BinaryStreamReader::readValue(char& value)
{
    if (remaining() < 1)
        return false;
    value = bytes[position++];
    return true;
}

bool BinaryStreamReader::readBuffer(double* values, size_t count)
{
    if (remaining() / 8 < count)
        return false;
    for (size_t i = 0; i < count; ++i, position += 8)
        values[i] = loadDouble(bytes + position);
    return true;
}

bool BinaryStreamReader::skip(uint64_t count)
{
    if (remaining() < count)
        return false;
    position += static_cast<size_t>(count);
    return true;
}

// ---------------------------------------------------------------- writing

void saveWeightsList(BinaryStreamWriter& writer, const SkinLayerWeightList& list)
{
    const unsigned count = list.isInitialized() ? list.getSize() : 0;
    writer.writeValue(static_cast<uint32_t>(count));
    if (count != 0)
        writer.writeValues(list.getWeights(), count);
}

namespace {

// Saving gathers as many columns at a time as fit this buffer.
constexpr size_t COLUMN_BUFFER_BYTES = size_t(16) << 20;

// The mapped columns that hold a positive cell, in physical order. A column of zeros is not
// stored: what is saved follows the layer's weights, not which influences its history left mapped
// (an undone tool leaves its column mapped, at zeros). The rows are looked at in parallel; each
// part of them stops as soon as it has seen a positive cell in every mapped column.
std::vector<unsigned> storedColumns(const InfluenceWeightsMap& map)
{
    std::vector<unsigned> mapped;
    for (unsigned p = 0; p < map.getNumInfluences(); ++p)
        if (map.hasPhysicalInfluence(p))
            mapped.push_back(p);
    std::unique_ptr<std::atomic<bool>[]> positive(new std::atomic<bool>[mapped.size()]);
    for (size_t k = 0; k < mapped.size(); ++k)
        positive[k] = false;
    auto find = [&](const VertexRange& rows) {
        std::vector<char> seen(mapped.size(), 0);
        size_t found = 0;
        for (unsigned v = rows.first; v <= rows.last && found < mapped.size(); ++v) {
            const double* row = map.getVertWeights(v);
            for (size_t k = 0; k < mapped.size(); ++k)
                if (!seen[k] && row[mapped[k]] > 0.0) {
                    seen[k] = 1;
                    ++found;
                }
        }
        for (size_t k = 0; k < mapped.size(); ++k)
            if (seen[k])
                positive[k].store(true, std::memory_order_relaxed);
    };
    if (!mapped.empty())
        ParallelVertexRange::forEach(ParallelVertexRange::positions(0, map.getNumVerts()), find);
    std::vector<unsigned> columns;
    for (size_t k = 0; k < mapped.size(); ++k)
        if (positive[k].load(std::memory_order_relaxed))
            columns.push_back(mapped[k]);
    return columns;
}

// Copies the cells of rows [begin, end) of count columns into their stream form, column k at
// gathered + k * columnBytes. Eight rows at a time, one cache line of each column, so that every
// column is written in whole lines; the rows some blocks ahead are asked for meanwhile.
void gatherRows(const double* cells, size_t stride, const unsigned* physical, size_t count, size_t begin,
                size_t end, char* gathered, size_t columnBytes)
{
    constexpr size_t LINE = 8;
    constexpr size_t AHEAD = 8 * LINE;
    size_t v = begin;
    for (; v + LINE <= end; v += LINE) {
        const double* rows = cells + v * stride;
        if (v + AHEAD + LINE <= end)
            for (size_t i = AHEAD; i < AHEAD + LINE; ++i) {
                __builtin_prefetch(rows + i * stride + physical[0]);
                __builtin_prefetch(rows + i * stride + physical[count - 1]);
            }
        for (size_t k = 0; k < count; ++k) {
            char* out = gathered + k * columnBytes + v * 8;
            const double* cell = rows + physical[k];
            for (size_t i = 0; i < LINE; ++i)
                storeDouble(cell[i * stride], out + i * 8);
        }
    }
    for (; v < end; ++v)
        for (size_t k = 0; k < count; ++k)
            storeDouble(cells[v * stride + physical[k]], gathered + k * columnBytes + v * 8);
}

// How many of the stored columns from first on to gather together, at most capacity. When every
// row starts at the same place in a cache line (a stride of whole lines), the group ends where a
// line of the rows ends, if it can, so that the next group does not read the same lines again.
size_t groupSize(const std::vector<unsigned>& columns, size_t first, size_t capacity, const double* cells,
                 size_t stride)
{
    const size_t count = std::min(capacity, columns.size() - first);
    if (stride % 8 != 0 || first + count == columns.size())
        return count;
    const size_t lineOffset = (reinterpret_cast<uintptr_t>(cells) % 64) / sizeof(double);
    auto line = [&](size_t k) { return (lineOffset + columns[k]) / 8; };
    for (size_t end = first + count; end > first + 1; --end)
        if (line(end - 1) != line(end))
            return end - first;
    return count;
}

} // namespace

// Each column is gathered whole, in stream form, over the rows in parallel, and written with one
// call; columns are gathered as many at a time as fit a buffer of COLUMN_BUFFER_BYTES.

void saveWeightsMap(BinaryStreamWriter& writer, const InfluenceWeightsMap& map)
{
    const unsigned vertCount = map.isInitialized() ? map.getNumVerts() : 0;
    const std::vector<unsigned> columns = vertCount != 0 ? storedColumns(map) : std::vector<unsigned>();
    writer.writeValue(static_cast<uint32_t>(vertCount));
    writer.writeValue(static_cast<uint32_t>(columns.size()));
    if (columns.empty())
        return;
    const size_t columnBytes = size_t(vertCount) * 8;
    const size_t capacity = std::max<size_t>(1, std::min(columns.size(), COLUMN_BUFFER_BYTES / columnBytes));
    std::unique_ptr<char[]> gathered(new char[capacity * columnBytes]);
    adviseHugePages(gathered.get(), capacity * columnBytes);
    const double* cells = map.getVertWeights();
    const size_t stride = map.getNumInfluences();
    for (size_t first = 0, count = 0; first < columns.size(); first += count) {
        count = groupSize(columns, first, capacity, cells, stride);
        const unsigned* physical = columns.data() + first;
        auto gather = [&](const VertexRange& rows) {
            gatherRows(cells, stride, physical, count, rows.first, size_t(rows.last) + 1, gathered.get(), columnBytes);
        };
        ParallelVertexRange::forEach(ParallelVertexRange::positions(0, vertCount), gather);
        for (size_t k = 0; k < count; ++k) {
            writer.writeValue(static_cast<uint32_t>(map.getLogicalIndex(physical[k])));
            writer.writeBytes(gathered.get() + k * columnBytes, columnBytes);
        }
    }
}

void saveManualOverrides(BinaryStreamWriter& writer, const std::map<unsigned, unsigned>& overrides)
{
    writer.writeValue(static_cast<uint32_t>(overrides.size()));
    for (const auto& pair : overrides) {
        writer.writeValue(static_cast<uint32_t>(pair.first));
        writer.writeValue(static_cast<uint32_t>(pair.second));
    }
}

void saveLayer(BinaryStreamWriter& writer, const SkinLayer& layer)
{
    if (layer.getParent() != nullptr) {
        const MString& name = layer.getName();
        writer.writeValue(static_cast<uint32_t>(name.length()));
        for (unsigned i = 0; i < name.length(); ++i)
            writer.writeValue(name.asChar()[i]);
        writer.writeValue(static_cast<uint32_t>(layer.isEnabled() ? 1 : 0));
        writer.writeValue(layer.getOpacity());
        saveWeightsList(writer, layer.mask);
        saveWeightsList(writer, layer.dqWeights);
        if (layer.getChildren().empty()) {
            saveWeightsMap(writer, layer.weights);
        } else {
            // A parent's own map holds its children's mix, which is not stored.
            InfluenceWeightsMap empty;
            saveWeightsMap(writer, empty);
        }
    }
    writer.writeValue(static_cast<uint32_t>(layer.getChildren().size()));
    for (const SkinLayer* child : layer.getChildren())
        saveLayer(writer, *child);
}

void saveSkinLayerStream(SkinLayerManager& manager, std::ostream& out)
{
    BinaryStreamWriter writer(out);
    saveLayer(writer, *manager.getRootLayer());
    saveManualOverrides(writer, manager.getManualMirrorOverrides());
    writer.writeValue(static_cast<uint32_t>(manager.getInfluenceLimitPerVert()));
    writer.writeValue(manager.getPruneWeightsFilterThreshold());
}

// ---------------------------------------------------------------- reading

namespace {

// Where a checked weight list or map lies in the stream; the loading pass reads it from there.
struct StoredList {
    size_t offset = 0;
    uint32_t count = 0;
};

struct StoredMap {
    size_t offset = 0; // first column
    uint32_t vertCount = 0;
    uint32_t columnCount = 0;
    bool isEmpty() const { return vertCount == 0 || columnCount == 0; }
};

// One checked layer record; records are kept in stream order (parents before children).
struct StoredLayer {
    int parent = -1; // index of the parent record, -1 for the root
    std::string name;
    bool hasEnabled = false;
    bool enabled = true;
    double opacity = 1.0;
    StoredList mask;
    StoredList dqWeights;
    StoredMap weights;
};

struct StoredTree {
    std::vector<StoredLayer> layers;
    std::map<unsigned, unsigned> overrides;
    bool hasOverrides = false;
    bool hasLimit = false;
    uint32_t limit = 0;
    bool hasThreshold = false;
    double threshold = 0.0;
    unsigned vertCount = 0; // agreed by every non-empty list and map; 0 when none
};

// The first pass: checks every field and count of the stream and records where the data lies.
// Reads iteratively, so nesting depth costs heap, not stack; depth is still bounded.
class StreamChecker {
public:
    StreamChecker(BinaryStreamReader& reader, const char* bytes, unsigned managerVertCount)
        : reader(reader), bytes(bytes), vertCount(managerVertCount)
    {
    }

    bool check(StoredTree& tree)
    {
        const unsigned version = reader.getVersion();
        uint32_t rootChildren;
        if (!readChildCount(rootChildren))
            return false;
        struct Pending {
            int record;
            uint32_t childrenLeft;
        };
        std::vector<Pending> open{{-1, rootChildren}};
        while (!open.empty()) {
            if (open.back().childrenLeft == 0) {
                open.pop_back();
                continue;
            }
            --open.back().childrenLeft;
            if (open.size() > MAX_LAYER_NESTING_DEPTH)
                return fail("layers nested too deeply");
            StoredLayer layer;
            layer.parent = open.back().record;
            uint32_t children;
            if (!readLayer(layer, version) || !readChildCount(children))
                return false;
            // The mix of its children replaces a parent's weights, so they are not stored, and
            // any that a stream holds are skipped: they give no vertex count.
            if (children != 0)
                layer.weights = StoredMap();
            else if (!checkMap(layer.weights))
                return false;
            tree.layers.push_back(std::move(layer));
            open.push_back({static_cast<int>(tree.layers.size() - 1), children});
        }
        if (version >= 2) {
            tree.hasOverrides = true;
            uint32_t count;
            if (!reader.readValue(count) || reader.remaining() / 8 < count)
                return fail("mirror pair count exceeds the data");
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t key, pairValue;
                reader.readValue(key);
                reader.readValue(pairValue);
                tree.overrides[key] = pairValue;
            }
        }
        if (version >= 5) {
            tree.hasLimit = true;
            if (!reader.readValue(tree.limit))
                return fail("data ends before the influence limit");
        }
        if (version >= 6) {
            tree.hasThreshold = true;
            if (!reader.readValue(tree.threshold))
                return fail("data ends before the prune threshold");
            if (!std::isfinite(tree.threshold))
                return fail("the prune threshold is not a finite number");
        }
        tree.vertCount = vertCount;
        return true;
    }

    const std::string& error() const { return message; }

private:
    bool fail(const std::string& text)
    {
        if (message.empty())
            message = text;
        return false;
    }

    bool readChildCount(uint32_t& count)
    {
        if (!reader.readValue(count))
            return fail("data ends inside a layer record");
        const uint64_t smallestRecord = reader.getVersion() >= 7 ? 36 : reader.getVersion() >= 3 ? 32 : 28;
        if (count > reader.remaining() / smallestRecord)
            return fail("child count " + std::to_string(count) + " exceeds the data");
        return true;
    }

    bool agree(uint32_t count, const char* what)
    {
        if (vertCount == 0)
            vertCount = count;
        if (count == vertCount)
            return true;
        return fail(std::string(what) + " of " + std::to_string(count) + " vertices where the layers have " +
                    std::to_string(vertCount));
    }

    // count stored doubles from offset on, and as many in each of the next columns - 1 stretches
    // of columnStride bytes; the commands take no other numbers either. A double is not finite
    // when its exponent bits are all set; the rows are tested in parallel, a block at a time.
    bool finite(size_t offset, uint32_t count, uint32_t columns, size_t columnStride, const char* what)
    {
        if (count == 0 || columns == 0)
            return true;
        std::atomic<bool> unfinished(false);
        auto test = [&](const VertexRange& rows) {
            constexpr uint64_t EXPONENT = uint64_t(0x7FF) << 52;
            constexpr size_t BLOCK = 1024;
            for (uint32_t c = 0; c < columns && !unfinished.load(std::memory_order_relaxed); ++c) {
                const char* at = bytes + offset + c * columnStride;
                for (size_t first = rows.first; first <= rows.last; first += BLOCK) {
                    const size_t end = std::min<size_t>(size_t(rows.last) + 1, first + BLOCK);
                    bool found = false;
                    for (size_t i = first; i < end; ++i) {
                        uint64_t bits;
                        if (NATIVE_LITTLE_ENDIAN)
                            std::memcpy(&bits, at + i * 8, 8);
                        else
                            bits = littleEndian(at + i * 8, 8);
                        found |= (bits & EXPONENT) == EXPONENT;
                    }
                    if (found) {
                        unfinished.store(true, std::memory_order_relaxed);
                        return;
                    }
                }
            }
        };
        ParallelVertexRange::forEach(ParallelVertexRange::positions(0, count), test);
        if (unfinished.load())
            return fail(std::string("a value of the ") + what + " is not a finite number");
        return true;
    }

    bool readList(StoredList& list, const char* what)
    {
        if (!reader.readValue(list.count))
            return fail("data ends inside a layer record");
        list.offset = position();
        if (!reader.skip(uint64_t(list.count) * 8))
            return fail(std::string(what) + " count " + std::to_string(list.count) + " exceeds the data");
        return (list.count == 0 || agree(list.count, what)) && finite(list.offset, list.count, 1, 0, what);
    }

    bool readMap(StoredMap& map)
    {
        if (!reader.readValue(map.vertCount) || !reader.readValue(map.columnCount))
            return fail("data ends inside a layer record");
        map.offset = position();
        const uint64_t cells = uint64_t(map.vertCount) * map.columnCount;
        if (cells >= (uint64_t(1) << 32))
            return fail("weights of " + std::to_string(map.vertCount) + " vertices and " +
                        std::to_string(map.columnCount) + " influences exceed the cell limit");
        if (!reader.skip(uint64_t(map.columnCount) * (4 + uint64_t(map.vertCount) * 8)))
            return fail("weights of " + std::to_string(map.vertCount) + " vertices and " +
                        std::to_string(map.columnCount) + " influences exceed the data");
        return true;
    }

    // The values of a leaf's map, once its record is read.
    bool checkMap(const StoredMap& map)
    {
        if (!map.isEmpty() && !agree(map.vertCount, "weights"))
            return false;
        return finite(map.offset + 4, map.vertCount, map.columnCount, 4 + size_t(map.vertCount) * 8, "weights");
    }

    bool readLayer(StoredLayer& layer, unsigned version)
    {
        uint32_t nameLength;
        if (!reader.readValue(nameLength))
            return fail("data ends inside a layer record");
        const size_t nameOffset = position();
        if (!reader.skip(nameLength))
            return fail("name length " + std::to_string(nameLength) + " exceeds the data");
        layer.name.assign(bytes + nameOffset, nameLength);
        if (version >= 3) {
            uint32_t enabled;
            if (!reader.readValue(enabled))
                return fail("data ends inside a layer record");
            layer.hasEnabled = true;
            layer.enabled = enabled == 1;
        }
        if (!reader.readValue(layer.opacity))
            return fail("data ends inside a layer record");
        if (!std::isfinite(layer.opacity))
            return fail("an opacity is not a finite number");
        if (!readList(layer.mask, "mask"))
            return false;
        if (version >= 7 && !readList(layer.dqWeights, "blend weights"))
            return false;
        return readMap(layer.weights);
    }

    size_t position() const { return reader.getPosition(); }

    BinaryStreamReader& reader;
    const char* bytes;
    unsigned vertCount;
    std::string message;
};

void loadWeightsList(const char* bytes, const StoredList& stored, SkinLayerWeightList& list)
{
    if (stored.count == 0)
        return;
    list.resize(stored.count, 0.0);
    double* values = list.getWeights();
    const char* from = bytes + stored.offset;
    for (uint32_t i = 0; i < stored.count; ++i)
        values[i] = loadDouble(from + size_t(i) * 8);
}

// Fills the cells of rows [begin, end) of count columns from their stream form, column k from
// columns[k]; a later column overwrites an earlier one of the same physical index. Eight rows at a
// time, one cache line of each column, so that every row is written whole while in cache; each
// column's values some blocks ahead are asked for meanwhile.
void scatterRows(const char* const* columns, const unsigned* physical, size_t count, size_t begin, size_t end,
                 double* cells, size_t stride)
{
    constexpr size_t LINE = 8;
    constexpr size_t AHEAD = 8 * LINE;
    size_t v = begin;
    for (; v + LINE <= end; v += LINE) {
        double* rows = cells + v * stride;
        const bool fetch = v + AHEAD + LINE <= end;
        for (size_t k = 0; k < count; ++k) {
            const char* from = columns[k] + v * 8;
            if (fetch)
                __builtin_prefetch(from + AHEAD * 8);
            double* cell = rows + physical[k];
            for (size_t i = 0; i < LINE; ++i)
                cell[i * stride] = loadDouble(from + i * 8);
        }
    }
    for (; v < end; ++v)
        for (size_t k = 0; k < count; ++k)
            cells[v * stride + physical[k]] = loadDouble(columns[k] + v * 8);
}

// The map is sized and its columns mapped once; the rows are then filled in parallel, each from
// every column's stretch of the stream, which also spreads the first touch of the new cells.
// A logical index stored twice keeps its last column, as when the columns are read in turn.
void loadWeightsMap(const char* bytes, const StoredMap& stored, InfluenceWeightsMap& map)
{
    if (stored.isEmpty())
        return;
    map.resize(stored.vertCount, stored.columnCount, false);
    const size_t columnBytes = size_t(stored.vertCount) * 8;
    std::vector<const char*> columns(stored.columnCount);
    std::vector<unsigned> logicals(stored.columnCount);
    size_t at = stored.offset;
    for (uint32_t k = 0; k < stored.columnCount; ++k) {
        logicals[k] = static_cast<unsigned>(littleEndian(bytes + at, 4));
        columns[k] = bytes + at + 4;
        at += 4 + columnBytes;
    }
    map.addInfluenceMappings(logicals.data(), logicals.size());
    std::vector<unsigned> physical(stored.columnCount);
    for (uint32_t k = 0; k < stored.columnCount; ++k)
        physical[k] = map.getPhysicalIndex(logicals[k]);
    double* cells = map.getVertWeights();
    const size_t stride = map.getNumInfluences();
    auto scatter = [&](const VertexRange& rows) {
        scatterRows(columns.data(), physical.data(), columns.size(), rows.first, size_t(rows.last) + 1, cells, stride);
    };
    ParallelVertexRange::forEach(ParallelVertexRange::positions(0, stored.vertCount), scatter);
}

// The second pass: cannot fail, the checker has seen every byte it uses.
void loadLayers(SkinLayerManager& manager, const char* bytes, const StoredTree& tree)
{
    std::vector<SkinLayer*> made;
    made.reserve(tree.layers.size());
    for (const StoredLayer& stored : tree.layers) {
        SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        SkinLayer* parent = stored.parent < 0 ? manager.getRootLayer() : made[size_t(stored.parent)];
        layer->setParent(parent, SkinLayer::LAYER_POSITION_LAST);
        made.push_back(layer);
        layer->setName(MString(stored.name.data(), static_cast<int>(stored.name.size())));
        if (stored.hasEnabled)
            layer->setEnabled(stored.enabled);
        layer->setOpacity(stored.opacity);
        loadWeightsList(bytes, stored.mask, layer->mask);
        loadWeightsList(bytes, stored.dqWeights, layer->dqWeights);
        loadWeightsMap(bytes, stored.weights, layer->weights);
    }
}

// Checks a whole stream for a manager of vertCount vertices (0: none yet) and fills tree; the
// reason it is refused, or empty when it can be loaded.
std::string checkStream(const char* bytes, size_t size, unsigned version, unsigned vertCount, StoredTree& tree)
{
    if (version > BinaryStreamWriter::VERSION)
        return "newer Varnwick plugin version required";
    BinaryStreamReader reader(version == 0 ? 1 : version, bytes, size);
    StreamChecker checker(reader, bytes, vertCount);
    return checker.check(tree) ? std::string() : checker.error();
}

} // namespace

void showSkinLayerStreamRefusal(const std::string& reason)
{
    MGlobal::displayError(MString("failed reading skin layer data: ") + reason.c_str());
}

std::string checkSkinLayerStream(const char* bytes, size_t size, unsigned version, unsigned vertCount)
{
    StoredTree tree;
    return checkStream(bytes, size, version, vertCount, tree);
}

bool loadSkinLayerStream(SkinLayerManager& manager, std::istream& in, unsigned version)
{
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return loadSkinLayerStream(manager, bytes.data(), bytes.size(), version);
}

bool loadSkinLayerStream(SkinLayerManager& manager, const char* bytes, size_t size, unsigned version)
{
    StoredTree tree;
    const std::string refusal = checkStream(bytes, size, version, manager.getMeshVertCount(), tree);
    if (!refusal.empty()) {
        showSkinLayerStreamRefusal(refusal);
        return false;
    }

    Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
    // The count is known to be free or equal; set first so that new layers are sized to it.
    if (tree.vertCount != 0)
        manager.setMeshVertCount(tree.vertCount);
    loadLayers(manager, bytes, tree);
    manager.findDefaultCurrentLayer();
    if (tree.hasOverrides)
        manager.setManualMirrorOverrides(tree.overrides);
    if (tree.hasLimit)
        manager.setInfluenceLimitPerVert(tree.limit);
    if (tree.hasThreshold)
        manager.setPruneWeightsFilterThreshold(tree.threshold);
    return true;
}
