/*
 * Node objects answer from their NodeRecord; any other non-null object counts as alive and valid.
 */
#include <maya/MObjectHandle.h>

#include "graph/Graph.h"

#include <cstdint>

bool MObjectHandle::isAlive() const
{
    const host::NodeRecord* n = host::nodeRecord(object_);
    return n ? n->alive() : !object_.isNull();
}

bool MObjectHandle::isValid() const
{
    const host::NodeRecord* n = host::nodeRecord(object_);
    return n ? n->valid() : !object_.isNull();
}

unsigned int MObjectHandle::hashCode() const
{
    const auto bits = reinterpret_cast<std::uintptr_t>(object_.hostRecord());
    // The upper pointer bits are folded into the lower before truncating to unsigned int.
    return static_cast<unsigned int>(bits ^ (bits >> 32));
}
