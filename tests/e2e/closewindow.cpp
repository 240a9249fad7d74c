// Asks a window to close the way a window manager's close button does:
// a WM_DELETE_WINDOW message. The end-to-end tests run with no window
// manager, so this stands in for the title bar.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[]) {
    int Result = 1;
    Display *Dpy = argc == 2 ? XOpenDisplay(nullptr) : nullptr;
    if (argc != 2) {
        std::fprintf(stderr, "usage: scrivlo_e2e_close WINDOW_ID\n");
    } else if (Dpy == nullptr) {
        std::fprintf(stderr, "scrivlo_e2e_close: no X display\n");
    } else {
        const Window Target = std::strtoul(argv[1], nullptr, 0);
        XEvent Event{};
        Event.xclient.type = ClientMessage;
        Event.xclient.window = Target;
        Event.xclient.message_type = XInternAtom(Dpy, "WM_PROTOCOLS", False);
        Event.xclient.format = 32;
        Event.xclient.data.l[0] = static_cast<long>(XInternAtom(Dpy, "WM_DELETE_WINDOW", False));
        Event.xclient.data.l[1] = CurrentTime;
        if (XSendEvent(Dpy, Target, False, NoEventMask, &Event) != 0) {
            XSync(Dpy, False);
            Result = 0;
        }
    }
    if (Dpy != nullptr)
        XCloseDisplay(Dpy);
    return Result;
}
