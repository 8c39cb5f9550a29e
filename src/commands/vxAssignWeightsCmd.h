#pragma once
// The assign-weights command "vxAssignWeights": runs one of three engines on the selected meshes
// or vertices (closest joint, make rigid, or limit the influences per vertex), chosen by flag, and
// writes the result into each mesh's current layer or its skin cluster. The command owns the
// engine; running, undo and redo are those of every engine command (WeightsEngineCmd).

#include "commands/WeightsEngineCmd.h"
#include "engines/WeightsModifierEngine.h"

#include <maya/MArgDatabase.h>
#include <maya/MSyntax.h>

#include <memory>

namespace AssignWeights {

// Short names of the command's flags; the long names stand beside them in the syntax.
namespace FlagNames {
inline constexpr const char* PRESERVE_LOCKED_INFLUENCES = "-pli";
inline constexpr const char* INTENSITY = "-i";
inline constexpr const char* SOFT_SELECTION_RADIUS = "-ssr";
inline constexpr const char* NATIVE_SOFT_SELECTION = "-nss";
inline constexpr const char* BY_NEAREST_JOINT = "-bnj";
inline constexpr const char* USE_INTERSECTIONS = "-isc";
inline constexpr const char* INCLUDE_JOINTS = "-ij";
inline constexpr const char* MAKE_RIGID = "-mr";
inline constexpr const char* SINGLE_CLUSTER = "-sc";
inline constexpr const char* LIMIT_WEIGHTS = "-lw";
inline constexpr const char* LIMIT_AMOUNT = "-la";
inline constexpr const char* BY_NEAREST_JOINT_D = "-njd";
} // namespace FlagNames

} // namespace AssignWeights

class vxAssignWeightsCmd : public WeightsEngineCmd {
public:
    static const char* const COMMAND_NAME;
    static void* creator();
    static MSyntax syntaxCreator();

    vxAssignWeightsCmd();
    ~vxAssignWeightsCmd() override;

private:
    // Creates the engine that the flags choose and sets its options.
    WeightsModifierEngine& readArgs(const MArgDatabase& args) override;

    std::unique_ptr<WeightsModifierEngine> engine;
};
