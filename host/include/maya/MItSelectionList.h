#pragma once
// Walks a selection list's items in order, optionally only those whose node (or component) has
// a given type.

#include <maya/MObject.h>
#include <maya/MSelectionList.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MItSelectionList {
public:
    explicit MItSelectionList(const MSelectionList& list, MFn::Type filter = MFn::kInvalid,
                              MStatus* status = nullptr);

    bool isDone(MStatus* status = nullptr) const;
    MStatus next();
    MStatus reset();
    MStatus getDagPath(MDagPath& path, MObject& component) const;
    MStatus getDagPath(MDagPath& path) const;
    MStatus getDependNode(MObject& node) const;
    bool hasComponents(MStatus* status = nullptr) const;

private:
    bool matches(unsigned int index) const;
    void skip();

    MSelectionList list_;
    MFn::Type filter_;
    unsigned int index_ = 0;
};
