#pragma once
// The relax command "vxSkinRelax": smooths the skin weights of the selected meshes or vertices with
// one relax engine run. doIt reads the flags into the engine, runs it and writes the result; the
// engine keeps what undo needs and writes into each mesh's current layer or its skin cluster.
// Undoable only when the run finished (a run cancelled from the progress window writes nothing).
// Main thread only.

#include "RelaxEngine.h"

#include <maya/MArgDatabase.h>
#include <maya/MPxCommand.h>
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

class vxSkinRelax : public MPxCommand {
public:
    static const char* const COMMAND_NAME;
    static void* creator();
    static MSyntax syntaxCreator();

    vxSkinRelax();
    ~vxSkinRelax() override;
    MStatus doIt(const MArgList& args) override;
    MStatus undoIt() override;
    MStatus redoIt() override;
    bool isUndoable() const override;

private:
    // Validates every flag before it sets the engine; throws StatusException with what was wrong.
    void readArgs(const MArgDatabase& args);
    // Adds the item of every use of flag to list; returns whether the flag was given.
    static bool readMultiUseFlag(const char* flag, const MArgDatabase& args, MSelectionList& list);

    RelaxEngine engine;
};
