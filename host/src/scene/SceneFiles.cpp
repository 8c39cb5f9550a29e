// Saving and opening scenes: the harness calls of host/SceneFiles.h.

#include <host/SceneFiles.h>

#include <host/Commands.h>
#include <host/Scene.h>

#include <maya/MGlobal.h>

#include "scene/SceneFormat.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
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

// Follows the symbolic links at the end of path, so that a save writes the file a link names and
// keeps the link (a relative link is read from the link's folder). False, with why, when the links
// go round or one cannot be read.
bool followLinks(std::string& path, std::string& why)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length < 0 || size_t(length) >= sizeof target) {
            why = length < 0 ? std::strerror(errno) : "the link's target is too long";
            return false;
        }
        std::string next(target, size_t(length));
        const size_t slash = path.rfind('/');
        if (next[0] != '/' && slash != std::string::npos)
            next = path.substr(0, slash + 1) + next;
        path = next;
    }
    why = std::strerror(ELOOP);
    return false;
}

// Removes the temporary files NAME.saving-PID that saves of target killed before their end left
// beside it: regular files of a process that no longer runs.
void removeLeftTemporaries(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string prefix = target.substr(slash == std::string::npos ? 0 : slash + 1) + ".saving-";
    DIR* entries = ::opendir(folder.c_str());
    if (!entries)
        return;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size() ||
            name.size() - prefix.size() > 9)
            continue;
        pid_t pid = 0;
        bool digits = true;
        for (size_t i = prefix.size(); i < name.size() && digits; ++i) {
            digits = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
            pid = pid * 10 + (name[i] - '0');
        }
        if (!digits || pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const std::string path = (slash == std::string::npos ? "" : folder) + name;
        struct stat info;
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            std::remove(path.c_str());
    }
    ::closedir(entries);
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
    std::string target = path.asChar();
    if (target.empty())
        return fail("file: the scene has no file name", MStatus::kInvalidParameter);
    std::string why;
    if (!followLinks(target, why))
        return fail("file: cannot write " + std::string(path.asChar()) + ": " + why, MStatus::kInvalidParameter);
    // What is at the path is replaced only by what could have been written over it in place: a
    // regular file that may be written, whoever saves (root too); it keeps its mode and owner.
    struct stat existing;
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return fail("file: cannot write " + target + ": it is not a regular file", MStatus::kInvalidParameter);
    if (exists && (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return fail("file: cannot write " + target + ": the file is read-only", MStatus::kInvalidParameter);
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return fail("file: cannot write " + target + ": " + std::strerror(errno), MStatus::kInvalidParameter);
    removeLeftTemporaries(target);

    const std::string temporary = target + ".saving-" + std::to_string(getpid());
    {
        // Made afresh, so that nothing already at the temporary's name is written through.
        std::remove(temporary.c_str());
        const int made = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (made < 0)
            return fail("file: cannot write " + target + ": " + std::strerror(errno));
        ::close(made);
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::remove(temporary.c_str());
            return fail("file: cannot write " + target + ": " + std::strerror(errno));
        }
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
    if (exists) {
        // The owner first, as a change of owner may clear the set-id bits. A user who may write
        // the file but cannot give it away gets it as their own, and the save goes on.
        const bool ownerKept = ::chown(temporary.c_str(), existing.st_uid, existing.st_gid) == 0;
        (void)ownerKept;
        if (::chmod(temporary.c_str(), existing.st_mode & 07777) != 0) {
            const std::string failure = std::strerror(errno);
            std::remove(temporary.c_str());
            return fail("file: cannot write " + target + ": " + failure);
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
