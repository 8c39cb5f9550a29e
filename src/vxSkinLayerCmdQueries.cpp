#include "vxSkinLayerCmd.h"

#include "StatusException.h"

// Query mode answers nothing yet: every query is refused with a message and changes nothing.
MStatus vxSkinLayerCmd::handleQuery()
{
    throwStatusException("query not supported yet", MStatus::kNotImplemented);
}
