// Start-up of a desktop program as its user sees it: the wall time from
// starting the process until its window's first paint has reached the X
// server, started in turn so that drift of the machine falls on all of them
// alike; and the proportional memory (PSS: shared pages counted by their
// share) of all of them running at once, one second after they started: how
// many other processes share a library changes from moment to moment on a
// busy machine, and at one moment it is the same for all. The first program
// is compared with each of the others and judged against the last, the
// floor; the exit status is 1 when a ratio is over its bound.
//
//   startup [--brief] RUNS PROGRAM...   (under an X server, no window manager)
//   --brief: report, judge nothing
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

// The process's PSS, with the shared memory of the window's backing store
// counted as shared with the X server, as the kernel counts it once the
// server has mapped it. Whether the server had it mapped at the moment of
// reading is the server's business, and counting it whole then moved a
// program's figure by 300 KiB from one run to the next.
long PssKiB(pid_t Pid) {
    std::ifstream Proc("/proc/" + std::to_string(Pid) + "/smaps");
    std::string Line;
    long Total = 0;
    bool WithServer = false;
    while (std::getline(Proc, Line)) {
        if (Line.rfind("Rss:", 0) == 0) {
            if (WithServer)
                Total += std::strtol(Line.c_str() + 4, nullptr, 10) / 2;
        } else if (Line.rfind("Pss:", 0) == 0) {
            if (!WithServer)
                Total += std::strtol(Line.c_str() + 4, nullptr, 10);
        } else if (Line.find(':') > Line.find(' ')) {
            // A mapping's header: "start-end perms offset dev inode [name]".
            WithServer = Line.find("/memfd:xorg") != std::string::npos ||
                         Line.find("/SYSV") != std::string::npos;
        }
    }
    return Total > 0 ? Total : -1;
}

pid_t Launch(const char *Program) {
    const pid_t Pid = fork();
    if (Pid == 0) {
        execl(Program, Program, static_cast<char *>(nullptr));
        _exit(127);
    }
    return Pid;
}

// PSS of every program, all started together and read at one moment.
std::vector<long> PssTogether(char **Programs, int Count) {
    std::vector<pid_t> Pids;
    for (int p = 0; p < Count; ++p)
        Pids.push_back(Launch(Programs[p]));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::vector<long> Result;
    for (pid_t Pid : Pids)
        Result.push_back(PssKiB(Pid));
    for (pid_t Pid : Pids) {
        kill(Pid, SIGTERM);
        waitpid(Pid, nullptr, 0);
    }
    return Result;
}

Sample Run(Display *Dpy, const char *Program) {
    Sample Result;
    const int ScreenW = DisplayWidth(Dpy, DefaultScreen(Dpy));
    const int ScreenH = DisplayHeight(Dpy, DefaultScreen(Dpy));
    XImage *Before =
        XGetImage(Dpy, DefaultRootWindow(Dpy), 0, 0, ScreenW, ScreenH, AllPlanes, ZPixmap);
    const auto Start = Clock::now();
    const pid_t Pid = Launch(Program);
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
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
    // The window must be gone from the screen before the next program's
    // "before" picture is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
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
    const bool Brief = argc > 1 && std::strcmp(argv[1], "--brief") == 0;
    if (Brief) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s [--brief] RUNS PROGRAM...\n", argv[0]);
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
    std::vector<std::vector<long>> Pss(Programs);
    for (int r = 0; r < Runs; ++r)
        for (int p = 0; p < Programs; ++p) {
            const Sample S = Run(Dpy, argv[2 + p]);
            if (S.Millis < 0) {
                std::fprintf(stderr, "startup: %s showed no painted window\n", argv[2 + p]);
                return 1;
            }
            std::printf("run %2d  %-40s %8.1f ms\n", r + 1, argv[2 + p], S.Millis);
            Millis[p].push_back(S.Millis);
        }
    for (int r = 0; r < std::max(1, Runs / 3); ++r) {
        const std::vector<long> Kib = PssTogether(argv + 2, Programs);
        for (int p = 0; p < Programs; ++p) {
            std::printf("together %2d  %-40s %8ld KiB PSS\n", r + 1, argv[2 + p], Kib[p]);
            Pss[p].push_back(Kib[p]);
        }
    }
    std::printf("\nmedians over %d runs (range)\n", Runs);
    for (int p = 0; p < Programs; ++p)
        std::printf("  %-40s %8.1f ms (%.1f-%.1f) %8ld KiB PSS (%ld-%ld)\n", argv[2 + p],
                    Median(Millis[p]), *std::min_element(Millis[p].begin(), Millis[p].end()),
                    *std::max_element(Millis[p].begin(), Millis[p].end()), Median(Pss[p]),
                    *std::min_element(Pss[p].begin(), Pss[p].end()),
                    *std::max_element(Pss[p].begin(), Pss[p].end()));
    bool Holds = true;
    // The first program against each of the others, judged against the
    // last alone.
    for (int p = 1; p < Programs; ++p) {
        const bool Judged = p == Programs - 1;
        const double TimeRatio = Median(Millis[0]) / Median(Millis[p]);
        const double PssRatio = double(Median(Pss[0])) / double(Median(Pss[p]));
        // Ratios of each run's pair, started one right after the other.
        std::vector<double> RunRatios;
        for (int r = 0; r < Runs; ++r)
            RunRatios.push_back(Millis[0][r] / Millis[p][r]);
        const double TimeBound = 1.05, PssBound = 1.03;
        std::printf("against %s%s\n", argv[2 + p], Judged ? "" : " (reported only)");
        std::printf("  ratio start-up %.3f, runs %.3f-%.3f", TimeRatio,
                    *std::min_element(RunRatios.begin(), RunRatios.end()),
                    *std::max_element(RunRatios.begin(), RunRatios.end()));
        if (Judged)
            std::printf(" (bound %.2f)%s", TimeBound, TimeRatio > TimeBound ? "  OVER" : "");
        std::printf("\n  ratio memory   %.3f", PssRatio);
        if (Judged)
            std::printf(" (bound %.2f)%s", PssBound, PssRatio > PssBound ? "  OVER" : "");
        std::printf("\n");
        if (Judged)
            Holds = TimeRatio <= TimeBound && PssRatio <= PssBound;
    }
    XCloseDisplay(Dpy);
    return Brief || Holds ? 0 : 1;
}
