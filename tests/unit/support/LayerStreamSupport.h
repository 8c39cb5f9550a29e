#pragma once
// Layer streams for the tests of the stream and of the data value that stores it: a stream built
// by hand field by field, the stream of a manager, and a tree that uses every stored feature.

#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/SkinLayerStream.h"

#include <maya/MStringArray.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

// Builds a stream by hand, field by field.
struct Bytes {
    std::string data;
    Bytes& u32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            data += static_cast<char>((value >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& f64(double value)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        for (int i = 0; i < 8; ++i)
            data += static_cast<char>((bits >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& text(const std::string& name)
    {
        u32(static_cast<uint32_t>(name.size()));
        data += name;
        return *this;
    }
};

inline std::string saved(SkinLayerManager& manager)
{
    std::ostringstream out;
    saveSkinLayerStream(manager, out);
    return out.str();
}

inline SkinLayer* attached(SkinLayerManager& manager, const char* name, SkinLayer* parent)
{
    SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    layer->setName(name);
    layer->setParent(parent, SkinLayer::LAYER_POSITION_LAST);
    return layer;
}

inline void setColumn(SkinLayer& layer, unsigned logical, std::vector<double> values)
{
    InfluenceWeightsMap& map = layer.weights;
    if (!map.hasLogicalInfluence(logical))
        map.addInfluenceMapping(static_cast<unsigned>(values.size()), logical);
    for (unsigned v = 0; v < values.size(); ++v)
        *map.getLogicalInfluence(logical, v) = values[v];
}

// A tree using every stored feature over 3 vertices: nesting, a disabled layer, a mask, blend
// weights, an all-zero and a negative column (both dropped), manual pairs, limit and threshold.
inline void buildRichTree(SkinLayerManager& manager)
{
    manager.setMeshVertCount(3);
    SkinLayer* base = attached(manager, "base", manager.getRootLayer());
    setColumn(*base, 4, {1.0, 0.5, 0.25});
    setColumn(*base, 2, {0.0, 0.0, 0.0});
    setColumn(*base, 7, {0.0, 0.5, 1e-300});
    SkinLayer* group = attached(manager, "group", manager.getRootLayer());
    group->setOpacity(0.5);
    SkinLayer* inner = attached(manager, "", group);
    inner->setEnabled(false);
    setColumn(*inner, 1, {-1.0, -0.5, 0.0});
    setColumn(*inner, 3, {0.2, 0.3, 0.4});
    inner->mask.resize(3, 0.0);
    inner->mask.setWeight(1, 0.75);
    inner->dqWeights.resize(3, 0.0);
    inner->dqWeights.setWeight(2, 1.0);
    attached(manager, "second", group);
    manager.setManualMirrorOverrides({{5, 6}, {1, 2}});
    manager.setInfluenceLimitPerVert(4);
    manager.setPruneWeightsFilterThreshold(0.01);
}

inline std::vector<std::string> layerNames(const SkinLayerManager& manager)
{
    MStringArray listed;
    manager.listLayers(listed);
    std::vector<std::string> names;
    for (unsigned i = 1; i < listed.length(); i += 3)
        names.push_back(listed[i].asChar());
    return names;
}

// One layer "L" over 2 vertices (weights of logical 3), written the way version `version` lays it
// out, then the pair count 1 (9 -> 8), limit 2 and threshold 0.25 where the version has them.
inline std::string olderStream(unsigned version)
{
    Bytes b;
    b.u32(1).text("L");
    if (version >= 3)
        b.u32(0); // disabled
    b.f64(0.5).u32(0);
    if (version >= 7)
        b.u32(2).f64(0.1).f64(0.2);
    b.u32(2).u32(1).u32(3).f64(0.25).f64(0.75).u32(0);
    if (version >= 2)
        b.u32(1).u32(9).u32(8);
    if (version >= 5)
        b.u32(2);
    if (version >= 6)
        b.f64(0.25);
    return b.data;
}
