#pragma once
// Internal to the host: a value of a Maya class held inside a stand-in class whose header, as
// Maya's do, only declares that class (an MPlug in a data handle, an MString in a string array).
// The slot constructs, copies, moves and destroys the value in place with the class's own
// members, so it behaves as a member of that class would. Its members are defined once, where
// the class is complete (host/src/foundation/SlotDefinitions.h, instantiated in
// host/src/foundation/Slots.cpp). Plug-in code never names it.

#include <cstddef>

class MDagPath;
class MMatrix;
class MPlug;
class MSelectionList;
class MString;
class MSyntax;

namespace host {

template <typename T, std::size_t Bytes>
class ValueSlot {
public:
    ValueSlot(); // a default T
    ValueSlot(const T& value);
    ValueSlot(const ValueSlot& other);
    ValueSlot(ValueSlot&& other) noexcept;
    ValueSlot& operator=(const ValueSlot& other);
    ValueSlot& operator=(ValueSlot&& other) noexcept;
    ValueSlot& operator=(const T& value);
    ~ValueSlot();

    // Out of line: std::launder needs T complete, and this header only declares it.
    T& get();
    const T& get() const;

private:
    alignas(8) unsigned char bytes_[Bytes];
};

using PlugSlot = ValueSlot<MPlug, 32>;
using StringSlot = ValueSlot<MString, 32>;
using DagPathSlot = ValueSlot<MDagPath, 24>;
using MatrixSlot = ValueSlot<MMatrix, 128>;
using SelectionListSlot = ValueSlot<MSelectionList, 24>;
using SyntaxSlot = ValueSlot<MSyntax, 96>;

} // namespace host
