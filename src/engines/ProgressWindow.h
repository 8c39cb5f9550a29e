#pragma once
// The engines' use of the host's single progress window. Short runs show nothing: the window opens
// at the first add() after the run has used more than 1,000,000 ticks of processor time (clock()),
// and only an open window can be cancelled. Progress counted before the window opens is shown when
// it opens. The window closes on stop() or with the object. Calling thread only; one object per run,
// on the stack of the engine's execute.

#include <maya/MString.h>

#include <ctime>

class ProgressWindow {
public:
    ProgressWindow(const MString& title, int maxProgress);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // Starts counting anew, closing an open window; a negative range end counts as 0.
    void start(const MString& title, int maxProgress);
    // Counts amount, opening the window first when the delay has passed and the host grants it.
    void add(int amount);
    // True only while the window is open and the host reports that the user cancelled it.
    bool isCanceled() const;
    // Closes the window when it is open; a failure of the host is printed to the error stream.
    void stop();

    // Processor ticks after start() from which add() opens the window.
    static const std::clock_t SHOW_DELAY = 1000000;

protected:
    std::clock_t startTime = 0;
    bool shown = false;
    MString title;
    int maxProgress = 0;
    int pendingProgress = 0;

private:
    void show();
};
