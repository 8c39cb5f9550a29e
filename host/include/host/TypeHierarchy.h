#pragma once
// The host's type hierarchy behind MObject::hasFn and MDagPath::hasFn.

#include <maya/MFn.h>

namespace host {

// True when an object of `type` also counts as `base`: every type is itself; a joint is a
// transform, a DAG node and a dependency node; mesh data and mesh geometry count as mesh and
// data (but not as a shape); kInvalid is nothing, not even itself.
bool isTypeOf(MFn::Type type, MFn::Type base);

} // namespace host
