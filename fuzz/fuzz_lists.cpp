// The list arguments of the layer command and the weight tools on any text, run through the real
// commands of the plug-in module (loaded through the host, as Maya loads it) on a small skinned
// scene. The first byte chooses the command line (its value less
// 'a', modulo the number of forms, so that seeds read as text); the rest is the list, split at line
// ends where the form takes several lists or repeats its flag.
//
// What must hold for every input: a command that fails logs an error of its own and changes
// nothing; one that goes on the undo queue is undone to exactly the state before it and redone to
// exactly the state it made. The state is the scene saved as ASCII (skin weights, layer data)
// beside what the scene does not hold: the manual influence mirror and the reference mesh with its
// layers. Each input starts from the scene in the state it was built in: it is built again for an
// input that finds it otherwise (after an action that applied, or the change that follows one).
#include <host/Commands.h>
#include <host/Output.h>
#include <host/Plugins.h>

#include <maya/MString.h>

#include <host/SceneFiles.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using host::CommandLine;
using Lists = std::vector<MString>;

// A plane of two rows of three vertices (0, 1, 2 at x = -1, 0, 1; 3, 4, 5 below them) bound to the
// joints left and right, with a mirror on x, layer data, a base layer and a current layer "top"
// over it; a second skinned plane "other" with a layer of its own; a reference mesh of the same
// shape with one layer.
const char* const kScene = R"(file -new -force;
polyPlane -w 2 -h 1 -sx 2 -sy 1 -n sheet;
polyPlane -w 2 -h 1 -sx 1 -sy 1 -n other;
select -cl;
joint -p -1 0 0 -n left;
joint -p 1 0 0 -n right;
skinCluster -mi 2 -n sheetSkin left right sheet;
skinCluster -mi 2 -n otherSkin left right other;
select -cl;
vxSkinLayer -lda sheet;
vxSkinLayer -add -n base sheet;
vxSkinLayer -add -n top sheet;
vxSkinLayer -cl 2 sheet;
vxSkinLayer -w "1,0.5,0,1,0.5,0" -pt mask sheet;
vxSkinLayer -cmm -ma x sheet;
vxSkinLayer -lda other;
vxSkinLayer -add -n base other;
vxSkinLayer -rmv "-1,0,0.5,0,0,0.5,1,0,0.5,-1,0,-0.5,0,0,-0.5,1,0,-0.5" -rmt "0,3,1,1,3,4,1,4,2,2,4,5" -trm -add -n ref;
)";

// What the scene file does not hold, asked of the plug-in.
const char* const kQueries[] = {
    "vxSkinLayer -q -mim sheet",
    "vxSkinLayer -q -rmv",
    "vxSkinLayer -q -rmt",
    "vxSkinLayer -trm -q -ll",
    "vxSkinLayer -trm -q -w -pt 0 -id 1",
    "vxSkinLayer -trm -q -w -pt mask -id 1",
};

struct Form {
    const char* command;
    void (*build)(CommandLine& line, const Lists& lists);
    // Arguments of the same command, run once the first has succeeded: an action (the reference
    // mesh) applies at once and is never undone, so the change that works on what it made is a
    // command of its own.
    const char* then = nullptr;
};

// The list, or the first of them.
const MString& first(const Lists& lists) { return lists.front(); }
// The second list, empty when the text had one line.
MString second(const Lists& lists) { return lists.size() > 1 ? lists[1] : MString(); }

void repeated(CommandLine& line, const char* flag, const Lists& lists)
{
    for (const MString& item : lists)
        line.flag(flag).arg(item);
}

const Form kForms[] = {
    {"vxSkinLayer", [](CommandLine& l, const Lists& s) { l.flag("-w").arg(first(s)).flag("-pt").arg("0").object("sheet"); }},
    {"vxSkinLayer", [](CommandLine& l, const Lists& s) { l.flag("-w").arg(first(s)).flag("-pt").arg("1").object("sheet"); }},
    {"vxSkinLayer", [](CommandLine& l, const Lists& s) { l.flag("-w").arg(first(s)).flag("-pt").arg("mask").object("sheet"); }},
    {"vxSkinLayer", [](CommandLine& l, const Lists& s) { l.flag("-w").arg(first(s)).flag("-pt").arg("dq").object("sheet"); }},
    {"vxSkinLayer", [](CommandLine& l, const Lists& s) { l.flag("-trm").flag("-w").arg(first(s)).flag("-pt").arg("0").flag("-id").arg(1); }},
    {"vxSkinLayer", [](CommandLine& l, const Lists& s) { l.flag("-cmm").flag("-im").arg(first(s)).object("sheet"); }},
    {"vxSkinLayer", [](CommandLine& l, const Lists& s) { l.flag("-mim").arg(first(s)).object("sheet"); }},
    {"vxSkinLayer", [](CommandLine& l, const Lists& s) { l.flag("-tsd").flag("-im").arg(first(s)).object("sheet").object("other"); }},
    {"vxSkinLayer", [](CommandLine& l, const Lists& s) { l.flag("-ici").arg(1).flag("-icv").arg(first(s)); }},
    {"vxSkinLayer", [](CommandLine& l, const Lists& s) { l.flag("-rmv").arg(first(s)).flag("-rmt").arg(second(s)); },
     "-trm -add -n fresh"},
    {"vxSkinLayer", [](CommandLine& l, const Lists& s) { l.flag("-rmv").arg(first(s)).flag("-rmt").arg(second(s)); },
     "-trm -tsd -im \"0,0,1,1\" sheet"},
    {"vxAssignWeights", [](CommandLine& l, const Lists& s) { l.flag("-bnj").flag("-ij").arg(first(s)).object("sheet"); }},
    {"vxSkinRelax", [](CommandLine& l, const Lists& s) { l.flag("-ns").arg(1); repeated(l, "-iv", s); l.object("sheet"); }},
    {"vxSkinRelax", [](CommandLine& l, const Lists& s) { l.flag("-ns").arg(1); repeated(l, "-lv", s); l.object("sheet"); }},
};
constexpr size_t kFormCount = sizeof kForms / sizeof kForms[0];

[[noreturn]] void fail(const std::string& what, const MArgList& args, const std::string& detail)
{
    std::fprintf(stderr, "%s\ncommand arguments:", what.c_str());
    for (unsigned i = 0; i < args.length(); ++i)
        std::fprintf(stderr, " [%s]", args.asString(i).asChar());
    std::fprintf(stderr, "\n%s\n", detail.c_str());
    std::abort();
}

std::string state()
{
    std::ostringstream scene;
    if (!host::saveScene(scene, host::SceneFormat::Ascii))
        std::abort(); // the scene a command leaves always saves
    std::string text = scene.str();
    for (const char* query : kQueries) {
        const host::CommandOutcome outcome = host::runMel(query);
        // A layer that an undo took away still answers (with nothing) where one never made fails.
        text += std::string("\n") + query + ": " + (outcome.status ? outcome.result.text() : "");
    }
    return text;
}

void expectState(const char* when, const std::string& expected, const MArgList& line)
{
    const std::string now = state();
    if (now != expected)
        fail(when, line, "expected:\n" + expected + "\n---\nfound:\n" + now);
}

// Runs the command on a scene in the state `before` and checks what must hold. Returns whether
// it succeeded; a command that went on the undo queue is left undone.
bool check(const char* command, const MArgList& line, const std::string& before)
{
    const unsigned queued = host::undoQueueLength();
    host::clearOutput();
    const host::CommandOutcome outcome = host::run(command, line);
    if (!outcome.status) {
        if (!outcome.loggedError)
            fail("a failed command logged no error of its own", line, outcome.reason);
        expectState("a failed command changed the state", before, line);
        return false;
    }
    if (host::undoQueueLength() == queued)
        return true; // an action: applied at once, nothing to undo
    const std::string after = state();
    if (!host::undo())
        fail("undo failed", line, "");
    expectState("undo did not give back the state before the command", before, line);
    if (!host::redo())
        fail("redo failed", line, "");
    expectState("redo did not give back the state the command made", after, line);
    if (!host::undo())
        fail("undo failed after a redo", line, "");
    return true;
}

// Builds kScene, unless the scene is in its state already (a command that was undone, or failed,
// leaves it so); the state.
std::string freshScene()
{
    static std::string built;
    std::string now = built.empty() ? std::string() : state();
    if (!built.empty() && now == built)
        return now;
    if (!host::runMel(kScene).status) {
        for (const host::OutputRecord& record : host::outputRecords())
            std::fprintf(stderr, "%s\n", host::scriptEditorLine(record).c_str());
        std::abort();
    }
    now = state();
    if (built.empty())
        built = now;
    else if (now != built) {
        std::fprintf(stderr, "the scene is built differently the second time:\n%s\n---\n%s\n", built.c_str(), now.c_str());
        std::abort();
    }
    return now;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!host::loadPlugin("varnwick"))
        std::abort();
    host::setUndoEnabled(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    host::clearOutput();
    const std::string before = freshScene();
    const Form& form = kForms[static_cast<uint8_t>(data[0] - 'a') % kFormCount];
    Lists lists;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        const std::string item = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        lists.emplace_back(item.c_str(), static_cast<int>(item.size()));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    CommandLine line;
    form.build(line, lists);
    if (check(form.command, line, before) && form.then)
        check(form.command, host::argList(form.then), state());
    return 0;
}
