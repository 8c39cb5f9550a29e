#pragma once
// The argument parser with objects resolved: a syntax with kSelectionList objects resolves each
// name on the command line (a name that matches nothing is a parse failure), or, with
// useSelectionAsDefault and no names given, takes a copy of the active selection. The object
// counts of the syntax are checked against what was resolved.

#include <maya/HostSlot.h>
#include <maya/MArgParser.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MArgDatabase : public MArgParser {
public:
    MArgDatabase() = default;
    MArgDatabase(const MSyntax& syntax, const MArgList& argList, MStatus* status = nullptr);

    using MArgParser::getCommandArgument;
    using MArgParser::getFlagArgument;
    using MArgParser::getObjects;

    // The argument resolved as an object name (kSelectionItem arguments).
    MStatus getFlagArgument(const char* flag, unsigned int index, MSelectionList& result) const;
    MStatus getCommandArgument(unsigned int index, MSelectionList& result) const;
    MStatus getObjects(MSelectionList& result) const;

private:
    host::SelectionListSlot objects_;
};
