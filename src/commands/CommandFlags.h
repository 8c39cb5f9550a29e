#pragma once
// A command's flags as a table, declared into its syntax in table order.

#include <maya/MStatus.h>
#include <maya/MSyntax.h>

#include <cassert>
#include <cstddef>

struct CommandFlag {
    const char* shortName;
    const char* longName;
    MSyntax::MArgType argType;
};

template <std::size_t N>
void addFlags(MSyntax& syntax, const CommandFlag (&flags)[N])
{
    for (const CommandFlag& flag : flags) {
        const MStatus status = syntax.addFlag(flag.shortName, flag.longName, flag.argType);
        assert(status && "a command's flag names are unique");
        (void)status;
    }
}
