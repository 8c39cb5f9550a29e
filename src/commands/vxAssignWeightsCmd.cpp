/*
 * Builds the vxAssignWeights syntax and turns its flags into one configured engine. readArgs picks
 * the closest-joint, make-rigid or limit-weights engine by the first engine flag set, then fills
 * that engine's own options. It then fills the options all three share and stores the engine in
 * engine, so it outlives doIt for undo and redo. Each value is checked as it is read, and a bad
 * one throws before anything runs.
 */
#include "commands/vxAssignWeightsCmd.h"

#include "commands/CommandFlags.h"
#include "core/StatusException.h"
#include "core/utils.h"
#include "engines/LimitWeights.h"
#include "engines/MakeRigidWeights.h"
#include "engines/WeightsByClosestJoint.h"

#include <maya/MStatus.h>
#include <maya/MString.h>

#include <cmath>
#include <string>

using namespace AssignWeights;

const char* const vxAssignWeightsCmd::COMMAND_NAME = "vxAssignWeights";

void* vxAssignWeightsCmd::creator() { return new vxAssignWeightsCmd(); }

MSyntax vxAssignWeightsCmd::syntaxCreator()
{
    MSyntax syntax;
    const CommandFlag flags[] = {
        {FlagNames::PRESERVE_LOCKED_INFLUENCES, "-preserveLockedInfluences", MSyntax::kNoArg},
        {FlagNames::INTENSITY, "-intensity", MSyntax::kDouble},
        {FlagNames::SOFT_SELECTION_RADIUS, "-softSelectionRadius", MSyntax::kDouble},
        {FlagNames::NATIVE_SOFT_SELECTION, "-nativeSoftSelection", MSyntax::kBoolean},
        {FlagNames::BY_NEAREST_JOINT, "-byNearestJoint", MSyntax::kNoArg},
        {FlagNames::USE_INTERSECTIONS, "-useIntersections", MSyntax::kNoArg},
        {FlagNames::INCLUDE_JOINTS, "-includeJoints", MSyntax::kString},
        {FlagNames::MAKE_RIGID, "-makeRigid", MSyntax::kNoArg},
        {FlagNames::SINGLE_CLUSTER, "-singleCluster", MSyntax::kNoArg},
        {FlagNames::LIMIT_WEIGHTS, "-limitWeights", MSyntax::kNoArg},
        {FlagNames::LIMIT_AMOUNT, "-limitAmount", MSyntax::kUnsigned},
        {FlagNames::BY_NEAREST_JOINT_D, "-byNearestJointD", MSyntax::kNoArg},
    };
    addFlags(syntax, flags);
    // With no objects on the command line the current selection is used, and the minimum of 1
    // means an empty result is refused by the parser.
    syntax.useSelectionAsDefault(true);
    syntax.setObjectType(MSyntax::kSelectionList, 1);
    return syntax;
}

vxAssignWeightsCmd::vxAssignWeightsCmd() = default;
vxAssignWeightsCmd::~vxAssignWeightsCmd() = default;

WeightsModifierEngine& vxAssignWeightsCmd::readArgs(const MArgDatabase& args)
{
    // The first engine flag in this order wins; the other engines' flags are then ignored.
    std::unique_ptr<AssignWeightsEngineBase> chosen;
    if (args.isFlagSet(FlagNames::BY_NEAREST_JOINT)) {
        std::unique_ptr<WeightsByClosestJoint> closest(new WeightsByClosestJoint);
        // -useIntersections and -includeJoints are read only in this branch; alongside -makeRigid
        // or -limitWeights they have no effect.
        closest->useIntersections = args.isFlagSet(FlagNames::USE_INTERSECTIONS);
        if (args.isFlagSet(FlagNames::INCLUDE_JOINTS)) {
            MString names;
            CHECK_STATUS("reading include joints", args.getFlagArgument(FlagNames::INCLUDE_JOINTS, 0, names));
            // "a//b" must not read as "a/b": an empty name is a mistake, not a name to skip.
            const int field = firstEmptyField(names, '/');
            if (field >= 0)
                throwStatusException(("-includeJoints name " + std::to_string(field) +
                                      " is empty: a list holds one name between each two slashes")
                                         .c_str(),
                                     MStatus::kInvalidParameter);
            // The slash-separated names are resolved to nodes here; the check below refuses a
            // result that holds no node at all.
            Utils::getSelectionFromString(names, closest->includeJoints);
            // An empty list stands for every influence: names that all miss must not widen the
            // choice to every joint.
            if (closest->includeJoints.length() == 0)
                throwStatusException(("-includeJoints names no existing node: " + shownText(names, false)).c_str(),
                                     MStatus::kInvalidParameter);
        }
        chosen = std::move(closest);
    } else if (args.isFlagSet(FlagNames::MAKE_RIGID)) {
        std::unique_ptr<MakeRigidWeights> rigid(new MakeRigidWeights);
        rigid->singleCluster = args.isFlagSet(FlagNames::SINGLE_CLUSTER);
        chosen = std::move(rigid);
    } else if (args.isFlagSet(FlagNames::LIMIT_WEIGHTS)) {
        std::unique_ptr<LimitWeights> limit(new LimitWeights);
        // Without -limitAmount the limit the LimitWeights engine was created with stands.
        if (args.isFlagSet(FlagNames::LIMIT_AMOUNT)) {
            CHECK_STATUS("reading limit amount", args.getFlagArgument(FlagNames::LIMIT_AMOUNT, 0, limit->limit));
            if (limit->limit == 0)
                throwStatusException("-limitAmount needs at least 1 influence, not 0", MStatus::kInvalidParameter);
        }
        chosen = std::move(limit);
    } else {
        throwStatusException("vxAssignWeights needs one of -byNearestJoint, -makeRigid or -limitWeights",
                             MStatus::kInvalidParameter);
    }

    // Objects are read after the engine exists because each engine keeps its own object list;
    // everything from here on applies to whichever engine was chosen.
    CHECK_STATUS("arg data: get objects", args.getObjects(chosen->objects));
    chosen->preserveLockedInfluences = args.isFlagSet(FlagNames::PRESERVE_LOCKED_INFLUENCES);
    if (args.isFlagSet(FlagNames::INTENSITY)) {
        double intensity = 1.0;
        CHECK_STATUS("reading intensity", args.getFlagArgument(FlagNames::INTENSITY, 0, intensity));
        // Only NaN is refused here: infinite or negative intensities are handed to setIntensity as
        // they are.
        if (std::isnan(intensity))
            throwStatusException("-intensity needs a number, not nan", MStatus::kInvalidParameter);
        chosen->setIntensity(intensity);
    }
    if (args.isFlagSet(FlagNames::SOFT_SELECTION_RADIUS)) {
        // The value goes straight into the engine and is checked afterwards; a refused radius
        // throws before the engine is stored or run.
        CHECK_STATUS("reading soft selection radius",
                     args.getFlagArgument(FlagNames::SOFT_SELECTION_RADIUS, 0, chosen->softSelectionRadius));
        refuseBadRadius("-softSelectionRadius", chosen->softSelectionRadius);
    }
    if (args.isFlagSet(FlagNames::NATIVE_SOFT_SELECTION))
        CHECK_STATUS("reading native soft selection flag",
                     args.getFlagArgument(FlagNames::NATIVE_SOFT_SELECTION, 0, chosen->nativeSoftSelection));
    // engine takes ownership and replaces any engine of an earlier call, so the returned reference
    // stays valid while the command lives.
    engine = std::move(chosen);
    return *engine;
}
