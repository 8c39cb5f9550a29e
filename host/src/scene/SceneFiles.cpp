// Saving and opening scenes: the harness calls of host/SceneFiles.h.

#include <host/SceneFiles.h>

#include <host/Commands.h>
#include <host/Scene.h>

#include <maya/MGlobal.h>

#include "scene/SceneFormat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace host {
namespace {

// The first kSceneHeadBytes of the stream's buffer, fewer when it ends before (the stream's
// state is left alone).
std::string readHead(std::streambuf* source)
{
    std::string head(kSceneHeadBytes, '\0');
    size_t got = 0;
    for (std::streamsize more; source && got < head.size() &&
                               (more = source->sgetn(&head[got], std::streamsize(head.size() - got))) > 0;)
        got += size_t(more);
    head.resize(got);
    return head;
}

MStatus fail(const std::string& message, MStatus status = MStatus::kFailure)
{
    MGlobal::displayError(MString(message.c_str()));
    return status;
}

// Everything up to the scene's reset is checked first, so that a refusal changes nothing; the
// scene's bytes are then read as they are loaded.
MStatus openFrom(std::streambuf* in, const std::string& source, int* problems)
{
    if (problems)
        *problems = 0;
    const std::string head = readHead(in);
    SceneFormat format = SceneFormat::Ascii;
    if (!sceneFormatOf(head, format)) {
        if (head.compare(0, 8, kBinaryMagic) == 0)
            return fail("file: " + source + " is a binary scene of a version this host cannot read",
                        MStatus::kInvalidParameter);
        return fail("file: " + source + " is not a scene (it starts with neither \"" + kAsciiHeader +
                        "\" nor the binary scene mark)",
                    MStatus::kInvalidParameter);
    }
    MStatus flushed = flushUndo();
    if (!flushed)
        return fail("file: the undo queue could not be flushed; " + source + " was not opened", flushed);
    newScene();
    const int failed = loadScene(head, *in, format, source);
    flushUndo();
    if (failed)
        MGlobal::displayWarning(MString(("file: " + source + " was opened with " + std::to_string(failed) +
                                         (failed == 1 ? " error" : " errors") +
                                         "; the scene may be incomplete")
                                            .c_str()));
    if (problems)
        *problems = failed;
    return MStatus::kSuccess;
}

} // namespace

MStatus saveScene(std::ostream& out, SceneFormat format)
{
    if (!writeScene(format, out))
        return fail("file: the scene was not saved");
    out.flush();
    return out ? MStatus::kSuccess : fail("file: the scene could not be written to the stream");
}

MStatus openScene(std::istream& in, int* problems)
{
    if (in.bad())
        return fail("file: the scene could not be read from the stream");
    return openFrom(in.rdbuf(), "the stream", problems);
}

MStatus saveSceneFile(const MString& path, SceneFormat format)
{
    const std::string target = path.asChar();
    if (target.empty())
        return fail("file: the scene has no file name", MStatus::kInvalidParameter);
    const std::string temporary = target + ".saving-" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return fail("file: cannot write " + target + ": " + std::strerror(errno));
        if (!writeScene(format, out)) {
            out.close();
            std::remove(temporary.c_str());
            return fail("file: " + target + " was not saved");
        }
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return fail("file: cannot write " + target + ": " + std::strerror(errno));
        }
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        std::remove(temporary.c_str());
        return fail("file: cannot write " + target + ": " + why);
    }
    return MStatus::kSuccess;
}

MStatus openSceneFile(const MString& path, int* problems)
{
    const std::string source = path.asChar();
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return fail("file: cannot open " + source + ": " + std::strerror(errno), MStatus::kInvalidParameter);
    return openFrom(in.rdbuf(), source, problems);
}

} // namespace host
