#pragma once
// A selection with soft-selection weights: items are mesh shape paths with vertex components
// whose weights hold the falloff, plus the symmetric side (empty unless the harness set one).

#include <maya/HostSlot.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

class MRichSelection {
public:
    MRichSelection() = default;

    MStatus getSelection(MSelectionList& selection) const;
    MStatus getSymmetry(MSelectionList& symmetry) const;
    MStatus setSelection(const MSelectionList& selection);
    MStatus setSymmetry(const MSelectionList& symmetry);
    MStatus clear();

private:
    host::SelectionListSlot selection_;
    host::SelectionListSlot symmetry_;
};
