// Writes a line for every bell the X server rings, until it is ended: the
// end-to-end tests hear the program's beep this way.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdio>

int main() {
    Display *Dpy = XOpenDisplay(nullptr);
    if (Dpy == nullptr) {
        std::fprintf(stderr, "scrivlo_e2e_bells: no X display\n");
        return 1;
    }
    int Opcode = 0, EventBase = 0, ErrorBase = 0, Major = XkbMajorVersion, Minor = XkbMinorVersion;
    if (!XkbQueryExtension(Dpy, &Opcode, &EventBase, &ErrorBase, &Major, &Minor) ||
        !XkbSelectEvents(Dpy, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask)) {
        std::fprintf(stderr, "scrivlo_e2e_bells: the X server has no XKB bell events\n");
        return 1;
    }
    // Listening from here on.
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        XEvent Event;
        XNextEvent(Dpy, &Event);
        if (Event.type == EventBase &&
            reinterpret_cast<XkbAnyEvent &>(Event).xkb_type == XkbBellNotify) {
            std::printf("bell\n");
            std::fflush(stdout);
        }
    }
}
