// Mesh and plug-in data values in setAttr and ASCII scenes.

#include "commands/DataValues.h"

#include <maya/MString.h>

#include "commands/ArgConvert.h"
#include "commands/ArgListAccess.h"
#include "commands/ShownText.h"
#include "foundation/NumberText.h"
#include "geometry/MeshData.h"
#include "graph/Graph.h"
#include "plugins/PluginTypes.h"

#include <cmath>
#include <exception>
#include <ostream>

namespace host {
namespace {

// Reads the sections of a mesh's ASCII form, one token at a time.
class SectionReader {
public:
    // The reader keeps references to the caller's token vector and error string, so both must
    // outlive it. next_ is the index of the next token to read.
    SectionReader(const std::vector<ArgEntry>& tokens, std::string& error) : tokens_(tokens), error_(error) {}

    // This becomes true once every token has been consumed. readMeshText uses it to refuse text
    // after the last section.
    bool atEnd() const { return next_ == tokens_.size(); }
    bool peekWord(const char* word) const
    {
        // Only a Word token matches. A String or Number token with the same text does not count as
        // the section name.
        return !atEnd() && tokens_[next_].kind == ArgKind::Word && tokens_[next_].text == word;
    }

    // The section's word and count; fails unless count × perItem tokens follow.
    bool section(const char* word, size_t perItem, size_t& count)
    {
        // The word and the count are consumed before the size check, so on success next_ points at
        // the first item.
        if (!peekWord(word))
            return fail(std::string("expected the section \"") + word + "\"" + found());
        ++next_;
        // When the word is the last token, no conversion is tried and the missing count is
        // reported instead.
        std::optional<unsigned int> n = atEnd() ? std::nullopt : convert<unsigned int>(tokens_[next_]);
        if (!n)
            return fail(std::string("the section \"") + word + "\" needs a count" + found());
        ++next_;
        count = *n;
        // The remaining tokens are checked up front because item() does no bounds check of its
        // own. For example, "points 2" followed by five numbers fails here, since 2 × 3 = 6
        // exceeds 5, and the message reports 5 / 3 = 1 item following.
        if (count * perItem > tokens_.size() - next_)
            return fail(std::string("the section \"") + word + "\" announces " + std::to_string(count) +
                        " items but " + std::to_string((tokens_.size() - next_) / perItem) + " follow");
        return true;
    }

    // This converts the token at next_ to Value and accepts it only when it is finite. Callers
    // read items only after section() has checked that enough tokens follow.
    template <typename Value>
    bool item(const char* word, Value& value)
    {
        std::optional<Value> v = convert<Value>(tokens_[next_]);
        // For an integer Value the finiteness test always passes, so it only rejects values in
        // floating-point sections.
        if (!v || !std::isfinite(double(*v)))
            return fail(std::string("the section \"") + word + "\" holds " + showValue(tokens_[next_]) +
                        ", not a finite number");
        ++next_;
        value = *v;
        return true;
    }

    bool fail(const std::string& message)
    {
        // This overwrites any earlier message, adding the "mesh: " prefix. It returns false so
        // that callers can write return fail(...).
        error_ = "mesh: " + message;
        return false;
    }

private:
    // This describes what sits at the read position, for use in error messages.
    std::string found() const { return atEnd() ? ", found the end" : ", found " + showValue(tokens_[next_]); }

    const std::vector<ArgEntry>& tokens_;
    std::string& error_;
    size_t next_ = 0;
};

// Sections are read strictly in this order: points, faces, connects, then optionally uvs with
// uvIds. Any failure leaves its message in error and returns null. The arrays are then handed to
// makeMeshValue with the same error string.
Ref<DataRecord> readMeshText(const std::vector<ArgEntry>& tokens, std::string& error)
{
    SectionReader in(tokens, error);
    size_t n = 0;
    if (!in.section("points", 3, n))
        return {};
    // The size comes from a count already checked by section(), so n is at most a third of the
    // tokens that remain.
    std::vector<Vec3> points(n);
    for (Vec3& p : points)
        if (!in.item("points", p.x) || !in.item("points", p.y) || !in.item("points", p.z))
            return {};
    // This lambda reads each of the integer sections: a word, a count, then one integer token per
    // item.
    auto readInts = [&](const char* word, std::vector<int>& out) {
        size_t count = 0;
        if (!in.section(word, 1, count))
            return false;
        out.resize(count);
        for (int& v : out)
            if (!in.item(word, v))
                return false;
        return true;
    };
    std::vector<int> counts, connects, uvIds;
    if (!readInts("faces", counts) || !readInts("connects", connects))
        return {};
    std::vector<float> u, v;
    // Only a Word "uvs" at this point starts the optional UV sections. Once it is present, uvIds
    // is required too.
    if (in.peekWord("uvs")) {
        // This reuses n, since the point count is no longer needed. Each UV takes two tokens.
        if (!in.section("uvs", 2, n))
            return {};
        u.resize(n);
        v.resize(n);
        for (size_t k = 0; k < n; ++k) {
            // Each value is read through the double conversion and stored as float, the type of
            // the u and v arrays.
            double uk = 0, vk = 0;
            if (!in.item("uvs", uk) || !in.item("uvs", vk))
                return {};
            u[k] = float(uk);
            v[k] = float(vk);
        }
        if (!readInts("uvIds", uvIds))
            return {};
    }
    // Any leftover token, such as a misplaced section or extra numbers, makes the whole value fail
    // rather than being ignored.
    if (!in.atEnd()) {
        in.fail("unexpected text after the last section");
        return {};
    }
    return makeMeshValue(std::move(points), std::move(counts), std::move(connects), std::move(u), std::move(v),
                         std::move(uvIds), error);
}

// This makes a fresh value of the plug-in type and lets its readASCII parse the tokens. The value
// is returned only when the read succeeded and used every token.
Ref<DataRecord> readPluginText(const PluginDataTypePtr& type, std::vector<ArgEntry>&& tokens,
                               std::string& error)
{
    MStatus status;
    Ref<PluginDataRecord> value = createPluginData(type, &status);
    if (!value) {
        error = "no " + type->name + " value could be made";
        return {};
    }
    // The count is taken before the move below; tokens is not used after that.
    const size_t count = tokens.size();
    MArgList args;
    // The tokens are moved straight into the argument list's entries, so readASCII sees them as
    // its arguments starting at index 0.
    ArgListAccess::entries(args) = std::move(tokens);
    unsigned int next = 0;
    // Exceptions thrown by the plug-in's readASCII are caught and turned into an error message.
    try {
        status = value->value()->readASCII(args, next);
    } catch (const std::exception& e) {
        error = "the " + type->name + " value could not be read from its text: " + e.what();
        return {};
    } catch (...) {
        error = "the " + type->name + " value could not be read from its text (an exception)";
        return {};
    }
    // The checks run in order: a failed status wins, then a read that consumed nothing from
    // non-empty text, then a partial read. For example, 4 tokens with next ending at 3 gives "read
    // 3 of its 4 tokens".
    if (!status)
        error = "the " + type->name + " value could not be read from its text " +
                status.errorString().asChar();
    else if (next == 0 && count != 0)
        error = "the " + type->name + " value read none of its text";
    else if (next != count)
        error = "the " + type->name + " value read " + std::to_string(next) + " of its " +
                std::to_string(count) + " tokens";
    // A non-empty error, including one the caller passed in, makes the result null.
    return error.empty() ? Ref<DataRecord>(value) : Ref<DataRecord>();
}
} // namespace

bool holdsPluginData(const AttributeRecord& attr)
{
    // The plug-in type id is not compared here; readDataValue compares it separately.
    return attr.kind == AttrKind::Typed && attr.dataType == MFnData::kPlugin;
}

bool isDataTypeName(const std::string& type)
{
    // "mesh" is matched first. Any other name counts only while a plug-in data type is registered
    // under it.
    return type == "mesh" || findPluginDataType(type) != nullptr;
}

Ref<DataRecord> readDataValue(const MPlug& plug, const std::string& type,
                              std::vector<ArgEntry>&& tokens, std::string& error)
{
    const AttributeRecord* attr = plug.hostAttribute();
    // An attribute typed kAny accepts a mesh or any plug-in data type, so the fit checks below
    // pass for it. A null attribute fits nothing.
    const bool any = attr && attr->kind == AttrKind::Typed && attr->dataType == MFnData::kAny;
    if (type == "mesh") {
        if (!any && !(attr && attr->kind == AttrKind::Typed && attr->dataType == MFnData::kMesh)) {
            error = "-type \"mesh\" does not fit " + std::string(plug.name().asChar());
            return {};
        }
        return readMeshText(tokens, error);
    }
    PluginDataTypePtr dataType = findPluginDataType(type);
    if (!dataType) {
        error = "no data type is named " + type;
        return {};
    }
    // A plug-in type fits only an attribute whose stored pluginTypeId equals the named type's id.
    if (!any && !(attr && holdsPluginData(*attr) && attr->pluginTypeId == dataType->id.id())) {
        error = "-type " + shownText(type) + " does not fit " + std::string(plug.name().asChar());
        return {};
    }
    return readPluginText(dataType, std::move(tokens), error);
}

// Sections are written in the order readMeshText expects: each word, then its count, then its
// items, with later sections on new tab-indented lines.
void writeMeshText(const MeshGeometry& mesh, TextBlocks& out)
{
    out.text("points ");
    out.integer(mesh.numVertices());
    out.list(mesh.points().data(), mesh.points().size());
    // This lambda writes a section word, its count, then the integer values.
    auto integers = [&out](const char* section, size_t count, const std::vector<int>& values) {
        out.text(section);
        out.integer((long long)count);
        out.list(values.data(), values.size());
    };
    integers("\n\t\tfaces ", size_t(mesh.numPolygons()), mesh.topology().counts());
    // The connects count is numFaceVertices, one vertex index per face-vertex.
    integers("\n\t\tconnects ", size_t(mesh.topology().numFaceVertices()), mesh.topology().connects());
    // A mesh without UVs stops after connects, which is the form readMeshText accepts without the
    // optional sections.
    if (!mesh.hasUVs())
        return;
    out.text("\n\t\tuvs ");
    out.integer(mesh.numUVs());
    // u and v are interleaved per UV, matching the two tokens per item that readMeshText reads for
    // uvs.
    for (int k = 0; k < mesh.numUVs(); ++k) {
        out.character(' ');
        out.real(mesh.uArray()[k]);
        out.character(' ');
        out.real(mesh.vArray()[k]);
    }
    // The uvIds count is the size of the uvIds vector itself.
    integers("\n\t\tuvIds ", mesh.uvIds().size(), mesh.uvIds());
}

} // namespace host
