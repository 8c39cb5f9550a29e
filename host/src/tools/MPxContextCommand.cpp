/*
 * Base context command whose flag editing, flag querying and syntax hooks succeed without doing
 * anything, for derived commands to override.
 */
#include <maya/MPxContextCommand.h>

MPxContextCommand::MPxContextCommand() = default;
MPxContextCommand::~MPxContextCommand() = default;

MStatus MPxContextCommand::doEditFlags() { return MStatus::kSuccess; }
MStatus MPxContextCommand::doQueryFlags() { return MStatus::kSuccess; }
MStatus MPxContextCommand::appendSyntax() { return MStatus::kSuccess; }
