// Loading a scene into the current (fresh) scene: telling its format from its front bytes and
// handing it to the ASCII reader (SceneAsciiReader.cpp) or the binary one (SceneBinaryReader.cpp);
// the store of a run of numbers that both use.

#include "scene/SceneFormat.h"
#include "scene/SceneReader.h"

#include "graph/Graph.h"

#include <cstring>

namespace host {

bool sceneFormatOf(const std::string& bytes, SceneFormat& format)
{
    // The version is read only when all 12 bytes of mark and version are present; with fewer, the
    // bytes fall through to the ASCII test.
    if (bytes.compare(0, 8, kBinaryMagic) == 0 && bytes.size() >= 12) {
        uint32_t version = 0;
        std::memcpy(&version, bytes.data() + 8, 4);
        format = SceneFormat::Binary;
        // A mark with a different version still sets the format to Binary but returns false, so
        // the caller can tell an unknown version from bytes in neither format.
        return version == kBinaryVersion;
    }
    const size_t header = std::strlen(kAsciiHeader);
    // The header must end at a line end or at the end of the bytes, so a longer first line that
    // only begins with the header is rejected.
    if (bytes.compare(0, header, kAsciiHeader) == 0 &&
        (bytes.size() == header || bytes[header] == '\n' || bytes[header] == '\r')) {
        format = SceneFormat::Ascii;
        return true;
    }
    return false;
}

bool takesNumberRunDirectly(const MPlug& array)
{
    const AttributeRecord* a = array.hostAttribute();
    const NodeRecord* node = array.hostNode();
    // An array plug with every level above its own indexed: its elements are value plugs.
    return node && node->alive() && a && a->isNumberLeaf() && (node->inCount.empty() || node->inCount[a->index] == 0) &&
           indicesSet(array, false);
}

MStatus setNumberRun(const MPlug& array, uint32_t first, const char* stored, uint32_t count, BlockPool& pool,
                     std::vector<double>& scratch)
{
    if (count == 0)
        return MStatus::kSuccess;
    const AttributeRecord* a = array.hostAttribute();
    NodeRecord* node = array.hostNode();
    const bool direct = takesNumberRunDirectly(array);
    Slot slot;
    // Only here does `slot` get filled; the direct branch below relies on it.
    if (direct) {
        slot = locate(array, true, &pool);
        if (!slot.cell)
            return MStatus::kFailure;
        if (slot.cell->kind() != Cell::Kind::NumberArray)
            slot.cell->makeNumberArray();
        SparseArray<double>& elements = slot.cell->numbers();
        if (elements.size() == 0 && a->numericType == MFnNumericData::kDouble) {
            elements.reserve(count, pool);
            elements.assignRunBytes(first, count, stored);
            // One change notice covers the whole run.
            Graph::instance().markChanged(*node, a->index);
            return MStatus::kSuccess;
        }
    }
    scratch.resize(count);
    // The numbers are copied out first because `stored` may be unaligned and cannot be read as
    // doubles in place.
    std::memcpy(scratch.data(), stored, size_t(count) * sizeof(double));
    if (!direct) {
        // This stops at the first element that fails, and the elements before it stay set.
        for (uint32_t k = 0; k < count; ++k) {
            MStatus status = array.elementByLogicalIndex(first + k).setValue(scratch[k]);
            if (!status)
                return status;
        }
        return MStatus::kSuccess;
    }
    SparseArray<double>& elements = slot.cell->numbers();
    // Room is reserved only when the run lies past every stored index, e.g. indices 0..4 with
    // first 5 and count 3 reserve 8.
    if (elements.size() == 0 || elements.logical(elements.size() - 1) < first)
        elements.reserve(elements.size() + count, pool);
    for (uint32_t k = 0; k < count; ++k)
        elements.value(elements.insert(first + k, 0.0)) = numericToStored(a->numericType, scratch[k]);
    Graph::instance().markChanged(*node, a->index);
    return MStatus::kSuccess;
}

int loadScene(const std::string& head, std::streambuf& in, SceneFormat format, const std::string& source)
{
    if (format == SceneFormat::Binary)
        return loadBinaryScene(head, in, source);
    return loadAsciiScene(head, in, source);
}

} // namespace host
