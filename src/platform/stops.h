#pragma once

#include <functional>

class QObject;

namespace platform {

// Lets the program keep what it must before it ends on a stop it can
// catch. Each of SIGTERM, SIGHUP, SIGINT and SIGQUIT makes the event loop
// that runs at that moment (the window's, or that of a message box or
// dialog shown over it) call BeforeStop, and the process then ends by the
// same signal, with the exit status it would have had. The signal handler
// only writes the signal's number to a pipe that the loop watches.
// BeforeStop is also called when the display connection is lost while
// Owner lives: on X11 Qt ends the program through exit() from the main
// thread, on Wayland through _exit() from its reader thread once it has
// said why, which is waited on until BeforeStop is done. It runs at most
// once. Called once, by the program.
void CatchStops(QObject *Owner, std::function<void()> BeforeStop);

} // namespace platform
