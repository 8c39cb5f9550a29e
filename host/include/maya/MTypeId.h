#pragma once
// The 32-bit id of a node or data type; plug-in types register theirs.

#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MTypeId {
public:
    MTypeId() = default;
    MTypeId(unsigned int id) : id_(id) {}
    // The prefix fills the upper 24 bits, the id the lower 8.
    MTypeId(unsigned int prefix, unsigned int id) : id_((prefix << 8) | (id & 0xFFu)) {}

    unsigned int id() const { return id_; }
    bool operator==(const MTypeId& other) const { return id_ == other.id_; }
    bool operator!=(const MTypeId& other) const { return id_ != other.id_; }

private:
    unsigned int id_ = 0;
};
