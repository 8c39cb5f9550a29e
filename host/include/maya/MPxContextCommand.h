#pragma once
// Base of the command that makes a plug-in's tool context. The application calls makeObj when the
// tool is set and owns the context it returns.

#include <maya/MArgParser.h>
#include <maya/MStatus.h>
#include <maya/MSyntax.h>
#include <maya/MTypes.h>

class MPxContext;

class MPxContextCommand {
public:
    MPxContextCommand();
    virtual ~MPxContextCommand();
    MPxContextCommand(const MPxContextCommand&) = delete;
    MPxContextCommand& operator=(const MPxContextCommand&) = delete;

    virtual MPxContext* makeObj() = 0;

    // Defaults do nothing and succeed.
    virtual MStatus doEditFlags();
    virtual MStatus doQueryFlags();
    virtual MStatus appendSyntax();
};
