/*
 * Sorts points into cell lists over one point array and scans the 27 cells around a query point
 * with a single reused iterator. addPoint maps a point to its cell with getClusterIndexByCoords,
 * creates the cell in the map when it is missing, and links the point's array entry in front of
 * that cell's list. getNearbyVerts resets the iterator, which collects the existing neighbour
 * cells once. Each next() then walks those lists in turn and stops only on points strictly closer
 * than the radius. setCapacity must run before any addPoint, and the destructor frees the cells
 * while the array frees itself.
 */
#include "engines/ClusteredPointCloud.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Example: coordinate -0.5 with clusterSize 2 gives floor(-0.25) = -1, so negative values round
// down rather than toward zero. A clusterSize of 0 makes nonzero coordinates infinite, which then
// clamp, and makes 0/0 a NaN, which gives 0.
std::int32_t cellCoordinate(double coordinate, double clusterSize)
{
    const double cell = std::floor(coordinate / clusterSize);
    if (std::isnan(cell))
        return 0;
    if (cell <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (cell >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(cell);
}

// c + delta when it stays within the signed 32-bit range.
bool offsetCoordinate(std::int32_t c, int delta, std::int32_t& result)
{
    // The sum is taken in 64 bits, so a border cell such as INT32_MAX plus 1 is caught and skipped
    // instead of wrapping to the opposite border.
    const std::int64_t value = static_cast<std::int64_t>(c) + delta;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return false;
    result = static_cast<std::int32_t>(value);
    return true;
}

} // namespace

ClusteredPointCloud::ClusteredPointCloudIterator::ClusteredPointCloudIterator(ClusteredPointCloud* cloud)
    : cloud(cloud)
{
}

void* ClusteredPointCloud::ClusteredPointCloudIterator::getData() const
{
    return currentPoint ? currentPoint->data : nullptr;
}

double ClusteredPointCloud::ClusteredPointCloudIterator::getDistance() const
{
    return distance;
}

void ClusteredPointCloud::ClusteredPointCloudIterator::reset(MPoint point, double radius)
{
    this->radius = radius;
    center = point;
    ClusterIndex c;
    cloud->getClusterIndexByCoords(center, c);
    // found counts the cells that exist; at most 27 are stored, which leaves entry 27 free for the
    // null end marker.
    int found = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz) {
                ClusterIndex near;
                if (!offsetCoordinate(c.x, dx, near.x) || !offsetCoordinate(c.y, dy, near.y)
                    || !offsetCoordinate(c.z, dz, near.z))
                    continue;
                if (VertexCluster* cluster = cloud->findCluster(near))
                    nearClusters[found++] = cluster;
            }
    nearClusters[found] = nullptr;
    // NO_CLUSTER together with a null currentPoint makes the first next() advance to position 0.
    currentCluster = NO_CLUSTER;
    currentPoint = nullptr;
}

bool ClusteredPointCloud::ClusteredPointCloudIterator::next()
{
    for (;;) {
        // Once the scan has reached the end marker, later calls keep returning false without
        // reading past it.
        if (currentCluster != NO_CLUSTER && !nearClusters[currentCluster])
            return false;
        if (currentPoint)
            currentPoint = currentPoint->next;
        if (!currentPoint) {
            ++currentCluster;
            if (!nearClusters[currentCluster])
                return false;
            currentPoint = nearClusters[currentCluster]->first;
        }
        // Points in a neighbouring cell that lie beyond the radius are skipped here; the test is
        // strict, so a point at exactly radius is not returned.
        distance = currentPoint->point.distanceTo(center);
        if (distance < radius)
            return true;
    }
}

ClusteredPointCloud::ClusteredPointCloud(double clusterSize)
    : iterator(new ClusteredPointCloudIterator(this)), clusterSize(clusterSize)
{
}

ClusteredPointCloud::~ClusteredPointCloud()
{
    // Only the cells are owned through the map; the entries they link live in the points array,
    // which its unique_ptr frees.
    for (auto& cell : clusters)
        delete cell.second;
}

void ClusteredPointCloud::setCapacity(unsigned int capacity)
{
    // Cell lists point into the current array, so replacing the array after a point is added would
    // leave those lists dangling.
    if (pointCount != 0)
        throw std::logic_error("cannot set another capacity");
    points.reset(new VertexCluster::VertexData[capacity]);
    this->capacity = capacity;
}

void ClusteredPointCloud::addPoint(void* data, MPoint point)
{
    if (pointCount >= capacity)
        throw std::length_error("point cloud is full");
    // The cell is found or created before a slot is claimed, so a failed map insertion leaves
    // pointCount unchanged.
    VertexCluster* cluster = getCluster(point);
    VertexCluster::VertexData& entry = points[pointCount++];
    entry.data = data;
    entry.point = point;
    // Pushing at the head keeps each list newest first, with insertion in constant time.
    entry.next = cluster->first;
    cluster->first = &entry;
}

IPointCloud::IPointIterator* ClusteredPointCloud::getNearbyVerts(double radius, MPoint point)
{
    // The same iterator comes back on every call, so an iterator a caller still holds is
    // redirected to the new scan.
    iterator->reset(point, radius);
    return iterator.get();
}

VertexCluster* ClusteredPointCloud::getCluster(MPoint point)
{
    ClusterIndex index;
    getClusterIndexByCoords(point, index);
    // operator[] inserts a null entry for a new index, which is then filled with a fresh cell.
    VertexCluster*& cluster = clusters[index];
    if (!cluster)
        cluster = new VertexCluster;
    return cluster;
}

void ClusteredPointCloud::getClusterIndexByCoords(MPoint point, ClusterIndex& index) const
{
    index.x = cellCoordinate(point.x, clusterSize);
    index.y = cellCoordinate(point.y, clusterSize);
    index.z = cellCoordinate(point.z, clusterSize);
}

// find is used rather than operator[], so a query never adds empty cells to the map.
VertexCluster* ClusteredPointCloud::findCluster(const ClusterIndex& index) const
{
    auto found = clusters.find(index);
    return found == clusters.end() ? nullptr : found->second;
}
