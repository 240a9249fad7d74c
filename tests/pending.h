#pragma once

#include <QCoreApplication>
#include <QEventLoop>

// HandlePending: has the event loop handle everything already asked of it
// (posted events, layout and paint requests, zero timers), and what those
// ask in turn, then returns. A check that something did NOT happen after an
// action looks after this: whatever the action set going has been done,
// with no fixed while that a loaded machine might not fill.
inline void HandlePending() {
    // Each pass handles what the one before it posted: a layout request
    // posts a paint, a paint may post another.
    for (int Pass = 0; Pass < 4; ++Pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}
