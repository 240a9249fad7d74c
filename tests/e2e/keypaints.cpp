// Types keys into the editor's window through the X server (XTEST) and
// watches what the screen gets (DAMAGE, and the window's pixels):
//
//   scrivlo_e2e_keypaints WINDOW
//
// Typed keys, each held 90 ms and 150 ms apart as a person types: the
// key's press must change the text and the status bar in one paint, and its
// release change nothing on the screen. A held key: at every repeat the
// window must show the text with the row and column of its caret, the
// pictures the same texts show when reached one key at a time. Prints a
// line for each key and each repeat; exits 1 at the first fault.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

Display *Dpy = nullptr;
Window Win = 0;
Damage Watch = 0;
int DamageEvent = 0;
int Width = 0, Height = 0;

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Damaged {
    double At;
    XRectangle Area;
};

// The damage the window gets until Quiet ms pass without any, or until Most
// ms have passed (0: the first wait alone, Quiet).
std::vector<Damaged> Collect(double Quiet, double Most) {
    std::vector<Damaged> Got;
    const double Start = NowMs();
    double Last = Start;
    for (;;) {
        while (XPending(Dpy) > 0) {
            XEvent Event;
            XNextEvent(Dpy, &Event);
            if (Event.type == DamageEvent + XDamageNotify) {
                const auto &Notify = reinterpret_cast<XDamageNotifyEvent &>(Event);
                Last = NowMs();
                Got.push_back({Last, Notify.area});
            }
        }
        const double Now = NowMs();
        if (Now - Last >= Quiet && Now - Start >= Most)
            return Got;
        pollfd Fd{ConnectionNumber(Dpy), POLLIN, 0};
        const double Wait = std::max(1.0, std::min(Quiet - (Now - Last), 5.0));
        poll(&Fd, 1, int(Wait));
    }
}

std::string Picture() {
    XImage *Image = XGetImage(Dpy, Win, 0, 0, Width, Height, AllPlanes, ZPixmap);
    if (Image == nullptr) {
        std::fprintf(stderr, "keypaints: the window's pixels cannot be read\n");
        std::exit(1);
    }
    std::string Pixels(Image->data, size_t(Image->bytes_per_line) * Height);
    XDestroyImage(Image);
    return Pixels;
}

// The rows of the window in which Before and After differ, from and to.
std::pair<int, int> ChangedRows(const std::string &Before, const std::string &After) {
    const size_t Row = Before.size() / Height;
    int First = -1, Last = -1;
    for (int y = 0; y < Height; ++y)
        if (std::memcmp(Before.data() + y * Row, After.data() + y * Row, Row) != 0) {
            if (First < 0)
                First = y;
            Last = y;
        }
    return {First, Last};
}

void Key(KeySym Sym, bool Down) {
    XTestFakeKeyEvent(Dpy, XKeysymToKeycode(Dpy, Sym), Down, CurrentTime);
    XFlush(Dpy);
}

int StatusTop = 0;

// The caret's blinking, which goes on at its own pace whatever the keys: a
// narrow area in the text.
bool Blink(const XRectangle &Area) {
    return Area.width <= 12 && Area.y + Area.height <= StatusTop;
}

// Paints as the screen gets them, the caret's blinking aside: the damage of
// one paint comes in one go, and another paint only after a pause of the
// window's program.
int Paints(const std::vector<Damaged> &Got) {
    int Count = 0;
    double Last = -1e9;
    for (const Damaged &D : Got) {
        if (Blink(D.Area))
            continue;
        if (D.At - Last > 4)
            ++Count;
        Last = D.At;
    }
    return Count;
}

bool TouchesStatus(const std::vector<Damaged> &Got) {
    for (const Damaged &D : Got)
        if (D.Area.y + D.Area.height > StatusTop)
            return true;
    return false;
}

// Whether two pictures of the window are the same but for the caret: the
// pixels that differ, if any, stand in one column at most 2 pixels wide
// above the status bar.
bool SameButCaret(const std::string &A, const std::string &B) {
    const size_t Row = A.size() / Height;
    const int Bytes = int(Row / Width);
    int Left = Width, Right = -1, Bottom = -1;
    for (int y = 0; y < Height; ++y) {
        const char *a = A.data() + y * Row, *b = B.data() + y * Row;
        if (std::memcmp(a, b, Row) == 0)
            continue;
        Bottom = y;
        for (int x = 0; x < Width; ++x)
            if (std::memcmp(a + x * Bytes, b + x * Bytes, Bytes) != 0) {
                Left = std::min(Left, x);
                Right = std::max(Right, x);
            }
    }
    return Right < 0 || (Right - Left < 2 && Bottom < StatusTop);
}

[[noreturn]] void Fail(const char *What) {
    std::printf("FAIL: %s\n", What);
    std::exit(1);
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 2)
        return 2;
    Dpy = XOpenDisplay(nullptr);
    if (Dpy == nullptr)
        Fail("no X display");
    Win = Window(std::strtoul(argv[1], nullptr, 0));
    int Error = 0, Major = 0, Minor = 0, Base = 0;
    if (!XDamageQueryExtension(Dpy, &DamageEvent, &Error) ||
        !XTestQueryExtension(Dpy, &Base, &Error, &Major, &Minor))
        Fail("the X server has no DAMAGE or XTEST");
    XWindowAttributes Attributes;
    XGetWindowAttributes(Dpy, Win, &Attributes);
    Width = Attributes.width;
    Height = Attributes.height;
    // The status bar: the bottom rows of the window, below the text area.
    StatusTop = Height - 22;
    XSetInputFocus(Dpy, Win, RevertToParent, CurrentTime);
    Watch = XDamageCreate(Dpy, Win, XDamageReportRawRectangles);
    XSync(Dpy, False);
    Collect(300, 0);

    // Typed keys: letters, a backspace, moves; each moves the caret.
    const KeySym Typed[] = {XK_a, XK_b,    XK_c,   XK_BackSpace, XK_Left, XK_Right,
                            XK_d, XK_Home, XK_End, XK_e,         XK_f};
    for (KeySym Sym : Typed) {
        const std::string Before = Picture();
        Key(Sym, true);
        const std::vector<Damaged> Down = Collect(30, 90);
        const std::string Held = Picture();
        Key(Sym, false);
        const std::vector<Damaged> Up = Collect(150, 150);
        const auto [From, To] = ChangedRows(Before, Held);
        std::printf("key %s: down %zu damaged areas in %d paints, rows %d to %d changed; up %zu\n",
                    XKeysymToString(Sym), Down.size(), Paints(Down), From, To, Up.size());
        for (const Damaged &D : Up)
            std::printf("  up damaged %d,%d %dx%d\n", D.Area.x, D.Area.y, D.Area.width,
                        D.Area.height);
        for (const Damaged &D : Down)
            std::printf("  down damaged %d,%d %dx%d at %.1f ms\n", D.Area.x, D.Area.y, D.Area.width,
                        D.Area.height, D.At - Down[0].At);
        std::fflush(stdout);
        if (Down.empty() || From < 0)
            Fail("a key going down changed nothing on the screen");
        if (To < StatusTop || From >= StatusTop)
            Fail("a key going down did not change both the text and the status bar");
        if (Paints(Down) != 1)
            Fail("a key going down was shown in more than one paint");
        if (Paints(Up) != 0 || TouchesStatus(Up) || !SameButCaret(Picture(), Held))
            Fail("a key coming up changed the screen");
    }

    // A held key: a picture at every repeat, once its paint is done.
    std::vector<std::string> Repeats;
    Collect(150, 0);
    Key(XK_x, true);
    const double Start = NowMs();
    while (NowMs() - Start < 1500) {
        const std::vector<Damaged> Got = Collect(8, 0);
        if (Paints(Got) > 0)
            Repeats.push_back(Picture());
    }
    Key(XK_x, false);
    Collect(150, 0);
    std::printf("held key: %zu pictures\n", Repeats.size());
    if (Repeats.size() < 5)
        Fail("a key held down for 1.5 s did not repeat");
    // The same texts, reached one key at a time: each picture of the repeats
    // must be one of these.
    std::vector<std::string> OneByOne = {Picture()};
    for (size_t i = 0; i < Repeats.size() + 1; ++i) {
        Key(XK_BackSpace, true);
        Collect(30, 90);
        Key(XK_BackSpace, false);
        Collect(150, 150);
        OneByOne.push_back(Picture());
    }
    const auto Shown = [&OneByOne](const std::string &Repeat) {
        for (const std::string &Picture : OneByOne)
            if (SameButCaret(Picture, Repeat))
                return true;
        return false;
    };
    for (size_t i = 0; i < Repeats.size(); ++i)
        if (!Shown(Repeats[i])) {
            std::printf("repeat %zu shows a row or column not of its text\n", i + 1);
            Fail("a held key's panels are not the caret's");
        }
    std::printf("every repeat showed its caret's row and column\n");
    XDamageDestroy(Dpy, Watch);
    XCloseDisplay(Dpy);
    return 0;
}
