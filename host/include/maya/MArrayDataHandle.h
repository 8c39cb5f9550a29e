#pragma once
// The existing elements of an array attribute in a data block, in ascending logical order.

#include <maya/HostSlot.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MDataHandle;
class MPlug;

class MArrayDataHandle {
public:
    explicit MArrayDataHandle(const MDataHandle& array);

    unsigned int elementCount(MStatus* status = nullptr);
    // Physical position; past the end fails (kInvalidParameter).
    MStatus jumpToArrayElement(unsigned int physicalIndex);
    // By logical index; a missing element fails (kInvalidParameter).
    MStatus jumpToElement(unsigned int logicalIndex);
    // kFailure once past the last element.
    MStatus next();
    unsigned int elementIndex(MStatus* status = nullptr);
    MDataHandle inputValue(MStatus* status = nullptr);
    MDataHandle outputValue(MStatus* status = nullptr);

private:
    MPlug element(MStatus* status) const;

    host::PlugSlot array_;
    unsigned int position_ = 0;
};
