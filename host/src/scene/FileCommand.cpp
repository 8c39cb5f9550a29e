// The file command: new, open, rename, save, and the type of the next save.
//   file -new [-f]                  flushes the undo queue, then empties the scene
//   file -open|-o [-f] PATH         opens PATH (host/SceneFiles.h); the result is PATH
//   file -rename PATH               names the scene; the type follows the extension (".mb" binary)
//   file -save [-type T]            saves under the scene's name; the result is the name
//   file -type T                    the type of the next save: "mayaAscii" or "mayaBinary"
// None of them is undoable. As in Maya, -new and -open refuse a scene with unsaved changes
// (host::sceneModified) unless -f (-force) is given: they would drop the changes and the undo
// queue that could bring them back.

#include "commands/BuiltinCommands.h"

#include <host/Commands.h>
#include <host/Scene.h>
#include <host/SceneFiles.h>

#include <maya/MArgParser.h>
#include <maya/MStringArray.h>

#include <fstream>

namespace host {
namespace {

struct SceneName {
    std::string path;
    SceneFormat format = SceneFormat::Ascii;
};

SceneName& scene()
{
    static SceneName* name = new SceneName;
    return *name;
}

SceneFormat formatOfPath(const std::string& path)
{
    const size_t dot = path.rfind('.');
    return dot != std::string::npos && path.substr(dot) == ".mb" ? SceneFormat::Binary : SceneFormat::Ascii;
}

// The format a file holds, from its first bytes (for the name after an open).
SceneFormat formatOfFile(const std::string& path)
{
    char mark[8] = {};
    std::ifstream(path, std::ios::binary).read(mark, sizeof mark);
    return std::string(mark, sizeof mark) == "HOSTSCNB" ? SceneFormat::Binary : SceneFormat::Ascii;
}

class FileCmd : public ParsedCommand<MArgParser> {
public:
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addFlag("-new", "-newFile");
        syntax.addFlag("-o", "-open");
        syntax.addFlag("-rn", "-rename");
        syntax.addFlag("-s", "-save");
        syntax.addFlag("-typ", "-type", MSyntax::kString);
        syntax.addFlag("-f", "-force");
        syntax.setObjectType(MSyntax::kStringObjects, 0, 1);
        return syntax;
    }

    MStatus doParsed(const MArgParser& parser) override
    {
        MStatus status;
        const bool actions[] = {parser.isFlagSet("-new"), parser.isFlagSet("-open"),
                                parser.isFlagSet("-rename"), parser.isFlagSet("-save")};
        int given = 0;
        for (bool action : actions)
            given += action ? 1 : 0;
        if (given > 1)
            return refuse("file: give one of -new, -open, -rename and -save");
        MStringArray objects;
        parser.getObjects(objects);
        const bool wantsPath = actions[1] || actions[2];
        if (wantsPath && objects.length() != 1)
            return refuse(std::string("file: ") + (actions[1] ? "-open" : "-rename") + " needs a file name");
        if (!wantsPath && objects.length() > 0)
            return refuse(std::string("file: a file name goes with -open or -rename, not ") + objects[0].asChar());

        SceneFormat format = scene().format;
        if (parser.isFlagSet("-type")) {
            MString type;
            parser.getFlagArgument("-type", 0, type);
            if (type == "mayaAscii")
                format = SceneFormat::Ascii;
            else if (type == "mayaBinary")
                format = SceneFormat::Binary;
            else
                return refuse(std::string("file: unknown file type \"") + type.asChar() +
                              "\" (mayaAscii or mayaBinary)");
            if (actions[1] || actions[0])
                return refuse("file: -type goes with -save, -rename or alone");
        }

        if ((actions[0] || actions[1]) && sceneModified() && !parser.isFlagSet("-force"))
            return refuse("file: the scene has unsaved changes; save them with file -save, or give -f to "
                          "discard them");
        if (actions[0]) {
            status = flushUndo();
            if (!status)
                return refuse("file: the undo queue could not be flushed; the scene stays");
            newScene();
            scene() = SceneName();
            setSceneModified(false);
            return MStatus::kSuccess;
        }
        if (actions[1]) {
            const std::string path = objects[0].asChar();
            status = openSceneFile(path.c_str());
            if (!status)
                return status;
            scene().path = path;
            scene().format = formatOfFile(path);
            setSceneModified(false);
            setResult(MString(path.c_str()));
            return MStatus::kSuccess;
        }
        if (actions[2]) {
            scene().path = objects[0].asChar();
            scene().format = parser.isFlagSet("-type") ? format : formatOfPath(scene().path);
            setResult(objects[0]);
            return MStatus::kSuccess;
        }
        if (actions[3]) {
            if (scene().path.empty())
                return refuse("file: the scene has no name yet; give it one with file -rename");
            status = saveSceneFile(scene().path.c_str(), format);
            if (!status)
                return status;
            scene().format = format;
            setSceneModified(false);
            setResult(MString(scene().path.c_str()));
            return MStatus::kSuccess;
        }
        scene().format = format; // -type alone
        return MStatus::kSuccess;
    }
};

} // namespace

void registerFileCommand()
{
    addBuiltin<FileCmd>("file");
}

} // namespace host
