#pragma once
// The layer command "vxSkinLayer": one invocation answers one query, or applies the paint settings it
// is given and then carries out one direct action or builds, executes and keeps one undoable layer
// change. The managers of the command's objects are found once in doIt; undo and redo only forward
// to the kept change, which shares ownership of its manager. Main thread only.

#include <maya/MArgDatabase.h>
#include <maya/MArgList.h>
#include <maya/MDagPath.h>
#include <maya/MPxCommand.h>
#include <maya/MSelectionList.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MSyntax.h>

#include "core/WeightTransferAssociation.h"
#include "layers/SkinRowsRecord.h"

#include <boost/shared_ptr.hpp>

#include <map>

class SkinLayer;
class SkinLayerManager;

namespace SkinLayerChanges {
class SkinLayerChange;
}

namespace SkinLayerCmd {

// Short names of the command's flags; the long names stand beside them in the syntax.
namespace FlagNames {
inline constexpr const char* UNDO_ENABLED = "-ue";
inline constexpr const char* ADDLAYER = "-add";
inline constexpr const char* FORCEEMPTY = "-fe";
inline constexpr const char* REMOVELAYER = "-rm";
inline constexpr const char* LAYERNAME = "-n";
inline constexpr const char* LAYEROPACITY = "-o";
// Not "-e", which is the built-in edit flag.
inline constexpr const char* LAYERENABLED = "-en";
inline constexpr const char* LISTLAYERS = "-ll";
inline constexpr const char* LISTLAYERINFLUENCES = "-lli";
inline constexpr const char* ACTIVEINFLUENCES = "-ai";
inline constexpr const char* LAYERID = "-id";
inline constexpr const char* LAYERPARENT = "-p";
inline constexpr const char* CURRLAYER = "-cl";
inline constexpr const char* PAINTTARGET = "-pt";
inline constexpr const char* HAS_PAINT_TARGET = "-hi";
inline constexpr const char* PAINTTARGETPATH = "-ptp";
inline constexpr const char* DISPLAY_UPDATE = "-du";
inline constexpr const char* PAINTINGMODE = "-pm";
inline constexpr const char* COLORDISPLAYNODE = "-cdn";
inline constexpr const char* LAYERDATAATTACH = "-lda";
inline constexpr const char* LAYERDATAATTACHTARGET = "-ldt";
inline constexpr const char* INFLUENCEMAPPING = "-im";
inline constexpr const char* MIRRORLAYERWEIGHTS = "-mlw";
inline constexpr const char* MIRRORLAYERMASK = "-mlm";
inline constexpr const char* MIRRORLAYER_DQ = "-mld";
inline constexpr const char* MIRRORWIDTH = "-mw";
inline constexpr const char* MIRRORAXIS = "-ma";
inline constexpr const char* MIRRORDIRECTION = "-md";
inline constexpr const char* MANUAL_INFLUENCE_MAPPINGS = "-mim";
inline constexpr const char* CONFIGURE_MIRROR_MAPPING = "-cmm";
inline constexpr const char* TRANSFER_SKIN_DATA = "-tsd";
inline constexpr const char* VERTEX_TRANSFER_MODE = "-vtm";
inline constexpr const char* PAINTFLOOD = "-pf";
inline constexpr const char* PAINTOPERATION = "-po";
inline constexpr const char* PAINTINTENSITY = "-pi";
inline constexpr const char* PAINTMIRROR = "-pmi";
inline constexpr const char* TRANSPARENCYTOMASK = "-ttm";
inline constexpr const char* MASKTOTRANSPARENCY = "-mtt";
inline constexpr const char* LAYERINDEX = "-li";
inline constexpr const char* NUM_CHILDREN = "-nch";
inline constexpr const char* VERTEXWEIGHTS = "-w";
inline constexpr const char* CREATE_WEIGHTS_SNAPSHOT = "-ws";
inline constexpr const char* VERTCOUNT = "-vc";
inline constexpr const char* BEGINDATAUPDATE = "-bdu";
inline constexpr const char* ENDDATAUPDATE = "-edu";
inline constexpr const char* INFLUENCE_LIMIT_PER_VERTEX = "-il";
inline constexpr const char* REFERENCE_MESH_VERTICES = "-rmv";
inline constexpr const char* REFERENCE_MESH_TRIANGLES = "-rmt";
inline constexpr const char* TARGET_REFERENCE_MESH = "-trm";
inline constexpr const char* INFLUENCE_INDEXES = "-ini";
inline constexpr const char* INFLUENCE_PATHS = "-inp";
inline constexpr const char* INFLUENCE_PIVOTS = "-ipp";
inline constexpr const char* MERGE_DOWN = "-lmd";
inline constexpr const char* PRUNE_WEIGHTS = "-pw";
inline constexpr const char* PRUNE_MASK = "-plm";
inline constexpr const char* PRUNE_WEIGHTS_THRESHOLD = "-pwt";
inline constexpr const char* PRUNE_WEIGHTS_FILTER_THRESHOLD = "-pft";
inline constexpr const char* VERTEX_SELECTION_WEIGHTS = "-vsw";
inline constexpr const char* WEIGHTS_BUFFER_SIZE = "-wbs";
inline constexpr const char* INDEXED_COLOR_INDEX = "-ici";
inline constexpr const char* INDEXED_COLOR_VALUE = "-icv";
} // namespace FlagNames

// The paint target words: the mask (SkinLayer::PAINT_TARGET_MASK) and the dual-quaternion blend
// weights (SkinLayer::PAINT_TARGET_DQ).
namespace PaintTargetNames {
inline constexpr const char* MASK = "mask";
inline constexpr const char* DQ = "dq";
} // namespace PaintTargetNames

} // namespace SkinLayerCmd

class vxSkinLayerCmd : public MPxCommand {
public:
    static const char* const COMMAND_NAME;

    static void* creator();
    static MSyntax syntaxCreator();

    vxSkinLayerCmd();
    ~vxSkinLayerCmd() override;

    // Every error is shown on the script output and returned as a status; nothing is thrown.
    MStatus doIt(const MArgList& args) override;
    MStatus undoIt() override;
    MStatus redoIt() override;
    // True exactly when a change was built and its undo switch is on.
    bool isUndoable() const override;

    // --- argument helpers that need no command; failures throw StatusException
    // An integer text gives that integer; "mask" gives -2 and "dq" -3 (exact case); anything else
    // is refused (kFailure "no paint target specified").
    static int getPaintTarget(const MArgDatabase& args, const char* flag);
    // "-ue" when given, else true.
    static bool isCommandUndoable(const MArgDatabase& args);
    // "-vtm": closest point when absent; "uvSpace", "vertexId", "closestPoint" (exact case), any
    // other word refused (kFailure "invalid vertex transfer mode").
    static VertexTransferAssociationType getVertexTransferAssociationType(const MArgDatabase& args);
    // "-im" pairs into map (first value to second, third to fourth; a later key wins). A part that
    // is not a non-negative integer, or a list of odd length, is refused (kInvalidParameter) with map
    // unchanged.
    static void getInfluenceMapping(const MArgDatabase& args, std::map<unsigned, unsigned>& map);
    // Axis from "-ma" (lower-cased "x", "y" or "z"; X without the flag; any other text refused with
    // kInvalidParameter) and the "-vtm" type.
    static void initVertexMirrorData(const MArgDatabase& args, SkinLayerManager& manager);
    static void initInfluenceMirrorData(const MArgDatabase& args, SkinLayerManager& manager);
    // "x", "y", "z", or "undefined" for any other value.
    static MString axisToString(VarnwickGlobal::Axis axis);

private:
    // Answers one query; defined beside the command in its own unit.
    MStatus handleQuery();

    void detectLayerManager();
    // Warnings of flags that would change nothing, so that they do not pass unnoticed: layer edits
    // given without the edit flag, and an invocation with no mesh to work on.
    void warnOfEditsOutsideEditMode() const;
    void warnIfNothingToWorkOn() const;
    void applySettings();
    // True when a direct action ended the command.
    bool handleDirectActions();
    boost::shared_ptr<SkinLayerChanges::SkinLayerChange> createUndoableBit();
    // The mirror change of the current (or "-id") layer with its setup filled from the flags.
    boost::shared_ptr<SkinLayerChanges::SkinLayerChange> createMirrorLayer();

    // --- argument helpers over argData and the found managers
    void requireManager() const;
    void requireSecondManager() const;
    // The manager's layer with the flag's integer id; kInvalidParameter with message when none.
    SkinLayer* getLayerFromArgId(const char* flag, const char* message) const;
    // A target that names no influence of the skin cluster, nor the mask or the blend weights, is
    // refused (kInvalidParameter); -1 (no target) stands.
    void refuseUnknownPaintTarget(int target) const;
    // The "-id" layer, else the current layer (may be null). Outside query mode an "-id" layer that
    // was removed from the tree is refused (kInvalidParameter), unless "-p" is there to bring it back.
    SkinLayer* getOptionalLayer() const;
    // getOptionalLayer, refused when null (kInvalidParameter "target layer is not available").
    SkinLayer* requireLayer() const;
    void requireFlag(const char* flag, const char* message) const;
    // The primary manager is the reference mesh's.
    bool isVirtualTarget() const;

    bool flag(const char* name) const { return argData->isFlagSet(name); }
    bool boolArgument(const char* flag) const;
    int intArgument(const char* flag) const;
    double doubleArgument(const char* flag) const;
    // A finite number, else kInvalidParameter naming the flag.
    double finiteArgument(const char* flag) const;
    MString stringArgument(const char* flag) const;

    boost::shared_ptr<SkinLayerChanges::SkinLayerChange> change;
    // The skin cluster rows that the change's execution wrote.
    KeptSkinRows keptRows;
    // Both managers are shared with their data nodes, so a kept command never outlives them.
    boost::shared_ptr<SkinLayerManager> manager;
    boost::shared_ptr<SkinLayerManager> secondManager;
    MSelectionList selection;
    MDagPath path;
    // Valid only while doIt runs.
    const MArgDatabase* argData = nullptr;
};
