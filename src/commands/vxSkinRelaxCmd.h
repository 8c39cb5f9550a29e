#pragma once
// The relax command "vxSkinRelax": smooths the skin weights of the selected meshes or vertices with
// one relax engine run, which the command holds; the engine writes into each mesh's current layer
// or its skin cluster. Running, undo and redo are those of every engine command (WeightsEngineCmd).

#include "commands/WeightsEngineCmd.h"
#include "engines/RelaxEngine.h"

#include <maya/MArgDatabase.h>
#include <maya/MSelectionList.h>
#include <maya/MSyntax.h>

namespace SkinRelax {

// Short names of the command's flags; the long names stand beside them in the syntax.
namespace FlagNames {
inline constexpr const char* NUM_STEPS = "-ns";
inline constexpr const char* STEP_SIZE = "-ss";
inline constexpr const char* PRESERVE_LOCKED_INFLUENCES = "-pli";
inline constexpr const char* ASSOCIATE_BY_VOLUME = "-abv";
inline constexpr const char* ASSOCIATE_BY_VOLUME_RADIUS = "-avr";
inline constexpr const char* SOFT_SELECTION_RADIUS = "-ssr";
inline constexpr const char* NATIVE_SOFT_SELECTION = "-nss";
inline constexpr const char* WEIGHT_LIMIT = "-wl";
inline constexpr const char* LOCKED_VERT = "-lv";
inline constexpr const char* INVISIBLE_VERT = "-iv";
} // namespace FlagNames

} // namespace SkinRelax

class vxSkinRelax : public WeightsEngineCmd {
public:
    static const char* const COMMAND_NAME;
    static void* creator();
    static MSyntax syntaxCreator();

    vxSkinRelax();
    ~vxSkinRelax() override;

private:
    // Validates every flag before it sets the engine.
    WeightsModifierEngine& readArgs(const MArgDatabase& args) override;
    // Adds the item of every use of flag to list; returns whether the flag was given.
    static bool readMultiUseFlag(const char* flag, const MArgDatabase& args, MSelectionList& list);

    RelaxEngine engine;
};
