// Loading a scene into the current (fresh) scene. ASCII scenes run through the script
// tokenizer and the built-in createNode, setAttr and connectAttr commands; binary records make
// nodes and connections through the same commands and write values through plugs. Each bad
// statement or record is logged and skipped; nothing here can stop the rest from loading.

#include "scene/SceneFormat.h"

#include <host/Commands.h>
#include <host/Plugins.h>
#include <host/Scene.h>
#include <host/Script.h>
#include <host/Tokenizer.h>

#include <maya/MFnMatrixData.h>
#include <maya/MGlobal.h>

#include "commands/ArgListAccess.h"
#include "graph/Graph.h"
#include "plugins/PluginTypes.h"
#include "scene/SceneValues.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <sstream>

namespace host {
namespace {

bool isFlag(const Token& token) { return token.kind == TokenKind::Flag; }

// What both formats share: the node that relative plug names belong to, plug-in requirements,
// and the count of failures.
class Loader {
public:
    explicit Loader(std::string source) : source_(std::move(source)) {}

    int failures() const { return failures_; }

protected:
    void error(const std::string& where, const std::string& what)
    {
        MGlobal::displayError(MString(("file: " + source_ + ": " + where + ": " + what).c_str()));
    }
    void failed() { ++failures_; }

    // A plug-in the scene needs: loaded when it is not yet, by name only (never a path).
    bool require(const std::string& plugin, const std::string& where)
    {
        if (plugin == "maya" || isPluginLoaded(plugin.c_str()))
            return true;
        if (plugin.empty() || plugin.find_first_of("/\\") != std::string::npos || plugin[0] == '.') {
            error(where, "the scene requires \"" + plugin +
                             "\"; scenes name plug-ins, they cannot load them from a path");
            return false;
        }
        return static_cast<bool>(loadPlugin(plugin.c_str()));
    }

    // Runs a built-in command, not undoable; it logs its own error.
    bool command(const char* name, const MArgList& args, CommandOutcome* outcome = nullptr)
    {
        CommandOutcome result = runCommand(name, args, false);
        if (outcome)
            *outcome = result;
        return static_cast<bool>(result.status);
    }

    // createNode's result becomes the node of relative names; a failure leaves none, so that the
    // values meant for that node go nowhere.
    bool created(bool ok, const CommandOutcome& outcome)
    {
        current_.clear();
        if (ok && !outcome.result.strings().empty())
            current_ = outcome.result.strings()[0];
        return ok;
    }

    // ".attr" → "node.attr" for the last node made; empty when there is none.
    std::string absolute(const std::string& plug) const
    {
        if (plug.empty() || plug[0] != '.')
            return plug;
        return current_.empty() ? std::string() : current_ + plug;
    }

    std::string source_;
    std::string current_;
    int failures_ = 0;
};

// ASCII ---------------------------------------------------------------------------------------

class AsciiLoader : public Loader {
public:
    using Loader::Loader;

    void run(const std::string& text)
    {
        for (const Statement& statement : tokenize(text, StatementEnds::AtSemicolon))
            if (!runOne(statement))
                failed();
    }

private:
    bool runOne(const Statement& statement)
    {
        if (statement.error) {
            MGlobal::displayError(MString(("file: " + source_ + ": " + describe(*statement.error)).c_str()));
            return false;
        }
        where_ = "line " + std::to_string(statement.line);
        const Token& first = statement.tokens.front();
        std::vector<Token> rest(statement.tokens.begin() + 1, statement.tokens.end());
        if (first.kind == TokenKind::Word && first.text == "requires")
            return requirement(rest);
        if (first.kind == TokenKind::Word && first.text == "createNode") {
            CommandOutcome outcome;
            bool ok = command("createNode", argListFromTokens(rest), &outcome);
            return created(ok, outcome);
        }
        if (first.kind == TokenKind::Word && first.text == "setAttr")
            return setAttr(rest);
        if (first.kind == TokenKind::Word && first.text == "connectAttr")
            return command("connectAttr", argListFromTokens(rest));
        error(where_, (first.kind == TokenKind::Word ? "\"" + first.text + "\"" : std::string("this")) +
                          " is not a scene statement (requires, createNode, setAttr, connectAttr); it is skipped");
        return false;
    }

    // requires [-nodeType T] [-dataType T] PLUGIN [VERSION]
    bool requirement(const std::vector<Token>& tokens)
    {
        std::vector<std::string> words;
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (isFlag(tokens[i])) {
                ++i; // every flag of requires takes one argument
                continue;
            }
            if (tokens[i].kind != TokenKind::List)
                words.push_back(tokens[i].text);
        }
        if (words.empty()) {
            error(where_, "requires names no plug-in");
            return false;
        }
        return require(words[0], where_);
    }

    // The plug name is the first entry that is neither a flag nor a flag's argument. Relative
    // names go to the last node made; "name[a:b]" sets elements a to b, the values split evenly.
    bool setAttr(std::vector<Token> tokens)
    {
        size_t plug = tokens.size();
        for (size_t i = 0; i < tokens.size() && plug == tokens.size(); ++i) {
            if (isFlag(tokens[i]))
                ++i;
            else
                plug = i;
        }
        if (plug == tokens.size())
            return command("setAttr", argListFromTokens(tokens));
        const std::string name = absolute(tokens[plug].text);
        if (name.empty()) {
            error(where_, "setAttr " + tokens[plug].text + ": no node was made for this relative name");
            return false;
        }
        tokens[plug].text = name;
        unsigned int from = 0, to = 0;
        std::string array;
        if (!range(name, array, from, to))
            return command("setAttr", argListFromTokens(tokens));

        std::vector<Token> flags, values;
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (i == plug)
                continue;
            if (isFlag(tokens[i])) {
                const bool size = tokens[i].text == "-s" || tokens[i].text == "-size";
                if (!size)
                    flags.push_back(tokens[i]);
                if (i + 1 < tokens.size() && !size)
                    flags.push_back(tokens[i + 1]);
                ++i;
                continue;
            }
            values.push_back(tokens[i]);
        }
        const size_t count = size_t(to) - from + 1;
        if (values.empty() || values.size() % count != 0) {
            error(where_, "setAttr " + name + " names " + std::to_string(count) + " elements but " +
                              std::to_string(values.size()) + " values follow");
            return false;
        }
        const size_t each = values.size() / count;
        for (size_t k = 0; k < count; ++k) {
            std::vector<Token> one = flags;
            Token element = tokens[plug];
            element.text = array + "[" + std::to_string(from + k) + "]";
            one.push_back(element);
            one.insert(one.end(), values.begin() + std::ptrdiff_t(k * each),
                       values.begin() + std::ptrdiff_t((k + 1) * each));
            if (!command("setAttr", argListFromTokens(one)))
                return false;
        }
        return true;
    }

    // "name[a:b]" at the end of a plug name, with a <= b.
    bool range(const std::string& name, std::string& array, unsigned int& from, unsigned int& to)
    {
        if (name.empty() || name.back() != ']')
            return false;
        const size_t open = name.rfind('[');
        const size_t colon = name.find(':', open == std::string::npos ? 0 : open);
        if (open == std::string::npos || colon == std::string::npos || colon > name.size() - 2)
            return false;
        auto number = [](const std::string& digits, unsigned int& out) {
            if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
                return false;
            const unsigned long long value = std::stoull(digits);
            if (value >= kNoIndex) // every logical index an array can have
                return false;
            out = unsigned(value);
            return true;
        };
        if (!number(name.substr(open + 1, colon - open - 1), from) ||
            !number(name.substr(colon + 1, name.size() - colon - 2), to) || from > to)
            return false;
        array = name.substr(0, open);
        return true;
    }

    std::string where_;
};

// Binary --------------------------------------------------------------------------------------

// Reads one record's payload; every read checks what is left.
class Payload {
public:
    Payload(const std::string& bytes, size_t offset, size_t length) : bytes_(bytes), next_(offset), end_(offset + length) {}

    template <typename T>
    bool get(T& value)
    {
        if (end_ - next_ < sizeof value)
            return false;
        std::memcpy(&value, bytes_.data() + next_, sizeof value);
        next_ += sizeof value;
        return true;
    }
    bool text(std::string& value)
    {
        uint32_t length = 0;
        if (!get(length) || end_ - next_ < length)
            return false;
        value.assign(bytes_.data() + next_, length);
        next_ += length;
        return true;
    }
    // count doubles at once.
    bool values(double* out, size_t count)
    {
        if ((end_ - next_) / sizeof(double) < count)
            return false;
        std::memcpy(out, bytes_.data() + next_, count * sizeof(double));
        next_ += count * sizeof(double);
        return true;
    }
    std::string rest()
    {
        std::string out(bytes_.data() + next_, end_ - next_);
        next_ = end_;
        return out;
    }
    // The rest of the payload where it lies; it is used up.
    const char* restInPlace(size_t& length)
    {
        const char* at = bytes_.data() + next_;
        length = end_ - next_;
        next_ = end_;
        return at;
    }
    bool atEnd() const { return next_ == end_; }
    size_t left() const { return end_ - next_; }

private:
    const std::string& bytes_;
    size_t next_;
    size_t end_;
};

// Reads bytes that it does not own.
class ByteSource : public std::streambuf {
public:
    ByteSource(const char* bytes, size_t length)
    {
        char* begin = const_cast<char*>(bytes);
        setg(begin, begin, begin + length);
    }
};

// Writes count numbers into elements first.. of a numeric array plug, as setting each element's
// plug in turn would. An attribute without incoming connections takes them in one pass over its
// array, with one change notice (an array that must grow takes its room from pool); otherwise the
// elements are set one by one.
MStatus setNumberRun(const MPlug& array, uint32_t first, const double* values, uint32_t count,
                     SparseArray<double>::Pool& pool)
{
    if (count == 0)
        return MStatus::kSuccess;
    const AttributeRecord* a = array.hostAttribute();
    NodeRecord* node = array.hostNode();
    const bool direct = node && node->alive() && a && a->isNumberLeaf() &&
                        (node->inCount.empty() || node->inCount[a->index] == 0) &&
                        isValuePlug(array.elementByLogicalIndex(first));
    if (!direct) {
        for (uint32_t k = 0; k < count; ++k) {
            MStatus status = array.elementByLogicalIndex(first + k).setValue(values[k]);
            if (!status)
                return status;
        }
        return MStatus::kSuccess;
    }
    Slot slot = locate(array, true);
    if (!slot.cell)
        return MStatus::kFailure;
    if (slot.cell->kind() != Cell::Kind::NumberArray)
        slot.cell->makeNumberArray();
    SparseArray<double>& elements = slot.cell->numbers();
    if (elements.size() == 0 || elements.logical(elements.size() - 1) < first)
        elements.reserve(elements.size() + count, pool);
    for (uint32_t k = 0; k < count; ++k)
        elements.value(elements.insert(first + k, 0.0)) = numericToStored(a->numericType, values[k]);
    Graph::instance().markChanged(*node, a->index);
    return MStatus::kSuccess;
}

std::string tagName(uint32_t tag)
{
    std::string name;
    for (int k = 0; k < 4; ++k) {
        const char c = char((tag >> (8 * k)) & 0xFF);
        name += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

class BinaryLoader : public Loader {
public:
    using Loader::Loader;

    void run(const std::string& bytes)
    {
        size_t next = 12; // magic and version, checked before loading
        for (int index = 1;; ++index) {
            where_ = "record " + std::to_string(index);
            if (next == bytes.size()) {
                error(where_, "the file ends without its end record (cut off?)");
                failed();
                return;
            }
            uint32_t tag = 0, length = 0;
            if (bytes.size() - next < 8) {
                error(where_, "the file ends inside the record's header (cut off?)");
                failed();
                return;
            }
            std::memcpy(&tag, bytes.data() + next, 4);
            std::memcpy(&length, bytes.data() + next + 4, 4);
            next += 8;
            where_ += " (" + tagName(tag) + ")";
            if (bytes.size() - next < length) {
                error(where_, "the record runs " + std::to_string(length - (bytes.size() - next)) +
                                  " bytes past the end of the file (cut off?)");
                failed();
                return;
            }
            if (tag == kTagEnd) {
                if (next + length != bytes.size())
                    MGlobal::displayWarning(MString(("file: " + source_ + ": " + where_ +
                                                     ": bytes after the end record are ignored").c_str()));
                return;
            }
            Payload payload(bytes, next, length);
            next += length;
            if (!apply(tag, payload))
                failed();
        }
    }

private:
    bool malformed()
    {
        error(where_, "the record's contents do not match its kind");
        return false;
    }

    bool apply(uint32_t tag, Payload& in)
    {
        if (tag == kTagRequires) {
            std::string plugin, version;
            if (!in.text(plugin) || !in.text(version) || !in.atEnd())
                return malformed();
            return require(plugin, where_);
        }
        if (tag == kTagNode) {
            std::string type, name, parent;
            if (!in.text(type) || !in.text(name) || !in.text(parent) || !in.atEnd()) {
                current_.clear();
                return malformed();
            }
            CommandLine line;
            line.arg(type.c_str()).flag("-n").arg(name.c_str());
            if (!parent.empty())
                line.flag("-p").arg(parent.c_str());
            CommandOutcome outcome;
            bool ok = command("createNode", line, &outcome);
            return created(ok, outcome);
        }
        if (tag == kTagConnection) {
            std::string source, destination;
            if (!in.text(source) || !in.text(destination) || !in.atEnd())
                return malformed();
            return command("connectAttr", CommandLine().arg(source.c_str()).arg(destination.c_str()));
        }
        std::string plugName;
        if (tag != kTagNumber && tag != kTagNumbers && tag != kTagString && tag != kTagMatrix &&
            tag != kTagMesh && tag != kTagData) {
            error(where_, "unknown kind of record; it is skipped");
            return false;
        }
        if (!in.text(plugName))
            return malformed();
        const std::string name = absolute(plugName);
        if (name.empty()) {
            error(where_, plugName + ": no node was made for this relative name");
            return false;
        }
        MStatus found;
        MPlug plug = findPlug(name.c_str(), &found);
        if (!found) {
            error(where_, "no plug matches " + name);
            return false;
        }
        return value(tag, plug, in);
    }

    // Numbers in a scene are finite: a script could not give any other, nor read it back.
    bool finite(const MPlug& plug, const double* values, size_t count)
    {
        for (size_t k = 0; k < count; ++k)
            if (!std::isfinite(values[k])) {
                error(where_, std::string(plug.name().asChar()) + " cannot be set to a number that is not finite");
                return false;
            }
        return true;
    }

    bool value(uint32_t tag, MPlug plug, Payload& in)
    {
        // The plug's name only for a message: most records are written without one.
        auto name = [&] { return std::string(plug.name().asChar()); };
        auto wrote = [&](MStatus status) {
            if (!status)
                error(where_, name() + " could not be set " + status.errorString().asChar());
            return bool(status);
        };
        switch (tag) {
        case kTagNumber: {
            double v = 0;
            if (!in.get(v) || !in.atEnd())
                return malformed();
            if (!finite(plug, &v, 1))
                return false;
            return wrote(plug.setValue(v));
        }
        case kTagNumbers: {
            uint32_t first = 0, count = 0;
            if (!in.get(first) || !in.get(count) || in.left() != size_t(count) * sizeof(double))
                return malformed();
            if (uint64_t(first) + count > kNoIndex) {
                error(where_, name() + ": the elements run past the last logical index");
                return false;
            }
            values_.resize(count);
            if (!in.values(values_.data(), count) || !in.atEnd())
                return malformed();
            if (!finite(plug, values_.data(), values_.size()))
                return false;
            if (!plug.isArray() || plug.isElement()) {
                error(where_, name() + " is not an array");
                return false;
            }
            return wrote(setNumberRun(plug, first, values_.data(), count, rows_));
        }
        case kTagString: {
            std::string text;
            if (!in.text(text) || !in.atEnd())
                return malformed();
            return wrote(plug.setValue(MString(text.c_str())));
        }
        case kTagMatrix: {
            double cells[16];
            for (double& cell : cells)
                if (!in.get(cell))
                    return malformed();
            if (!in.atEnd())
                return malformed();
            if (!finite(plug, cells, 16))
                return false;
            MMatrix matrix;
            for (int k = 0; k < 16; ++k)
                matrix[k / 4][k % 4] = cells[k];
            MFnMatrixData fn;
            return wrote(plug.setValue(fn.create(matrix)));
        }
        case kTagMesh: {
            std::string why;
            if (!meshFits(plug)) {
                error(where_, name() + " holds no mesh");
                return false;
            }
            Ref<DataRecord> mesh = readMeshBytes(in.rest(), why);
            if (!mesh) {
                error(where_, name() + ": " + why);
                return false;
            }
            return wrote(plug.setValue(MObject(mesh.get())));
        }
        default:
            return pluginValue(plug, in);
        }
    }

    static bool meshFits(const MPlug& plug)
    {
        const AttributeRecord* a = plug.hostAttribute();
        return a && a->kind == AttrKind::Typed && (a->dataType == MFnData::kMesh || a->dataType == MFnData::kAny);
    }

    // The value is made by its type's creator and reads its own bytes; the stream it gets holds
    // exactly the stored bytes, so the next record starts where it should whatever it consumed.
    bool pluginValue(MPlug plug, Payload& in)
    {
        const std::string name = plug.name().asChar();
        std::string typeName;
        if (!in.text(typeName))
            return malformed();
        PluginDataTypePtr type = findPluginDataType(typeName);
        const AttributeRecord* a = plug.hostAttribute();
        if (!type) {
            error(where_, name + ": no data type is named " + typeName);
            return false;
        }
        if (!(holdsPluginData(*a) && a->pluginTypeId == type->id.id()) &&
            !(a->kind == AttrKind::Typed && a->dataType == MFnData::kAny)) {
            error(where_, name + " does not hold " + typeName + " values");
            return false;
        }
        Ref<PluginDataRecord> value = createPluginData(type);
        if (!value) {
            error(where_, name + ": no " + typeName + " value could be made");
            return false;
        }
        size_t length = 0;
        const char* bytes = in.restInPlace(length);
        ByteSource source(bytes, length);
        std::istream stream(&source);
        MStatus status;
        std::string thrown;
        try {
            status = value->value()->readBinary(stream, unsigned(length));
        } catch (const std::exception& e) {
            status = MStatus::kFailure;
            thrown = std::string(": ") + e.what();
        } catch (...) {
            status = MStatus::kFailure;
            thrown = ": an exception";
        }
        if (!status) {
            error(where_, "the " + typeName + " value of " + name + " could not be read from its " +
                              std::to_string(length) + " bytes " + status.errorString().asChar() +
                              thrown);
            return false;
        }
        return wrote(plug, MObject(value.get()));
    }

    bool wrote(MPlug plug, const MObject& value)
    {
        MStatus status = plug.setValue(value);
        if (!status)
            error(where_, std::string(plug.name().asChar()) + " could not be set " +
                              status.errorString().asChar());
        return static_cast<bool>(status);
    }

    std::string where_;
    std::vector<double> values_; // a NUMS record's numbers, kept between records
    // The room of the number arrays the NUMS records fill (a skin cluster's weight row per vertex):
    // a few large allocations in place of one per row.
    SparseArray<double>::Pool rows_;
};

} // namespace

bool sceneFormatOf(const std::string& bytes, SceneFormat& format)
{
    if (bytes.compare(0, 8, kBinaryMagic) == 0 && bytes.size() >= 12) {
        uint32_t version = 0;
        std::memcpy(&version, bytes.data() + 8, 4);
        format = SceneFormat::Binary;
        return version == kBinaryVersion;
    }
    const size_t header = std::strlen(kAsciiHeader);
    if (bytes.compare(0, header, kAsciiHeader) == 0 &&
        (bytes.size() == header || bytes[header] == '\n' || bytes[header] == '\r')) {
        format = SceneFormat::Ascii;
        return true;
    }
    return false;
}

int loadScene(const std::string& bytes, SceneFormat format, const std::string& source)
{
    if (format == SceneFormat::Binary) {
        BinaryLoader loader(source);
        loader.run(bytes);
        return loader.failures();
    }
    AsciiLoader loader(source);
    loader.run(bytes);
    return loader.failures();
}

} // namespace host
