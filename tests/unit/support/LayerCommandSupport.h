#pragma once
// The layer command in the test program, beside the layer data types, registered once as the
// plug-in registers it.

#include "commands/vxSkinLayerCmd.h"
#include "support/LayerNodeTypesSupport.h"

#include <host/Commands.h>

#include <gtest/gtest.h>

inline void registerLayerCommand()
{
    loadLayerDataTypes();
    if (!host::commandExists(vxSkinLayerCmd::COMMAND_NAME)) {
        ASSERT_TRUE(host::registerCommand(vxSkinLayerCmd::COMMAND_NAME, vxSkinLayerCmd::creator,
                                          vxSkinLayerCmd::syntaxCreator));
    }
}
