// Start-up of a desktop program as its user sees it: the wall time from
// starting the process until its window's first paint has reached the X
// server, and the resident memory one second later. Programs are started in
// turn, so drift of the machine falls on all of them alike.
//
//   startup RUNS PROGRAM...     (under an X server, no window manager)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
    double Millis = -1;
    long RssKiB = -1;
};

long PidOf(Display *Dpy, Window W) {
    static const Atom NetWmPid = XInternAtom(Dpy, "_NET_WM_PID", False);
    Atom Type;
    int Format;
    unsigned long Count, After;
    unsigned char *Data = nullptr;
    long Pid = -1;
    if (XGetWindowProperty(Dpy, W, NetWmPid, 0, 1, False, XA_CARDINAL, &Type, &Format, &Count,
                           &After, &Data) == Success &&
        Data != nullptr && Count == 1)
        Pid = *reinterpret_cast<long *>(Data);
    if (Data != nullptr)
        XFree(Data);
    return Pid;
}

// The viewable top-level window of process Pid with the largest area.
Window WindowOf(Display *Dpy, long Pid, XWindowAttributes &Attr) {
    Window Root = DefaultRootWindow(Dpy), Parent, *Children = nullptr;
    unsigned int Count = 0;
    Window Found = 0;
    if (!XQueryTree(Dpy, Root, &Root, &Parent, &Children, &Count))
        return 0;
    long Best = 0;
    for (unsigned int i = 0; i < Count; ++i) {
        XWindowAttributes A;
        if (!XGetWindowAttributes(Dpy, Children[i], &A) || A.map_state != IsViewable)
            continue;
        if (A.width * A.height > Best && PidOf(Dpy, Children[i]) == Pid) {
            Best = A.width * A.height;
            Found = Children[i];
            Attr = A;
        }
    }
    if (Children != nullptr)
        XFree(Children);
    return Found;
}

// Painted once most of the window differs from what the screen showed there
// before the program started.
bool Painted(Display *Dpy, Window W, const XWindowAttributes &A, XImage *Before) {
    XImage *Now = XGetImage(Dpy, W, 0, 0, A.width, A.height, AllPlanes, ZPixmap);
    if (Now == nullptr)
        return false;
    long Differ = 0, Seen = 0;
    for (int y = 0; y < A.height; y += 7)
        for (int x = 0; x < A.width; x += 7) {
            ++Seen;
            Differ += XGetPixel(Now, x, y) != XGetPixel(Before, A.x + x, A.y + y);
        }
    XDestroyImage(Now);
    return Differ * 2 > Seen;
}

long RssKiB(pid_t Pid) {
    std::ifstream Proc("/proc/" + std::to_string(Pid) + "/status");
    std::string Line;
    while (std::getline(Proc, Line))
        if (Line.rfind("VmRSS:", 0) == 0)
            return std::strtol(Line.c_str() + 6, nullptr, 10);
    return -1;
}

Sample Run(Display *Dpy, const char *Program) {
    Sample Result;
    const int ScreenW = DisplayWidth(Dpy, DefaultScreen(Dpy));
    const int ScreenH = DisplayHeight(Dpy, DefaultScreen(Dpy));
    XImage *Before =
        XGetImage(Dpy, DefaultRootWindow(Dpy), 0, 0, ScreenW, ScreenH, AllPlanes, ZPixmap);
    const auto Start = Clock::now();
    const pid_t Pid = fork();
    if (Pid == 0) {
        execl(Program, Program, static_cast<char *>(nullptr));
        _exit(127);
    }
    while (Clock::now() - Start < std::chrono::seconds(20)) {
        XWindowAttributes A{};
        const Window W = WindowOf(Dpy, Pid, A);
        if (W != 0 && Painted(Dpy, W, A, Before)) {
            Result.Millis = std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
            break;
        }
        if (waitpid(Pid, nullptr, WNOHANG) == Pid)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Result.RssKiB = RssKiB(Pid);
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
    XDestroyImage(Before);
    return Result;
}

template <class T> T Median(std::vector<T> V) {
    std::sort(V.begin(), V.end());
    const size_t N = V.size();
    return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS PROGRAM...\n", argv[0]);
        return 2;
    }
    const int Runs = std::atoi(argv[1]);
    Display *Dpy = XOpenDisplay(nullptr);
    if (Dpy == nullptr) {
        std::fprintf(stderr, "startup: no X display\n");
        return 2;
    }
    const int Programs = argc - 2;
    std::vector<std::vector<double>> Millis(Programs);
    std::vector<std::vector<long>> Rss(Programs);
    for (int r = 0; r < Runs; ++r)
        for (int p = 0; p < Programs; ++p) {
            const Sample S = Run(Dpy, argv[2 + p]);
            if (S.Millis < 0) {
                std::fprintf(stderr, "startup: %s showed no painted window\n", argv[2 + p]);
                return 1;
            }
            std::printf("run %2d  %-40s %8.1f ms %8ld KiB\n", r + 1, argv[2 + p], S.Millis,
                        S.RssKiB);
            Millis[p].push_back(S.Millis);
            Rss[p].push_back(S.RssKiB);
        }
    std::printf("\nmedians over %d runs\n", Runs);
    for (int p = 0; p < Programs; ++p)
        std::printf("  %-40s %8.1f ms %8ld KiB\n", argv[2 + p], Median(Millis[p]), Median(Rss[p]));
    // The first program is measured against the last one, the floor.
    if (Programs >= 2) {
        const double TimeRatio = Median(Millis[0]) / Median(Millis[Programs - 1]);
        const double RssRatio = double(Median(Rss[0])) / double(Median(Rss[Programs - 1]));
        std::printf("ratio start-up %.3f (bound 1.15)%s\n", TimeRatio,
                    TimeRatio > 1.15 ? "  OVER" : "");
        std::printf("ratio memory   %.3f (bound 1.10)%s\n", RssRatio,
                    RssRatio > 1.10 ? "  OVER" : "");
    }
    XCloseDisplay(Dpy);
    return 0;
}
