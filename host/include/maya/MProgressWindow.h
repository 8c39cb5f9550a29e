#pragma once
// The application's single progress window. reserve() refuses (batch mode) unless the harness in
// <host/Progress.h> grants the window or the application shows it on a terminal; every call is
// recorded there. One reservation at a time; a reservation lasts until endProgress. Main thread
// only.

#include <maya/MStatus.h>

class MString;

class MProgressWindow {
public:
    // True when the window was free and is now this caller's; false in batch mode or while reserved.
    static bool reserve();

    // The calls below fail with kFailure unless the window is reserved.
    // Fails with kInvalidParameter, changing nothing, when minValue > maxValue.
    static MStatus setProgressRange(const int minValue, const int maxValue);
    static MStatus setTitle(const MString& title);
    static MStatus setInterruptable(bool value);
    // Clamped to the range.
    static MStatus setProgress(const int progress);
    // Fails when progress has already been started.
    static MStatus startProgress();
    static MStatus setProgressStatus(const MString& status);
    // Adds amount to the progress, clamped to the range.
    static MStatus advanceProgress(const int amount);
    // Whether the user asked to cancel (Ctrl-C on the terminal, or the harness); always false for a
    // window that is not interruptable.
    // Fails (and returns false) when no progress is running.
    static bool isCancelled(MStatus* returnStatus = nullptr);
    // Releases the reservation; fails when no progress was started (the reservation is released anyway).
    static MStatus endProgress();

    // The window's current values; the status fails when the window is not reserved.
    static int progress(MStatus* returnStatus = nullptr);
    static int progressMin(MStatus* returnStatus = nullptr);
    static int progressMax(MStatus* returnStatus = nullptr);
    static MString title(MStatus* returnStatus = nullptr);
    static bool isInterruptable(MStatus* returnStatus = nullptr);
};
