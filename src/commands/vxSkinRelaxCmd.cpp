/*
 * Defines the vxSkinRelax command's creation, its flag syntax and its argument reading. readArgs
 * reads every flag into locals and refuses bad values with kInvalidParameter through refuse. Only
 * then does it copy them into the held RelaxEngine, which it returns by reference through the
 * readArgs override. Flags left out keep the engine's current values. lockedVert and invisibleVert
 * may be given many times and are gathered by readMultiUseFlag.
 */
#include "commands/vxSkinRelaxCmd.h"

#include "commands/CommandFlags.h"
#include "core/StatusException.h"
#include "core/utils.h"

#include <maya/MArgList.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <cmath>
#include <sstream>
#include <string>

using namespace SkinRelax;

const char* const vxSkinRelax::COMMAND_NAME = "vxSkinRelax";

namespace {

// Marked noreturn so validation branches need no code after it; every refusal carries
// kInvalidParameter.
[[noreturn]] void refuse(const std::string& message)
{
    throwStatusException(message.c_str(), MStatus::kInvalidParameter);
}

std::string text(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

void* vxSkinRelax::creator() { return new vxSkinRelax(); }

MSyntax vxSkinRelax::syntaxCreator()
{
    MSyntax syntax;
    const CommandFlag flags[] = {
        {FlagNames::NUM_STEPS, "-numSteps", MSyntax::kLong},
        {FlagNames::STEP_SIZE, "-stepSize", MSyntax::kDouble},
        {FlagNames::PRESERVE_LOCKED_INFLUENCES, "-preserveLockedInfluences", MSyntax::kBoolean},
        {FlagNames::ASSOCIATE_BY_VOLUME, "-associateByVolume", MSyntax::kBoolean},
        {FlagNames::ASSOCIATE_BY_VOLUME_RADIUS, "-associateByVolumeRadius", MSyntax::kDouble},
        {FlagNames::SOFT_SELECTION_RADIUS, "-softSelectionRadius", MSyntax::kDouble},
        {FlagNames::NATIVE_SOFT_SELECTION, "-nativeSoftSelection", MSyntax::kBoolean},
        {FlagNames::WEIGHT_LIMIT, "-weightLimit", MSyntax::kLong},
        {FlagNames::LOCKED_VERT, "-lockedVert", MSyntax::kSelectionItem},
        {FlagNames::INVISIBLE_VERT, "-invisibleVert", MSyntax::kSelectionItem},
    };
    addFlags(syntax, flags);
    syntax.makeFlagMultiUse(FlagNames::LOCKED_VERT);
    syntax.makeFlagMultiUse(FlagNames::INVISIBLE_VERT);
    syntax.useSelectionAsDefault(true);
    // With useSelectionAsDefault, the active selection stands in when no objects are passed; at
    // least one object is required.
    syntax.setObjectType(MSyntax::kSelectionList, 1);
    return syntax;
}

vxSkinRelax::vxSkinRelax() = default;
vxSkinRelax::~vxSkinRelax() = default;

WeightsModifierEngine& vxSkinRelax::readArgs(const MArgDatabase& args)
{
    // Everything is read and checked into locals first, so that a refusal leaves the engine as it
    // was constructed.
    MSelectionList objects;
    CHECK_STATUS("arg data: get objects", args.getObjects(objects));

    double stepSize = engine.stepSize;
    if (args.isFlagSet(FlagNames::STEP_SIZE)) {
        CHECK_STATUS("get step size", args.getFlagArgument(FlagNames::STEP_SIZE, 0, stepSize));
        // A negative step moves away from the neighbours and can leave weights below 0.
        if (!(stepSize >= 0.0) || std::isinf(stepSize))
            refuse("-stepSize needs a finite number of 0 or more, not " + text(stepSize));
        // Steps above one are clamped, not refused: -stepSize 2.5 runs as 1.0.
        stepSize = std::min(stepSize, 1.0);
    }

    int numSteps = engine.numSteps;
    if (args.isFlagSet(FlagNames::NUM_STEPS)) {
        CHECK_STATUS("get num steps", args.getFlagArgument(FlagNames::NUM_STEPS, 0, numSteps));
        if (numSteps < 0)
            refuse("-numSteps cannot be negative: " + std::to_string(numSteps));
    }

    bool preserveLocks = engine.preserveLockedInfluences;
    if (args.isFlagSet(FlagNames::PRESERVE_LOCKED_INFLUENCES))
        CHECK_STATUS("reading PLI flag", args.getFlagArgument(FlagNames::PRESERVE_LOCKED_INFLUENCES, 0, preserveLocks));

    bool nativeSoftSelection = engine.nativeSoftSelection;
    if (args.isFlagSet(FlagNames::NATIVE_SOFT_SELECTION))
        CHECK_STATUS("reading native soft selection flag",
                     args.getFlagArgument(FlagNames::NATIVE_SOFT_SELECTION, 0, nativeSoftSelection));

    double volumeRadius = engine.volumeAssociationRadius;
    // Unless -associateByVolume is given as true, -associateByVolumeRadius is never read and the
    // engine's radius stays as it was.
    bool byVolume = false;
    if (args.isFlagSet(FlagNames::ASSOCIATE_BY_VOLUME))
        CHECK_STATUS("associate by volume", args.getFlagArgument(FlagNames::ASSOCIATE_BY_VOLUME, 0, byVolume));
    if (byVolume && args.isFlagSet(FlagNames::ASSOCIATE_BY_VOLUME_RADIUS)) {
        CHECK_STATUS("associate volume radius",
                     args.getFlagArgument(FlagNames::ASSOCIATE_BY_VOLUME_RADIUS, 0, volumeRadius));
        refuseBadRadius("-associateByVolumeRadius", volumeRadius);
    }

    double softRadius = engine.softSelectionRadius;
    if (args.isFlagSet(FlagNames::SOFT_SELECTION_RADIUS)) {
        CHECK_STATUS("soft selection radius", args.getFlagArgument(FlagNames::SOFT_SELECTION_RADIUS, 0, softRadius));
        refuseBadRadius("-softSelectionRadius", softRadius);
    }

    int weightLimit = 0;
    // The limit is applied only when the flag is given; otherwise useWeightLimit and
    // weightLimit.limit are left as the engine holds them.
    const bool useWeightLimit = args.isFlagSet(FlagNames::WEIGHT_LIMIT);
    if (useWeightLimit) {
        CHECK_STATUS("soft selection radius", args.getFlagArgument(FlagNames::WEIGHT_LIMIT, 0, weightLimit));
        if (weightLimit < 0)
            refuse("-weightLimit cannot be negative: " + std::to_string(weightLimit));
    }

    MSelectionList lockedVerts; // accepted for the scripts that pass it; the relax has no use for it
    readMultiUseFlag(FlagNames::LOCKED_VERT, args, lockedVerts);
    MSelectionList invisibleVerts;
    readMultiUseFlag(FlagNames::INVISIBLE_VERT, args, invisibleVerts);

    engine.objects = objects;
    engine.stepSize = stepSize;
    engine.numSteps = numSteps;
    engine.preserveLockedInfluences = preserveLocks;
    engine.nativeSoftSelection = nativeSoftSelection;
    engine.volumeAssociationRadius = volumeRadius;
    engine.softSelectionRadius = softRadius;
    if (useWeightLimit) {
        engine.useWeightLimit = true;
        // The check above keeps weightLimit non-negative, so the conversion to uint32 keeps its
        // value.
        engine.weightLimit.limit = static_cast<std::uint32_t>(weightLimit);
    }
    // Replaces the engine's list as a whole, with an empty list when the flag was absent.
    engine.invisibleVerts = invisibleVerts;
    return engine;
}

bool vxSkinRelax::readMultiUseFlag(const char* flag, const MArgDatabase& args, MSelectionList& list)
{
    // An absent flag leaves list untouched and returns false.
    if (!args.isFlagSet(flag))
        return false;
    // Each use of a multi-use flag has its own argument list; only the first argument of each is
    // taken, as a string naming an object or component.
    const unsigned uses = args.numberOfFlagUses(flag);
    for (unsigned use = 0; use < uses; ++use) {
        MArgList arguments;
        CHECK_STATUS("problem reading multi flag", args.getFlagArgumentList(flag, use, arguments));
        MStatus status;
        const MString item = arguments.asString(0, &status);
        CHECK_STATUS("problem reading multi flag (2)", status);
        // The item is added by name; a failed add throws with the status add returned and aborts
        // the whole read.
        status = list.add(item);
        if (!status)
            throwStatusException(("problem adding item to selection: " + shownText(item, false)).c_str(), status);
    }
    return true;
}
