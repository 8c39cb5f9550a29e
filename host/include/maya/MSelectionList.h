#pragma once
// An ordered list of selected items: nodes, DAG paths, and DAG paths with a component. Items
// keep insertion order; an item identical to one already listed is not added again.

#include <maya/HostSlot.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

#include <vector>

class MString;
class MStringArray;

class MSelectionList {
public:
    MSelectionList() = default;

    MStatus clear();
    unsigned int length(MStatus* status = nullptr) const;
    bool isEmpty(MStatus* status = nullptr) const;

    // Resolves an exact node name, a full ("|a|b") or partial ("a|b") DAG path, or a mesh
    // component string "<dag>.vtx[i]", "<dag>.vtx[a:b]", ".e[...]", ".f[...]" (a transform
    // resolves to its first non-intermediate shape). No match: kInvalidParameter, nothing added.
    MStatus add(const MString& matchString, bool searchChildNamespacesToo = false);
    // A DAG node is added by its path.
    MStatus add(const MObject& node, bool mergeWithExisting = false);
    // With mergeWithExisting, a component joins the item of the same path and component kind.
    MStatus add(const MDagPath& path, const MObject& component = MObject::kNullObj,
                bool mergeWithExisting = false);
    MStatus remove(unsigned int index);

    MStatus getDependNode(unsigned int index, MObject& node) const;
    // A non-DAG item fails (kFailure) and leaves path invalid; a whole object gives a null component.
    MStatus getDagPath(unsigned int index, MDagPath& path, MObject& component) const;
    MStatus getDagPath(unsigned int index, MDagPath& path) const;
    // Null component: the path listed as a whole object. Otherwise: an item of that path whose
    // component holds every element of the given one.
    bool hasItem(const MDagPath& path, const MObject& component = MObject::kNullObj,
                 MStatus* status = nullptr) const;
    bool hasItem(const MObject& node, MStatus* status = nullptr) const;
    // "node", "path" or "shape.vtx[0:3]" per item.
    MStatus getSelectionStrings(MStringArray& strings) const;

    // Host use: drops items whose node left the graph.
    void hostDropRemoved();

private:
    struct Item {
        MObject node;
        host::DagPathSlot path; // valid for DAG items
        MObject component;
    };
    bool addItem(Item item, bool merge);

    std::vector<Item> items_;
};
