#pragma once
// Application-wide services. Messages go to the script output as records of their kind with
// the exact text given.

#include <maya/MDoubleArray.h>
#include <maya/MIntArray.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>

class MDoubleArray;
class MIntArray;
class MRichSelection;
class MSelectionList;
class MString;
class MStringArray;

class MGlobal {
public:
    enum ListAdjustment { kReplaceList, kXORWithList, kAddToList, kRemoveFromList, kAddToHeadOfList };

    // A copy of the active selection (items of deleted nodes are left out).
    static MStatus getActiveSelectionList(MSelectionList& list, bool orderedSelectionIfAvailable = false);
    static MStatus setActiveSelectionList(const MSelectionList& list, ListAdjustment mode = kReplaceList);
    // Soft selection off and defaultToActiveSelection: the active selection, components without
    // weights. Soft selection on: the rich selection the harness set. kFailure (and an empty
    // selection) when there is nothing at all.
    static MStatus getRichSelection(MRichSelection& selection, bool defaultToActiveSelection = true);
    // Names resolved as MSelectionList::add does; a name that matches nothing fails.
    static MStatus selectByName(const MString& name, ListAdjustment mode = kAddToList);
    static MStatus getSelectionListByName(const MString& name, MSelectionList& list);

    static void displayInfo(const MString& message);
    static void displayWarning(const MString& message);
    static void displayError(const MString& message);

    // Runs script text through the host's interpreter; the result is the last statement's.
    // A failure is logged as an error record. With undoEnabled the commands are undoable.
    // The typed forms fail, leaving `result` alone, when the result has another type.
    static MStatus executeCommand(const MString& command, bool displayEnabled = false,
                                  bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, int& result, bool displayEnabled = false,
                                  bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, double& result,
                                  bool displayEnabled = false, bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MString& result,
                                  bool displayEnabled = false, bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MIntArray& result,
                                  bool displayEnabled = false, bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MDoubleArray& result,
                                  bool displayEnabled = false, bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MStringArray& result,
                                  bool displayEnabled = false, bool undoEnabled = false);
};
