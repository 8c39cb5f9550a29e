#pragma once
// The colour display node ("vxSkinLayerDisplay"): sits between a skin cluster's output and the mesh
// shape, passes the mesh through and colours its vertices with the current layer's influence
// weights, mask or blend weights. It owns nothing of the layer system: it finds the manager of the
// mesh it feeds and drops it as soon as the layer data node that owns it is gone; without a manager
// the mesh passes through uncoloured. While painting, the manager's display updater bumps
// "inEvalTrigger" and the node recolours only the span the updater collected.

#include "layers/LayerNodeTypes.h"

#include <maya/MColor.h>
#include <maya/MColorArray.h>
#include <maya/MDataBlock.h>
#include <maya/MIntArray.h>
#include <maya/MObject.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MPxNode.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

#include <map>

class SkinLayer;
class SkinLayerManager;
struct VertexRange;

namespace DisplayColors {
extern const MColor emptyMaskColor;       // mask or blend-weight target without values
extern const MColor emptyInfluenceColor;  // no current layer, undefined target, influence without weights
extern const MColor zeroValueColor;       // mask value zero
extern const MColor currentInfluenceColor; // the painted influence in the colourised view
extern const MColor colorUnknownVertice;  // vertex beyond the layer's data
} // namespace DisplayColors

// NODEID, attrInMesh, attrOutMesh, attrInfluenceColors and attrInEvalTrigger come from
// LayerColorDisplayNodeType.
class vxLayerColorDisplayNode : public MPxNode, public LayerColorDisplayNodeType {
public:
    static const MString NODENAME;

    static MObject attrPreSkinClusterMesh;
    static MObject attrBindPreMatrix;
    static MObject attrInfluenceMatrix;
    static MObject attrInfluenceWeightsMode;

    // "influenceWeightsMode" 1 shows the painted influence as a white ramp; any other value shows
    // every influence in colour.
    static constexpr int DISPLAY_MODE_WHITE_RAMP = 1;

    // The influence palette: ten colours, picked by physical column modulo 10.
    static const MColorArray influenceColors;
    static MColorArray createInfluenceColors();

    static void* creator();
    static MStatus initialize();

    vxLayerColorDisplayNode();
    ~vxLayerColorDisplayNode() override;

    // "outMesh" = "inMesh" with vertex colours; never fails and never lets an exception out.
    MStatus compute(const MPlug& plug, MDataBlock& block) override;
    MPlug passThroughToOne(const MPlug& plug) const override;

    // Finds the manager of the mesh fed by "outMesh" when none is known, and forgets a known one
    // whose layer data node is no longer valid.
    void detectLayerManager();
    SkinLayerManager* getManager() const { return manager; }

    // Colours the vertices of range (0 .. colors.length() - 1 must include it) from the layer's
    // data, as the paint target and mode select. Vertices outside the range keep their colours,
    // except where a flat colour applies, which covers the whole array. Never reads past the
    // layer's rows or lists.
    static void calculateColors(const VertexRange& range, const SkinLayer& layer, MColorArray& colors, int mode,
                                const std::map<unsigned, MColor>& colorMap);

private:
    // Tells apart the views that calculateColors gives one target: a change of it (a mask painted
    // for the first time, a column added) recolours the whole mesh.
    static int viewKind(const SkinLayer& layer, int mode);
    // Colours the output mesh and resets the updater; throws StatusException on host failures.
    void colorOutput(MDataBlock& block);
    void readInfluenceColors(MDataBlock& block);

    SkinLayerManager* manager = nullptr;
    MObjectHandle dataNode; // the layer data node that owns manager
    MColorArray colors;
    MIntArray vertexIndexes;
    std::map<unsigned, MColor> influenceColorMap;

    // What the colours in `colors` show; any change recolours the whole mesh.
    struct ShownView {
        const SkinLayerManager* manager = nullptr;
        int layerId = -1;
        int paintTarget = 0;
        int mode = 0;
        int kind = 0; // which view of the target: flat colour, ramp, highlighted column, ...
        bool operator==(const ShownView& other) const
        {
            return manager == other.manager && layerId == other.layerId && paintTarget == other.paintTarget &&
                   mode == other.mode && kind == other.kind;
        }
    };
    ShownView shown;
    bool colorsValid = false;
};
