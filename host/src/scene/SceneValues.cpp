// Mesh values in binary scenes.

#include "scene/SceneValues.h"

#include "geometry/MeshData.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace host {
namespace {

// Reads fixed-size values from bytes; every read checks what is left.
class Bytes {
public:
    Bytes(const char* bytes, size_t length) : bytes_(bytes), size_(length) {}

    template <typename T>
    bool get(T& value)
    {
        if (size_ - next_ < sizeof value)
            return false;
        std::memcpy(&value, bytes_ + next_, sizeof value);
        next_ += sizeof value;
        return true;
    }
    // As many Ts as values holds.
    template <typename T>
    bool fill(std::vector<T>& values)
    {
        if ((size_ - next_) / sizeof(T) < values.size())
            return false;
        if (!values.empty()) // an empty vector may have no storage to copy into
            std::memcpy(static_cast<void*>(values.data()), bytes_ + next_, values.size() * sizeof(T));
        next_ += values.size() * sizeof(T);
        return true;
    }
    // A count, then that many Ts.
    template <typename T>
    bool table(std::vector<T>& values)
    {
        uint32_t count = 0;
        if (!get(count) || (size_ - next_) / sizeof(T) < count)
            return false;
        values.resize(count);
        return fill(values);
    }
    bool atEnd() const { return next_ == size_; }

private:
    const char* bytes_;
    size_t size_;
    size_t next_ = 0;
};
template <typename T>
void emitTable(const std::vector<T>& values, const ByteEmitter& bytes)
{
    const uint32_t count = uint32_t(values.size());
    bytes(reinterpret_cast<const char*>(&count), sizeof count);
    bytes(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

} // namespace

uint64_t meshByteLength(const MeshGeometry& mesh)
{
    return 4 + uint64_t(mesh.points().size()) * 3 * sizeof(double) + 4 + 4 * uint64_t(mesh.topology().counts().size()) +
           4 + 4 * uint64_t(mesh.topology().connects().size()) + 4 + 4 * uint64_t(mesh.uArray().size()) +
           4 * uint64_t(mesh.vArray().size()) + 4 + 4 * uint64_t(mesh.uvIds().size());
}

// The points go through a small buffer of coordinates, the tables straight from where they lie.
void writeMeshBytes(const MeshGeometry& mesh, const ByteEmitter& bytes)
{
    const uint32_t vertices = uint32_t(mesh.numVertices());
    bytes(reinterpret_cast<const char*>(&vertices), sizeof vertices);
    constexpr size_t kPointsPerBlock = 2048;
    double block[3 * kPointsPerBlock];
    const std::vector<Vec3>& points = mesh.points();
    for (size_t first = 0; first < points.size(); first += kPointsPerBlock) {
        const size_t count = std::min(kPointsPerBlock, points.size() - first);
        for (size_t k = 0; k < count; ++k) {
            block[3 * k] = points[first + k].x;
            block[3 * k + 1] = points[first + k].y;
            block[3 * k + 2] = points[first + k].z;
        }
        bytes(reinterpret_cast<const char*>(block), count * 3 * sizeof(double));
    }
    emitTable(mesh.topology().counts(), bytes);
    emitTable(mesh.topology().connects(), bytes);
    emitTable(mesh.uArray(), bytes);
    bytes(reinterpret_cast<const char*>(mesh.vArray().data()), mesh.vArray().size() * sizeof(float));
    emitTable(mesh.uvIds(), bytes);
}

// The points' table is a count and three doubles per point: Vec3's own layout.
Ref<DataRecord> readMeshBytes(const char* bytes, size_t length, std::string& error)
{
    static_assert(sizeof(Vec3) == 3 * sizeof(double), "a point is three doubles");
    Bytes in(bytes, length);
    std::vector<Vec3> points;
    std::vector<int> counts, connects, uvIds;
    std::vector<float> u;
    const char* const cut = "mesh: the bytes end inside a table";
    if (!in.table(points) || !in.table(counts) || !in.table(connects) || !in.table(u)) {
        error = cut;
        return {};
    }
    std::vector<float> v(u.size()); // v follows u, without a count of its own
    if (!in.fill(v) || !in.table(uvIds)) {
        error = cut;
        return {};
    }
    if (!in.atEnd()) {
        error = "mesh: bytes left after the last table";
        return {};
    }
    return makeMeshValue(std::move(points), std::move(counts), std::move(connects), std::move(u), std::move(v),
                         std::move(uvIds), error);
}

} // namespace host
