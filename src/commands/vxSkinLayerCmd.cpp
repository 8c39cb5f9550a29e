/*
 * Implements vxSkinLayer, the single command behind every layer action: queries, paint settings,
 * immediate actions and undoable layer changes. doIt parses the arguments and points argData at
 * them for the length of the call. It then finds the layer managers of the first two objects and
 * either answers a query or runs three stages in order. First it applies settings, then it tries
 * the direct actions, which run at once and are never queued. Last it builds one SkinLayerChange,
 * chosen by the first flag that matches, runs it inside keptRows and queues it for undo. The
 * argument helpers read and check each value, and throw a StatusException naming the flag by its
 * long name when the value is wrong.
 */
#include "commands/vxSkinLayerCmd.h"

#include "commands/CommandFlags.h"
#include "core/StatusException.h"
#include "core/utils.h"
#include "layers/ReferenceMeshHolder.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/SkinLayerPaintGlobals.h"
#include "layers/SkinLayerWeightEdits.h"

#include <maya/MColor.h>
#include <maya/MDoubleArray.h>
#include <maya/MGlobal.h>
#include <maya/MIntArray.h>
#include <maya/MObject.h>
#include <maya/MStringArray.h>

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <climits>
#include <cmath>
#include <exception>
#include <iostream>
#include <string>

using namespace SkinLayerCmd;
using SkinLayerChanges::SkinLayerChange;

const char* const vxSkinLayerCmd::COMMAND_NAME = "vxSkinLayer";

namespace {

// Every flag of the command, in the order the syntax declares them.
const CommandFlag FLAGS[] = {
    {FlagNames::UNDO_ENABLED, "-undoEnabled", MSyntax::kBoolean},
    {FlagNames::ADDLAYER, "-addLayer", MSyntax::kNoArg},
    {FlagNames::FORCEEMPTY, "-forceEmpty", MSyntax::kBoolean},
    {FlagNames::REMOVELAYER, "-removeLayer", MSyntax::kNoArg},
    {FlagNames::LAYERNAME, "-name", MSyntax::kString},
    {FlagNames::LAYEROPACITY, "-opacity", MSyntax::kDouble},
    {FlagNames::LAYERENABLED, "-enabled", MSyntax::kBoolean},
    {FlagNames::LISTLAYERS, "-listLayers", MSyntax::kNoArg},
    {FlagNames::LISTLAYERINFLUENCES, "-listLayerInfluences", MSyntax::kNoArg},
    {FlagNames::ACTIVEINFLUENCES, "-activeInfluences", MSyntax::kNoArg},
    {FlagNames::LAYERID, "-layerId", MSyntax::kLong},
    {FlagNames::LAYERPARENT, "-parent", MSyntax::kLong},
    {FlagNames::CURRLAYER, "-currentLayer", MSyntax::kLong},
    {FlagNames::PAINTTARGET, "-paintTarget", MSyntax::kString},
    {FlagNames::HAS_PAINT_TARGET, "-hasPaintTarget", MSyntax::kBoolean},
    {FlagNames::PAINTTARGETPATH, "-paintTargetPath", MSyntax::kString},
    {FlagNames::DISPLAY_UPDATE, "-displayUpdate", MSyntax::kNoArg},
    {FlagNames::PAINTINGMODE, "-paintingMode", MSyntax::kBoolean},
    {FlagNames::COLORDISPLAYNODE, "-colorDisplayNode", MSyntax::kBoolean},
    {FlagNames::LAYERDATAATTACH, "-layerDataAttach", MSyntax::kNoArg},
    {FlagNames::LAYERDATAATTACHTARGET, "-layerDataAttachTarget", MSyntax::kNoArg},
    {FlagNames::INFLUENCEMAPPING, "-influencesMapping", MSyntax::kString},
    {FlagNames::MIRRORLAYERWEIGHTS, "-mirrorLayerWeights", MSyntax::kBoolean},
    {FlagNames::MIRRORLAYERMASK, "-mirrorLayerMask", MSyntax::kBoolean},
    {FlagNames::MIRRORLAYER_DQ, "-mirrorLayerDq", MSyntax::kBoolean},
    {FlagNames::MIRRORWIDTH, "-mirrorWidth", MSyntax::kDouble},
    {FlagNames::MIRRORAXIS, "-mirrorAxis", MSyntax::kString},
    {FlagNames::MIRRORDIRECTION, "-mirrorDirection", MSyntax::kUnsigned},
    {FlagNames::MANUAL_INFLUENCE_MAPPINGS, "-manualInfluenceMappings", MSyntax::kString},
    {FlagNames::CONFIGURE_MIRROR_MAPPING, "-configureMirrorMapping", MSyntax::kNoArg},
    {FlagNames::TRANSFER_SKIN_DATA, "-transferSkinData", MSyntax::kNoArg},
    {FlagNames::VERTEX_TRANSFER_MODE, "-vertexTransferMode", MSyntax::kString},
    {FlagNames::PAINTFLOOD, "-paintFlood", MSyntax::kNoArg},
    {FlagNames::PAINTOPERATION, "-paintOperation", MSyntax::kLong},
    {FlagNames::PAINTINTENSITY, "-paintIntensity", MSyntax::kDouble},
    {FlagNames::PAINTMIRROR, "-paintMirror", MSyntax::kBoolean},
    {FlagNames::TRANSPARENCYTOMASK, "-transparencyToMask", MSyntax::kNoArg},
    {FlagNames::MASKTOTRANSPARENCY, "-maskToTransparency", MSyntax::kNoArg},
    {FlagNames::LAYERINDEX, "-layerIndex", MSyntax::kLong},
    {FlagNames::NUM_CHILDREN, "-numChildren", MSyntax::kLong},
    {FlagNames::VERTEXWEIGHTS, "-vertexWeights", MSyntax::kString},
    {FlagNames::CREATE_WEIGHTS_SNAPSHOT, "-createWeightsSnapshot", MSyntax::kNoArg},
    {FlagNames::VERTCOUNT, "-vertexCount", MSyntax::kLong},
    {FlagNames::BEGINDATAUPDATE, "-beginDataUpdate", MSyntax::kNoArg},
    {FlagNames::ENDDATAUPDATE, "-endDataUpdate", MSyntax::kNoArg},
    {FlagNames::INFLUENCE_LIMIT_PER_VERTEX, "-influenceLimitPerVertex", MSyntax::kLong},
    {FlagNames::REFERENCE_MESH_VERTICES, "-referenceMeshVertices", MSyntax::kString},
    {FlagNames::REFERENCE_MESH_TRIANGLES, "-referenceMeshTriangles", MSyntax::kString},
    {FlagNames::TARGET_REFERENCE_MESH, "-targetReferenceMesh", MSyntax::kNoArg},
    {FlagNames::INFLUENCE_INDEXES, "-influenceIndexes", MSyntax::kNoArg},
    {FlagNames::INFLUENCE_PATHS, "-influencePaths", MSyntax::kNoArg},
    {FlagNames::INFLUENCE_PIVOTS, "-influencePivots", MSyntax::kNoArg},
    {FlagNames::MERGE_DOWN, "-layerMergeDown", MSyntax::kNoArg},
    {FlagNames::PRUNE_WEIGHTS, "-pruneWeights", MSyntax::kNoArg},
    {FlagNames::PRUNE_MASK, "-pruneMask", MSyntax::kNoArg},
    {FlagNames::PRUNE_WEIGHTS_THRESHOLD, "-pruneWeightsThreshold", MSyntax::kDouble},
    {FlagNames::PRUNE_WEIGHTS_FILTER_THRESHOLD, "-pruneWeightsFilterThreshold", MSyntax::kDouble},
    {FlagNames::VERTEX_SELECTION_WEIGHTS, "-vertexSelectionWeights", MSyntax::kNoArg},
    {FlagNames::WEIGHTS_BUFFER_SIZE, "-weightsBufferSize", MSyntax::kLong},
    {FlagNames::INDEXED_COLOR_INDEX, "-indexedColorIndex", MSyntax::kLong},
    {FlagNames::INDEXED_COLOR_VALUE, "-indexedColorValue", MSyntax::kString},
};
// Compilation fails unless the table holds exactly 61 entries.
static_assert(sizeof(FLAGS) / sizeof(FLAGS[0]) == 61, "the layer command has 61 flags");

// Compares text, not pointers, so any char pointer with the same short name matches; an unknown
// name comes back unchanged, which keeps error messages readable.
const char* longName(const char* shortName)
{
    for (const CommandFlag& flag : FLAGS)
        if (std::string(flag.shortName) == shortName)
            return flag.longName;
    return shortName;
}

// Declared noreturn so callers such as getPaintTarget and getVertexTransferAssociationType can end
// on it without a return value.
[[noreturn]] void refuse(const std::string& message, MStatus::MStatusCode code)
{
    throwStatusException(message.c_str(), code);
}

// Keeps the host's status code in the thrown error and names the flag by its long name, as in
// "reading -opacity".
void checkRead(const char* flag, const MStatus& status)
{
    if (!status)
        refuse(std::string("reading ") + longName(flag), status.statusCode());
}

bool readBool(const MArgDatabase& args, const char* flag)
{
    bool value = false;
    checkRead(flag, args.getFlagArgument(flag, 0, value));
    return value;
}

// An integer flag whose argument the host took (an unsigned one takes up to 4294967295) but which
// does not fit an int says so, with the range and what was given.
int readInt(const MArgDatabase& args, const char* flag)
{
    int value = 0;
    const MStatus status = args.getFlagArgument(flag, 0, value);
    if (!status) {
        MString given;
        // The argument is read a second time as text only so it can be shown; if even that fails,
        // the message ends after the range.
        const bool shown = static_cast<bool>(args.getFlagArgument(flag, 0, given));
        refuse(std::string(longName(flag)) + " needs an integer from " + std::to_string(INT_MIN) + " to " +
                   std::to_string(INT_MAX) + (shown ? ", not " + shownText(given, false) : std::string()),
               status.statusCode());
    }
    return value;
}

double readDouble(const MArgDatabase& args, const char* flag)
{
    double value = 0.0;
    checkRead(flag, args.getFlagArgument(flag, 0, value));
    return value;
}

MString readString(const MArgDatabase& args, const char* flag)
{
    MString value;
    checkRead(flag, args.getFlagArgument(flag, 0, value));
    return value;
}

// The comma-separated parts of text, each of which must read as an integer (or, with integers
// false, as a number); false when one does not.
bool isNumberList(const MString& text, bool integers)
{
    MStringArray parts;
    // Splits on each comma. A single part that fails isInt or isDouble, such as "1.5" when
    // integers is true, makes the whole list invalid.
    text.split(',', parts);
    for (unsigned i = 0; i < parts.length(); ++i)
        if (integers ? !parts[i].isInt() : !parts[i].isDouble())
            return false;
    return true;
}

// An empty field would be dropped by the list parsers, shortening the list without a word: ",,,"
// would read as the empty list, which removes a mask or clears the mirror pairs.
void refuseEmptyField(const char* flag, const MString& text)
{
    const int field = firstEmptyField(text, ',');
    if (field >= 0)
        refuse(std::string(longName(flag)) + " value " + std::to_string(field) +
                   " is empty: a list holds one value between each two commas",
               MStatus::kInvalidParameter);
}

// The flag's text, refused unless it is a comma-separated list of integers (or numbers) without
// empty fields; the empty text is the empty list.
MString readNumberList(const MArgDatabase& args, const char* flag, bool integers)
{
    const MString text = readString(args, flag);
    // Empty fields are refused before the number check, so the message names the position of the
    // empty value instead of only calling the list wrong.
    refuseEmptyField(flag, text);
    if (!isNumberList(text, integers))
        refuse(std::string(longName(flag)) + " takes comma-separated " + (integers ? "integers" : "numbers") +
                   ", not " + shownText(text),
               MStatus::kInvalidParameter);
    return text;
}

MIntArray readIntList(const MArgDatabase& args, const char* flag)
{
    MIntArray values;
    // The text has already passed readNumberList, so mStringToIntArray only converts it.
    mStringToIntArray(readNumberList(args, flag, true), values);
    return values;
}

// An integer list of pairs: an odd length is refused rather than its last value dropped.
MIntArray readPairList(const MArgDatabase& args, const char* flag)
{
    const MIntArray values = readIntList(args, flag);
    // For example, "0,3,1,4" gives two pairs, while "0,3,1" is refused as holding 3 values.
    if (values.length() % 2 != 0)
        refuse(std::string(longName(flag)) + " takes pairs of influence indices, but the list has " +
                   std::to_string(values.length()) + " values",
               MStatus::kInvalidParameter);
    return values;
}

MDoubleArray readDoubleList(const MArgDatabase& args, const char* flag)
{
    MDoubleArray values;
    mStringToDoubleArray(readNumberList(args, flag, false), values);
    return values;
}

// A list of numbers, each of which must be finite ("inf" and "nan" read as numbers).
MDoubleArray readFiniteList(const MArgDatabase& args, const char* flag)
{
    const MDoubleArray values = readDoubleList(args, flag);
    for (unsigned i = 0; i < values.length(); ++i)
        if (!std::isfinite(values[i]))
            refuse(std::string(longName(flag)) + " value " + std::to_string(i) + " is not a finite number",
                   MStatus::kInvalidParameter);
    return values;
}

// The reference mesh's manager; empty before the first reference mesh.
boost::shared_ptr<SkinLayerManager> referenceMeshManager()
{
    return ReferenceMeshHolder::getInstance()->getManagerShared();
}

} // namespace

// --- frame

void* vxSkinLayerCmd::creator() { return new vxSkinLayerCmd(); }

MSyntax vxSkinLayerCmd::syntaxCreator()
{
    MSyntax syntax;
    // Objects default to the selection, and a minimum of 0 lets the command run with no objects at
    // all, as paint settings and the reference mesh flags need.
    syntax.useSelectionAsDefault(true);
    syntax.setObjectType(MSyntax::kSelectionList, 0);
    addFlags(syntax, FLAGS);
    // The inputs of queries: a query needs the layer id it names, and the paint target may be
    // left out because a bare "-q -pt" asks for it.
    syntax.makeFlagQueryWithFullArgs(FlagNames::LAYERID, false);
    syntax.makeFlagQueryWithFullArgs(FlagNames::PAINTTARGET, true);
    // Query and edit modes are both allowed by the syntax; which flags act in which mode is
    // decided in doIt, warnOfEditsOutsideEditMode and createUndoableBit.
    syntax.enableQuery(true);
    syntax.enableEdit(true);
    return syntax;
}

vxSkinLayerCmd::vxSkinLayerCmd() = default;
vxSkinLayerCmd::~vxSkinLayerCmd() = default;

MStatus vxSkinLayerCmd::doIt(const MArgList& args)
{
    // argData will point at a database that lives only inside the lambda. This scope object clears
    // the pointer when doIt returns by any path, so later calls such as undoIt and redoIt find it
    // null instead of pointing at a destroyed database.
    struct ArgDataScope {
        const MArgDatabase*& pointer;
        ~ArgDataScope() { pointer = nullptr; }
    } argDataScope{argData};

    // Every refusal below throws; reportingErrors around the body is where that error becomes the
    // command's result.
    return reportingErrors([&]() -> MStatus {
        MStatus status;
        MArgDatabase database(syntax(), args, &status);
        if (!status) {
            // The parser has already reported why on the script output.
            return status;
        }
        argData = &database;

        // Managers are found before the mode is checked, because queries, settings and changes all
        // work on them.
        detectLayerManager();
        if (database.isQuery())
            return handleQuery();

        // Order matters. Settings apply even when a direct action or change follows them, and a
        // direct action ends the command before any change is built, so it is never undoable.
        warnOfEditsOutsideEditMode();
        applySettings();
        if (handleDirectActions())
            return MStatus::kSuccess;

        // At most one change is built. When none matches, nothing is executed or queued, and the
        // command only warns if it had nothing to work on.
        change = createUndoableBit();
        if (change) {
            change->manager = manager;
            // With -undoEnabled false the change still executes, but isUndoable is false, so it is
            // left out of the undo queue.
            change->undoable = isCommandUndoable(database);
            keptRows.execute([this] { change->execute(); });
            if (isUndoable())
                keptRows.queued();
        } else {
            warnIfNothingToWorkOn();
        }
        return MStatus::kSuccess;
    });
}

// False before doIt builds a change and for a change run with -undoEnabled false; undoIt and
// redoIt then return without doing anything.
bool vxSkinLayerCmd::isUndoable() const { return change && change->undoable; }

MStatus vxSkinLayerCmd::undoIt()
{
    if (!isUndoable())
        return MStatus::kSuccess;
    return reportingErrors([this] {
        keptRows.undo([this] { change->undo(); });
        return MStatus(MStatus::kSuccess);
    });
}

MStatus vxSkinLayerCmd::redoIt()
{
    if (!isUndoable())
        return MStatus::kSuccess;
    return reportingErrors([this] {
        keptRows.redo([this] { change->redo(); });
        return MStatus(MStatus::kSuccess);
    });
}

void vxSkinLayerCmd::detectLayerManager()
{
    // Both managers are reset first, so a second call after the reference mesh is replaced starts
    // from nothing.
    manager.reset();
    secondManager.reset();
    // With -trm the reference mesh's manager, when one exists, fills manager first, so managers
    // found on selected objects can only land in secondManager.
    if (flag(FlagNames::TARGET_REFERENCE_MESH))
        manager = referenceMeshManager();

    CHECK_STATUS("arg data: get objects", argData->getObjects(selection));

    // Only the first two objects count; a third selected mesh is ignored. The first manager found
    // becomes manager and a later one becomes secondManager; an object without a manager leaves
    // that slot as it was.
    const unsigned examined = std::min(selection.length(), 2u);
    for (unsigned i = 0; i < examined; ++i) {
        boost::shared_ptr<SkinLayerManager> found;
        MDagPath objectPath;
        if (selection.getDagPath(i, objectPath)) {
            // path ends as the last examined object's path, or an invalid path when that object is
            // not a DAG object; -layerDataAttach works on this path.
            path = objectPath;
            found = SkinLayerManager::findManagerShared(path);
        } else {
            // Not a DAG object: it has no layers, and the path of an earlier object must not stand
            // in for it.
            path = MDagPath();
        }
        if (!manager)
            manager = found;
        else
            secondManager = found;
    }
}

// --- argument helpers

bool vxSkinLayerCmd::boolArgument(const char* flag) const { return readBool(*argData, flag); }
// Goes through readInt, so an integer that does not fit an int is refused with the accepted range
// in the message.
int vxSkinLayerCmd::intArgument(const char* flag) const { return readInt(*argData, flag); }
double vxSkinLayerCmd::doubleArgument(const char* flag) const { return readDouble(*argData, flag); }
MString vxSkinLayerCmd::stringArgument(const char* flag) const { return readString(*argData, flag); }

double vxSkinLayerCmd::finiteArgument(const char* flag) const
{
    // The double parser accepts inf and nan, so isfinite is the check that turns them away for
    // opacity, widths and thresholds.
    const double value = doubleArgument(flag);
    if (!std::isfinite(value))
        refuse(std::string(longName(flag)) + " needs a finite number", MStatus::kInvalidParameter);
    return value;
}

void vxSkinLayerCmd::requireManager() const
{
    if (!manager)
        refuse("no layer info detected (attach layer data with -lda first)", MStatus::kFailure);
}

void vxSkinLayerCmd::requireSecondManager() const
{
    if (!secondManager)
        refuse("no second mesh detected", MStatus::kFailure);
}

SkinLayer* vxSkinLayerCmd::getLayerFromArgId(const char* flag, const char* message) const
{
    assert(manager && "callers require the manager first");
    SkinLayer* layer = manager->getLayerByID(intArgument(flag));
    if (!layer)
        refuse(message, MStatus::kInvalidParameter);
    return layer;
}

SkinLayer* vxSkinLayerCmd::getOptionalLayer() const
{
    // Without -layerId the current layer is used, which may be null; requireLayer turns a null
    // layer into an error, while LAYERINDEX gives its own message.
    if (!flag(FlagNames::LAYERID))
        return manager->getCurrentLayer();
    SkinLayer* layer = getLayerFromArgId(FlagNames::LAYERID, "no layer under given ID");
    // A removed layer keeps its id for the changes in the undo queue, and "-p" can bring it back;
    // no other edit reaches it.
    if (!argData->isQuery() && !flag(FlagNames::LAYERPARENT) && !SkinLayerChanges::mayBeCurrent(*manager, layer))
        refuse("layer " + std::to_string(layer->getID()) + " is not in the layer tree: it was removed",
               MStatus::kInvalidParameter);
    return layer;
}

SkinLayer* vxSkinLayerCmd::requireLayer() const
{
    SkinLayer* layer = getOptionalLayer();
    if (!layer)
        refuse("target layer is not available", MStatus::kInvalidParameter);
    return layer;
}

void vxSkinLayerCmd::requireFlag(const char* flag, const char* message) const
{
    if (!this->flag(flag))
        refuse(message, MStatus::kInvalidParameter);
}

bool vxSkinLayerCmd::isVirtualTarget() const
{
    // Compares raw pointers, so this holds only when the manager found through -trm or the
    // selection is the reference mesh holder's own manager object.
    return manager && manager.get() == ReferenceMeshHolder::getInstance()->getManager();
}

int vxSkinLayerCmd::getPaintTarget(const MArgDatabase& args, const char* flag)
{
    const MString text = readString(args, flag);
    // Any integer text is taken as it is, including a negative one; checking it is left to callers
    // such as refuseUnknownPaintTarget.
    if (text.isInt())
        return text.asInt();
    if (text == PaintTargetNames::MASK)
        return SkinLayer::PAINT_TARGET_MASK;
    if (text == PaintTargetNames::DQ)
        return SkinLayer::PAINT_TARGET_DQ;
    refuse("no paint target specified", MStatus::kFailure);
}

void vxSkinLayerCmd::refuseUnknownPaintTarget(int target) const
{
    // -1 leaves a layer without a paint target; without a skin cluster (the reference mesh) any
    // influence index stands.
    MObject skinCluster = manager->getSkinCluster();
    // Example: with a skin cluster, target 3 passes only if logical influence 3 exists. On the
    // reference mesh any target of 0 or more passes. Any other negative value besides the three
    // named constants fails.
    const bool named = target == SkinLayer::PAINT_TARGET_UNDEFINED || target == SkinLayer::PAINT_TARGET_MASK ||
                       target == SkinLayer::PAINT_TARGET_DQ ||
                       (target >= 0 && (!manager->hasSkinCluster() ||
                                        SkinLayerChanges::skinClusterHasLogicalInfluence(skinCluster, target)));
    if (!named)
        refuse("paint target " + std::to_string(target) +
                   " is not an influence of the skin cluster, the mask or the blend weights",
               MStatus::kInvalidParameter);
}

bool vxSkinLayerCmd::isCommandUndoable(const MArgDatabase& args)
{
    // Without -undoEnabled a change is undoable.
    if (!args.isFlagSet(FlagNames::UNDO_ENABLED))
        return true;
    return readBool(args, FlagNames::UNDO_ENABLED);
}

VertexTransferAssociationType vxSkinLayerCmd::getVertexTransferAssociationType(const MArgDatabase& args)
{
    if (!args.isFlagSet(FlagNames::VERTEX_TRANSFER_MODE))
        return VERTEX_TRANSFER_CLOSEST_POINT;
    const MString mode = readString(args, FlagNames::VERTEX_TRANSFER_MODE);
    if (mode == "uvSpace")
        return VERTEX_TRANSFER_UV_SPACE;
    if (mode == "vertexId")
        return VERTEX_TRANSFER_VERTEX_ID;
    if (mode == "closestPoint")
        return VERTEX_TRANSFER_CLOSEST_POINT;
    refuse("invalid vertex transfer mode", MStatus::kFailure);
}

void vxSkinLayerCmd::getInfluenceMapping(const MArgDatabase& args, std::map<unsigned, unsigned>& map)
{
    if (!args.isFlagSet(FlagNames::INFLUENCEMAPPING))
        return;
    const MIntArray values = readPairList(args, FlagNames::INFLUENCEMAPPING);
    // Each value is checked before any is stored, so a negative index leaves map untouched.
    for (unsigned i = 0; i < values.length(); ++i)
        if (values[i] < 0)
            refuse(std::string("-influencesMapping takes logical influence indices of 0 or more, not ") +
                       std::to_string(values[i]),
                   MStatus::kInvalidParameter);
    // Each pair maps its first index to its second. For example, "1,2,3,4" maps 1 to 2 and 3 to 4,
    // and a repeated source index keeps the last target given.
    for (unsigned i = 0; i + 1 < values.length(); i += 2)
        map[static_cast<unsigned>(values[i])] = static_cast<unsigned>(values[i + 1]);
}

void vxSkinLayerCmd::initVertexMirrorData(const MArgDatabase& args, SkinLayerManager& manager)
{
    VarnwickGlobal::Axis axis = VarnwickGlobal::X;
    if (args.isFlagSet(FlagNames::MIRRORAXIS)) {
        // The text is lowercased first, so "X" and "x" both mean the x axis; without the flag the
        // axis stays x.
        const MString text = readString(args, FlagNames::MIRRORAXIS).toLowerCase();
        if (text == "y")
            axis = VarnwickGlobal::Y;
        else if (text == "z")
            axis = VarnwickGlobal::Z;
        else if (text != "x")
            refuse("-mirrorAxis takes x, y or z, not " + shownText(text),
                   MStatus::kInvalidParameter);
    }
    // The transfer mode falls back to closest point when -vertexTransferMode is absent.
    manager.configureVertexMirror(axis, getVertexTransferAssociationType(args));
}

void vxSkinLayerCmd::initInfluenceMirrorData(const MArgDatabase& args, SkinLayerManager& manager)
{
    std::map<unsigned, unsigned> pairs;
    getInfluenceMapping(args, pairs);
    manager.configureInfluenceMirror(pairs);
}

MString vxSkinLayerCmd::axisToString(VarnwickGlobal::Axis axis)
{
    // The default branch covers any value outside X, Y and Z.
    switch (axis) {
    case VarnwickGlobal::X:
        return "x";
    case VarnwickGlobal::Y:
        return "y";
    case VarnwickGlobal::Z:
        return "z";
    default:
        return "undefined";
    }
}

// --- warnings: what an invocation leaves undone without an error

void vxSkinLayerCmd::warnOfEditsOutsideEditMode() const
{
    // In edit mode these flags act, so there is nothing to warn about. Outside it
    // createUndoableBit skips them, and this warning is the only sign of that.
    if (argData->isEdit())
        return;
    // -name also names a new layer, which needs no edit mode.
    const bool nameUsed = flag(FlagNames::ADDLAYER);
    const char* const edits[] = {FlagNames::LAYERNAME,   FlagNames::LAYEROPACITY,  FlagNames::LAYERENABLED,
                                 FlagNames::MERGE_DOWN, FlagNames::PRUNE_WEIGHTS, FlagNames::PRUNE_MASK};
    for (const char* edit : edits)
        if (flag(edit) && !(edit == FlagNames::LAYERNAME && nameUsed))
            MGlobal::displayWarning(MString(longName(edit)) + " changes a layer only in edit mode (-e)");
}

void vxSkinLayerCmd::warnIfNothingToWorkOn() const
{
    // Paint settings, the reference mesh and palette colours need no mesh; the reference mesh is
    // a target of its own.
    const char* const meshless[] = {FlagNames::PAINTOPERATION,          FlagNames::PAINTMIRROR,
                                    FlagNames::PAINTINTENSITY,          FlagNames::REFERENCE_MESH_VERTICES,
                                    FlagNames::REFERENCE_MESH_TRIANGLES, FlagNames::TARGET_REFERENCE_MESH};
    // Any object given counts as something to work on, even one without layers.
    if (selection.length() > 0)
        return;
    for (const char* given : meshless)
        if (flag(given))
            return;
    MGlobal::displayWarning("nothing selected and no object given: the command did nothing");
}

// --- settings and direct actions

void vxSkinLayerCmd::applySettings()
{
    using namespace SkinLayerPaintGlobals;
    // Every value is read and checked before the first is applied, so a refused value changes
    // nothing.
    const bool paintingModeGiven = flag(FlagNames::PAINTINGMODE);
    // Each value is false or zero when its flag is absent, but the matching Given flag keeps that
    // default from being applied below.
    const bool paintingMode = paintingModeGiven && boolArgument(FlagNames::PAINTINGMODE);
    const bool operationGiven = flag(FlagNames::PAINTOPERATION);
    const int operation = operationGiven ? intArgument(FlagNames::PAINTOPERATION) : 0;
    // The accepted values run from pmReplace to pmSharpen, which the message spells out as 1 to 5;
    // for example, 0 or 6 is refused before anything is applied.
    if (operationGiven && (operation < pmReplace || operation > pmSharpen))
        refuse("-paintOperation takes 1 (replace), 2 (add), 3 (scale), 4 (smooth) or 5 (sharpen), not " +
                   std::to_string(operation),
               MStatus::kInvalidParameter);
    const bool mirrorGiven = flag(FlagNames::PAINTMIRROR);
    const bool mirror = mirrorGiven && boolArgument(FlagNames::PAINTMIRROR);
    const bool intensityGiven = flag(FlagNames::PAINTINTENSITY);
    const double intensity = intensityGiven ? finiteArgument(FlagNames::PAINTINTENSITY) : 0.0;
    // With the flag absent, intensity is 0 and passes. finiteArgument has already refused NaN, so
    // only a given negative value is left to refuse.
    if (intensity < 0.0) {
        MString message = "-paintIntensity cannot be negative: ";
        message += intensity;
        refuse(message.asChar(), MStatus::kInvalidParameter);
    }

    // Display settings are skipped without a word when no manager was found, while the paint
    // settings below need no manager.
    if (flag(FlagNames::DISPLAY_UPDATE) && manager)
        manager->getDisplayUpdater().updateWholeMesh();
    if (paintingModeGiven && manager)
        manager->getDisplayUpdater().setPaintMode(paintingMode);
    // These write the shared settings in SkinLayerPaintGlobals rather than anything held by a
    // manager, so they apply beyond the mesh at hand.
    if (operationGiven)
        currentPaintMode = static_cast<PaintMode>(operation);
    if (mirrorGiven)
        paintMirrorMode = mirror;
    if (intensityGiven)
        setIntensity(intensity);
}

bool vxSkinLayerCmd::handleDirectActions()
{
    // Each block that returns true ends the command, so among those only the first flag set runs,
    // in this order. The reference mesh block does not return, so a colour or a change can still
    // follow it in the same call.
    if (flag(FlagNames::CONFIGURE_MIRROR_MAPPING)) {
        requireManager();
        // Both inputs are checked before the vertex mirror is rebuilt.
        getVertexTransferAssociationType(*argData);
        std::map<unsigned, unsigned> pairs;
        getInfluenceMapping(*argData, pairs);
        // Only what was given is rebuilt. For example, -configureMirrorMapping with only
        // -influencesMapping leaves the vertex mirror as it was.
        if (flag(FlagNames::MIRRORAXIS) || flag(FlagNames::VERTEX_TRANSFER_MODE))
            initVertexMirrorData(*argData, *manager);
        if (flag(FlagNames::INFLUENCEMAPPING))
            initInfluenceMirrorData(*argData, *manager);
        return true;
    }
    if (flag(FlagNames::MANUAL_INFLUENCE_MAPPINGS)) {
        requireManager();
        manager->setMirrorInfluenceAssociations(readPairList(*argData, FlagNames::MANUAL_INFLUENCE_MAPPINGS));
        return true;
    }
    if (flag(FlagNames::WEIGHTS_BUFFER_SIZE)) {
        requireManager();
        SkinLayer* layer = requireLayer();
        // The size is compared against the layer's current influence count, so a size of 0 passes
        // the sign check and then changes nothing.
        const int size = intArgument(FlagNames::WEIGHTS_BUFFER_SIZE);
        if (size < 0)
            refuse("-weightsBufferSize cannot be negative: " + std::to_string(size), MStatus::kInvalidParameter);
        // A smaller or equal size leaves the map as it is; the map refuses sizes it cannot hold.
        if (static_cast<unsigned>(size) > layer->weights.getNumInfluences())
            layer->weights.resize(manager->getMeshVertCount(), static_cast<unsigned>(size), true);
        return true;
    }
    if (flag(FlagNames::BEGINDATAUPDATE)) {
        requireManager();
        // suspend and resume pair up; an end without a matching begin is refused rather than
        // ignored.
        manager->getFlattener().suspend();
        return true;
    }
    if (flag(FlagNames::ENDDATAUPDATE)) {
        requireManager();
        if (!manager->getFlattener().isSuspended())
            refuse("cannot unsuspend: layer manager is not suspended", MStatus::kInvalidParameter);
        manager->getFlattener().resume();
        return true;
    }
    if (flag(FlagNames::REFERENCE_MESH_VERTICES) || flag(FlagNames::REFERENCE_MESH_TRIANGLES)) {
        requireFlag(FlagNames::REFERENCE_MESH_VERTICES, "specify vertices when creating reference mesh");
        requireFlag(FlagNames::REFERENCE_MESH_TRIANGLES, "specify triangles when creating reference mesh");
        // Both lists are read and checked before setMesh, so a bad list leaves the previous
        // reference mesh in place.
        const MDoubleArray vertices = readFiniteList(*argData, FlagNames::REFERENCE_MESH_VERTICES);
        const MIntArray triangles = readIntList(*argData, FlagNames::REFERENCE_MESH_TRIANGLES);
        ReferenceMeshHolder::getInstance()->setMesh(vertices, triangles);
        // With -trm the command goes on with the new mesh's manager (the one found before, if any,
        // was replaced with its mesh), as if the mesh had been there when the managers were found.
        if (flag(FlagNames::TARGET_REFERENCE_MESH))
            detectLayerManager();
    }
    if (flag(FlagNames::INDEXED_COLOR_INDEX)) {
        // The index goes straight into the palette; only the colour value is checked.
        const int index = intArgument(FlagNames::INDEXED_COLOR_INDEX);
        MDoubleArray colour;
        if (flag(FlagNames::INDEXED_COLOR_VALUE)) {
            const MString text = stringArgument(FlagNames::INDEXED_COLOR_VALUE);
            refuseEmptyField(FlagNames::INDEXED_COLOR_VALUE, text);
            if (!isNumberList(text, false))
                refuse("invalid color value", MStatus::kInvalidParameter);
            mStringToDoubleArray(text, colour);
        }
        // Without -indexedColorValue the colour stays empty and is refused here, as is any count
        // other than three.
        if (colour.length() != 3)
            refuse("invalid color value", MStatus::kInvalidParameter);
        // The negated comparison also catches NaN, and the bound keeps the cast to float in range.
        // For example, "1,0.5,0" passes, while "1e40,0,0" and "1,0.5" are refused.
        for (unsigned i = 0; i < 3; ++i)
            if (!(std::fabs(colour[i]) <= FLT_MAX))
                refuse("invalid color value", MStatus::kInvalidParameter);
        SkinLayerPaintGlobals::influencesColorPallete[index] =
            MColor(static_cast<float>(colour[0]), static_cast<float>(colour[1]), static_cast<float>(colour[2]), 1.0f);
        return true;
    }
    return false;
}

// --- choosing the change

namespace {

// Compares the layer against the manager's root layer pointer; for example, what "removed" gives
// the message "the root layer cannot be removed".
void refuseRoot(const SkinLayerManager& manager, const SkinLayer* layer, const char* what)
{
    if (layer == manager.getRootLayer())
        refuse(std::string("the root layer cannot be ") + what, MStatus::kInvalidParameter);
}

} // namespace

boost::shared_ptr<SkinLayerChange> vxSkinLayerCmd::createUndoableBit()
{
    using boost::shared_ptr;
    namespace Changes = SkinLayerChanges;
    const bool editMode = argData->isEdit();

    // Flags are tried in this fixed order and the first match builds the only change. For example,
    // -addLayer together with -parent adds the new layer under that parent instead of moving a
    // layer.
    if (flag(FlagNames::ADDLAYER)) {
        requireManager();
        requireFlag(FlagNames::LAYERNAME, "layer name is required when adding layer");
        SkinLayer* parent = flag(FlagNames::LAYERPARENT)
                                ? getLayerFromArgId(FlagNames::LAYERPARENT, "no parent under given ID")
                                : manager->getLayerByID(0);
        const bool forceEmpty = flag(FlagNames::FORCEEMPTY) && boolArgument(FlagNames::FORCEEMPTY);
        return Changes::addLayer(stringArgument(FlagNames::LAYERNAME), parent, forceEmpty);
    }
    // Reached only without -addLayer. Here -parent moves the layer chosen by -layerId or the
    // current layer, and getOptionalLayer lets it be a removed layer, which this brings back.
    if (flag(FlagNames::LAYERPARENT)) {
        requireManager();
        SkinLayer* layer = requireLayer();
        refuseRoot(*manager, layer, "given a parent");
        SkinLayer* parent = getLayerFromArgId(FlagNames::LAYERPARENT, "no parent under given ID");
        return Changes::changeLayerParent(*layer, *parent);
    }
    if (flag(FlagNames::REMOVELAYER)) {
        requireManager();
        SkinLayer* layer = requireLayer();
        refuseRoot(*manager, layer, "removed");
        return Changes::removeLayer(layer);
    }
    // An edit of a layer's name, opacity or enabled state needs layers to edit. The new value is
    // read before the layer is looked up.
    if (editMode && flag(FlagNames::LAYERNAME)) {
        requireManager();
        const MString name = stringArgument(FlagNames::LAYERNAME);
        return Changes::changeLayerName(requireLayer(), name);
    }
    if (editMode && flag(FlagNames::LAYEROPACITY)) {
        requireManager();
        const double opacity = finiteArgument(FlagNames::LAYEROPACITY);
        return Changes::changeOpacity(requireLayer(), opacity);
    }
    if (editMode && flag(FlagNames::LAYERENABLED)) {
        requireManager();
        const bool enabled = boolArgument(FlagNames::LAYERENABLED);
        return Changes::changeEnabled(requireLayer(), enabled);
    }
    if (flag(FlagNames::CURRLAYER)) {
        requireManager();
        SkinLayer* layer = getLayerFromArgId(FlagNames::CURRLAYER, "no layer under given ID");
        // Choosing the root layer makes no layer current (null) instead of making the root
        // current.
        if (layer == manager->getRootLayer())
            layer = nullptr;
        return Changes::changeCurrentLayer(layer);
    }
    // With both flags the values are written to that paint target. -paintTarget alone instead
    // changes the layer's current influence further down, and -vertexWeights alone builds no
    // change.
    if (flag(FlagNames::VERTEXWEIGHTS) && flag(FlagNames::PAINTTARGET)) {
        requireManager();
        SkinLayer* layer = requireLayer();
        const MDoubleArray values = readFiniteList(*argData, FlagNames::VERTEXWEIGHTS);
        const int target = getPaintTarget(*argData, FlagNames::PAINTTARGET);
        return Changes::setLayerWeights(*layer, values, target);
    }
    if (flag(FlagNames::CREATE_WEIGHTS_SNAPSHOT)) {
        requireManager();
        return Changes::createLayerWeightsSnapshot(*requireLayer());
    }
    if (flag(FlagNames::PAINTTARGET)) {
        requireManager();
        SkinLayer* layer = requireLayer();
        const int target = getPaintTarget(*argData, FlagNames::PAINTTARGET);
        refuseUnknownPaintTarget(target);
        return Changes::changeCurrentInfluence(*layer, target);
    }
    // -colorDisplayNode false removes the display even without a manager. With true, a display is
    // added only when a manager exists; otherwise the later flags are tried.
    if (flag(FlagNames::COLORDISPLAYNODE)) {
        if (!boolArgument(FlagNames::COLORDISPLAYNODE))
            return Changes::removeDisplay();
        if (manager)
            return Changes::addDisplay();
    }
    if (flag(FlagNames::LAYERDATAATTACH)) {
        // The reference mesh's manager exists without attaching anything, so no change is built
        // and nothing is queued.
        if (isVirtualTarget()) {
            MGlobal::displayInfo("no need to init layers for reference mesh");
            return shared_ptr<SkinLayerChange>();
        }
        if (!path.isValid())
            refuse("no valid shape selected", MStatus::kInvalidParameter);
        // findManagerAttachPoint is handed a copy, so path stays as given for the attach. The
        // warning does not stop the attach change from being built.
        MDagPath shape = path;
        if (SkinLayerManager::findManagerAttachPoint(shape).isNull())
            MGlobal::displayWarning(MString("-layerDataAttach: no skin cluster deforms ") + path.partialPathName() +
                                    ", so no layer data is attached");
        return Changes::attachData(path);
    }
    // Any of the three mirror flags chooses mirroring, even when it is set to false; the values
    // themselves are read in createMirrorLayer.
    if (flag(FlagNames::MIRRORLAYERWEIGHTS) || flag(FlagNames::MIRRORLAYERMASK) || flag(FlagNames::MIRRORLAYER_DQ))
        return createMirrorLayer();
    if (flag(FlagNames::PAINTFLOOD)) {
        requireManager();
        return Changes::floodWeights(*requireLayer());
    }
    if (flag(FlagNames::TRANSPARENCYTOMASK)) {
        requireManager();
        return Changes::transparencyToMask(*requireLayer());
    }
    if (flag(FlagNames::MASKTOTRANSPARENCY)) {
        requireManager();
        return Changes::maskToTransparency(*requireLayer());
    }
    if (flag(FlagNames::LAYERINDEX)) {
        requireManager();
        // Unlike requireLayer, this gives its own message when no layer is named and none is
        // current.
        SkinLayer* layer = getOptionalLayer();
        if (!layer)
            refuse("no layer specified", MStatus::kInvalidParameter);
        refuseRoot(*manager, layer, "moved");
        return Changes::changeLayerIndex(*layer, intArgument(FlagNames::LAYERINDEX));
    }
    if (flag(FlagNames::INFLUENCE_LIMIT_PER_VERTEX)) {
        requireManager();
        const int limit = intArgument(FlagNames::INFLUENCE_LIMIT_PER_VERTEX);
        // 0 passes and means no limit; only negative values are refused before the cast to
        // unsigned.
        if (limit < 0)
            refuse("-influenceLimitPerVertex cannot be negative (0 is no limit): " + std::to_string(limit),
                   MStatus::kInvalidParameter);
        return Changes::setMaxInfluencesPerVert(static_cast<unsigned>(limit));
    }
    if (flag(FlagNames::PRUNE_WEIGHTS_FILTER_THRESHOLD)) {
        std::cout << "Setting prune weights filter threshold" << std::endl;
        requireManager();
        return Changes::setPruneFilterValue(finiteArgument(FlagNames::PRUNE_WEIGHTS_FILTER_THRESHOLD));
    }
    if (flag(FlagNames::TRANSFER_SKIN_DATA)) {
        requireManager();
        requireSecondManager();
        // The shared pointers compare the managers they hold, so giving the same mesh twice is
        // refused.
        if (manager == secondManager)
            refuse("cannot transfer onto self", MStatus::kFailure);
        // The mode and mapping are read and checked before the change is built; without them the
        // transfer uses closest point and an empty mapping.
        const VertexTransferAssociationType mode = getVertexTransferAssociationType(*argData);
        std::map<unsigned, unsigned> influencesMapping;
        getInfluenceMapping(*argData, influencesMapping);
        return Changes::transferWeights(secondManager, influencesMapping, mode);
    }
    if (editMode && flag(FlagNames::MERGE_DOWN)) {
        requireManager();
        return Changes::mergeLayer(*requireLayer());
    }
    // -pruneWeights and -pruneMask may be given together, and both choices are passed on along
    // with the threshold.
    if (editMode && (flag(FlagNames::PRUNE_WEIGHTS) || flag(FlagNames::PRUNE_MASK))) {
        requireManager();
        requireFlag(FlagNames::PRUNE_WEIGHTS_THRESHOLD, "prune threshold is required");
        SkinLayer* layer = requireLayer();
        return Changes::pruneWeights(*layer, finiteArgument(FlagNames::PRUNE_WEIGHTS_THRESHOLD),
                                     flag(FlagNames::PRUNE_WEIGHTS), flag(FlagNames::PRUNE_MASK));
    }
    // No flag matched, for example an edit flag given without -e; doIt then only warns when
    // nothing was selected.
    return shared_ptr<SkinLayerChange>();
}

boost::shared_ptr<SkinLayerChange> vxSkinLayerCmd::createMirrorLayer()
{
    requireManager();
    // The mirror data has to exist before the layer or any option is read.
    if (!manager->getMirrorAssoc().isInitialized())
        refuse("Mirror data is not initialized", MStatus::kInvalidParameter);
    SkinLayer* layer = requireLayer();
    // The options are read and checked before the change exists.
    const double width = flag(FlagNames::MIRRORWIDTH) ? finiteArgument(FlagNames::MIRRORWIDTH) : 0.0;
    const bool direction = flag(FlagNames::MIRRORDIRECTION);
    // Without -mirrorDirection the default of 1 passes the range check, and the direction fields
    // keep the values that mirrorLayer gave them.
    const int mirrorDirection = direction ? intArgument(FlagNames::MIRRORDIRECTION) : 1;
    if (mirrorDirection < 0 || mirrorDirection > 3)
        refuse("-mirrorDirection takes 0 (to the positive side), 1 (to the negative side), 2 (guessed from the "
               "last stroke) or 3 (all vertices), not " +
                   std::to_string(mirrorDirection),
               MStatus::kInvalidParameter);
    // Each mirror flag carries a boolean, so -mirrorLayerMask false chooses mirroring but leaves
    // the mask out.
    const auto optionGiven = [this](const char* name) { return flag(name) && boolArgument(name); };
    const bool weights = optionGiven(FlagNames::MIRRORLAYERWEIGHTS);
    const bool mask = optionGiven(FlagNames::MIRRORLAYERMASK);
    const bool dq = optionGiven(FlagNames::MIRRORLAYER_DQ);

    const boost::shared_ptr<SkinLayerChanges::MirrorLayer> mirror = SkinLayerChanges::mirrorLayer(*layer);
    // The selection weights are set up on each call, after all options have been checked and
    // before the change runs.
    manager->getSelectionWeight().init();
    MirrorSetup& setup = mirror->setup;
    setup.width = width;
    setup.mirrorLayerWeights = weights;
    setup.mirrorLayerMask = mask;
    setup.mirrorLayerDq = dq;
    if (direction) {
        // Each direction sets one field. Direction 2 sets only guessDirection and 3 only
        // allVertices, while 0 leaves all three false, which means mirroring to the positive side.
        setup.allVertices = mirrorDirection == 3;
        setup.invert = mirrorDirection == 1;
        setup.guessDirection = mirrorDirection == 2;
    }
    return mirror;
}
