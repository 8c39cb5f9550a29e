#pragma once
// The selection as a fixture sets it: the active selection, and the soft (rich) selection with
// its weights and symmetric side. A new scene clears all of it.

#include <maya/MSelectionList.h>
#include <maya/MStringArray.h>

namespace host {

void setActiveSelection(const MSelectionList& list);
// Resolves every name as MSelectionList::add; a bad name fails and changes nothing.
MStatus setActiveSelection(const MStringArray& names);
// Items: mesh shape paths with vertex components carrying weights (MFnComponent::setWeight).
void setRichSelection(const MSelectionList& selection, const MSelectionList& symmetry = MSelectionList());
void setSoftSelection(bool on);
bool softSelection();

} // namespace host
