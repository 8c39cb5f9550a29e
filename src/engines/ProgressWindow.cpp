#include "engines/ProgressWindow.h"

#include <maya/MProgressWindow.h>
#include <maya/MStatus.h>

#include <iostream>

ProgressWindow::ProgressWindow(const MString& title, int maxProgress)
{
    start(title, maxProgress);
}

ProgressWindow::~ProgressWindow()
{
    stop();
}

void ProgressWindow::start(const MString& title, int maxProgress)
{
    // An open window is closed first, so that its reservation of the host's window is not lost.
    stop();
    // The host refuses a range that ends below its start and would keep its default range instead.
    this->maxProgress = maxProgress < 0 ? 0 : maxProgress;
    this->title = title;
    startTime = std::clock();
    pendingProgress = 0;
    shown = false;
}

void ProgressWindow::add(int amount)
{
    if (!shown) {
        const std::clock_t now = std::clock();
        // Elapsed time as an unsigned difference, so a clock that wrapped still counts forward; a
        // clock that is not available (-1) never opens the window.
        if (now != static_cast<std::clock_t>(-1)
            && static_cast<unsigned long>(now - startTime) > static_cast<unsigned long>(SHOW_DELAY)
            && MProgressWindow::reserve())
            show();
    }
    if (shown)
        MProgressWindow::advanceProgress(amount);
    else
        pendingProgress += amount;
}

void ProgressWindow::show()
{
    shown = true;
    MProgressWindow::setProgressRange(0, maxProgress);
    MProgressWindow::setTitle(title);
    MProgressWindow::setInterruptable(true);
    MProgressWindow::setProgress(pendingProgress);
    MProgressWindow::startProgress();
    MProgressWindow::setProgressStatus(title);
}

bool ProgressWindow::isCanceled() const
{
    return shown && MProgressWindow::isCancelled();
}

void ProgressWindow::stop()
{
    if (!shown)
        return;
    shown = false;
    const MStatus status = MProgressWindow::endProgress();
    if (status.error()) {
        std::cerr << "\nAPI error detected in " << "src/ProgressWindow" << " at line " << 31 << std::endl;
        status.perror("");
    }
}
