#pragma once
// Point cloud that sorts its points into cubic cells of one edge length (clusterSize) and answers a
// query from the 27 cells around the query point. All points live in one array allocated once by
// setCapacity; each cell is a list through that array, newest point first. A query is complete
// (finds every point strictly within radius) only while radius <= clusterSize. Every query resets
// and returns the cloud's one iterator, so a cloud serves one scan at a time, and a query allocates
// nothing. Calling thread only.

#include "engines/IPointCloud.h"

#include <maya/MPoint.h>

#include <cstdint>
#include <map>
#include <memory>

struct ClusterIndex {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;

    struct ClusterIndexCompare {
        bool operator()(const ClusterIndex& a, const ClusterIndex& b) const
        {
            if (a.x != b.x)
                return a.x < b.x;
            if (a.y != b.y)
                return a.y < b.y;
            return a.z < b.z;
        }
    };
};

struct VertexCluster {
    struct VertexData {
        void* data = nullptr;
        MPoint point;
        // The point added to the same cell before this one; null for the cell's oldest point.
        VertexData* next = nullptr;
    };

    // The cell's most recently added point.
    VertexData* first = nullptr;
};

class ClusteredPointCloud : public IPointCloud {
public:
    class ClusteredPointCloudIterator : public IPointCloud::IPointIterator {
    public:
        explicit ClusteredPointCloudIterator(ClusteredPointCloud* cloud);

        void* getData() const override;
        double getDistance() const override;
        bool next() override;

        // Starts a new scan of the existing cells around point; the earlier scan is forgotten.
        void reset(MPoint point, double radius);

    private:
        static const int NO_CLUSTER = -1;

        double radius = 0.0;
        MPoint center;
        // The existing cells around center (at most 27), then a null end marker.
        VertexCluster* nearClusters[28] = {};
        // Position in nearClusters of the cell being visited; NO_CLUSTER before the first next().
        int currentCluster = NO_CLUSTER;
        VertexCluster::VertexData* currentPoint = nullptr;
        double distance = 0.0;
        ClusteredPointCloud* cloud;
    };

    explicit ClusteredPointCloud(double clusterSize);
    ~ClusteredPointCloud() override;
    ClusteredPointCloud(const ClusteredPointCloud&) = delete;
    ClusteredPointCloud& operator=(const ClusteredPointCloud&) = delete;

    // Allocates room for capacity points. Throws std::logic_error "cannot set another capacity",
    // changing nothing, once a point has been added.
    void setCapacity(unsigned int capacity) override;
    // Stores the point as the newest of its cell. Throws std::length_error, changing nothing, when
    // the capacity is used up (or was never set).
    void addPoint(void* data, MPoint point) override;
    IPointIterator* getNearbyVerts(double radius, MPoint point) override;

    // The cell of point, created empty when missing.
    VertexCluster* getCluster(MPoint point);
    // Per axis floor(coordinate / clusterSize), saturated to the signed 32-bit range (a NaN
    // coordinate gives 0), so that far or bad points share the border cells instead of overflowing.
    void getClusterIndexByCoords(MPoint point, ClusterIndex& index) const;

    unsigned int getPointCount() const { return pointCount; }

private:
    // The existing cell at index, or null.
    VertexCluster* findCluster(const ClusterIndex& index) const;

    std::map<ClusterIndex, VertexCluster*, ClusterIndex::ClusterIndexCompare> clusters;
    std::unique_ptr<ClusteredPointCloudIterator> iterator;
    std::unique_ptr<VertexCluster::VertexData[]> points;
    unsigned int capacity = 0;
    std::uint32_t pointCount = 0;
    double clusterSize;
};
