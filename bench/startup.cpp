// Start-up of a desktop program as its user sees it, and the memory it then
// holds: the wall time from starting the process until its window's first
// paint has reached the X server; its resident memory (VmRSS) and private
// heap one second later; and, with --keys, both again after keys typed
// through the X server past the right edge of a line.
//
// The first paint is seen without asking the server anything while the
// program starts: a DAMAGE object on the root window, made before the
// program starts, has the server report every drawing on the screen as an
// event, and the harness only waits for those events. A window counts as
// painted once drawings have covered most of it. The server itself draws
// nothing into these programs' windows when they are mapped (their
// background is none): every drawing there is the program's.
//
// The programs take turns in every round, each started afresh with a home
// folder of its own, every other round in the opposite order; each figure
// is also taken as a ratio to the first program's in the same round, and
// the median of those ratios is printed, with the median of the figures.
//
//   startup [--brief] [--keys N] ROUNDS NAME=COMMAND...
//   (under an X server of its own, with no window manager)
//
// --keys N: after the figures of the start, "a" is typed until the line
// passes the window's right edge, then N more times, press and release as
// separate XTEST events, each waited for until the window has shown it.
// --brief: one line a program, for a quick check that everything runs.
//
// Prints, per program, "NAME start_ms rss_kib heap_kib [keys_rss_kib
// keys_heap_kib]" medians, then the same figures as median ratios. Exits 1
// when a program showed no painted window.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MillisSince(Clock::time_point Start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

struct Program {
    std::string Name;
    std::vector<std::string> Command;
};

// One run's figures; Values[0] is the start-up time, the rest memory.
using Figures = std::vector<double>;

// A top-level window and which of its 8-by-8 pixel cells have been drawn.
struct TopLevel {
    int X = 0, Y = 0, W = 0, H = 0;
    bool Mapped = false;
    std::vector<bool> Drawn;
    long DrawnCount = 0;

    void Reset() {
        Drawn.assign(size_t((W + 7) / 8) * size_t((H + 7) / 8), false);
        DrawnCount = 0;
    }
    // Marks the cells that the drawing Area (screen coordinates) touches.
    void Draw(int AX, int AY, int AW, int AH) {
        const int Left = std::max(AX - X, 0), Top = std::max(AY - Y, 0);
        const int Right = std::min(AX + AW - X, W), Bottom = std::min(AY + AH - Y, H);
        const int Columns = (W + 7) / 8;
        for (int Row = Top / 8; Row * 8 < Bottom; ++Row)
            for (int Column = Left / 8; Column * 8 < Right; ++Column) {
                const size_t Cell = size_t(Row) * size_t(Columns) + size_t(Column);
                if (!Drawn[Cell]) {
                    Drawn[Cell] = true;
                    ++DrawnCount;
                }
            }
    }
    bool MostlyDrawn() const { return DrawnCount * 2 > long(Drawn.size()); }
};

class Server {
public:
    Display *Dpy;
    int DamageEvent = 0;

    explicit Server(Display *D) : Dpy(D) {
        int Error;
        if (!XDamageQueryExtension(Dpy, &DamageEvent, &Error)) {
            std::fprintf(stderr, "startup: the X server has no DAMAGE extension\n");
            std::exit(2);
        }
        Root = DefaultRootWindow(Dpy);
        XSelectInput(Dpy, Root, SubstructureNotifyMask);
        XDamageCreate(Dpy, Root, XDamageReportRawRectangles);
        Settle();
    }

    // Handles what the server has reported until Until returns true or
    // Timeout passes; returns whether Until held.
    template <class Condition> bool WaitFor(double TimeoutMs, Condition Until) {
        const auto Start = Clock::now();
        while (!Until()) {
            const double Left = TimeoutMs - MillisSince(Start);
            if (Left <= 0)
                return false;
            if (XPending(Dpy) == 0) {
                pollfd Wait{ConnectionNumber(Dpy), POLLIN, 0};
                poll(&Wait, 1, std::max(1, int(Left)));
            }
            while (XPending(Dpy) > 0)
                Handle();
        }
        return true;
    }

    // Drops every report so far: what was drawn before the program started.
    void Settle() {
        XSync(Dpy, False);
        while (XPending(Dpy) > 0)
            Handle();
        Drawings = 0;
        for (auto &[Id, Window] : Windows)
            Window.Reset();
    }

    // The largest mapped top-level window that is mostly drawn, or 0.
    Window Painted() const {
        Window Found = 0;
        long Best = 0;
        for (const auto &[Id, Window] : Windows)
            if (Window.Mapped && Window.W >= 100 && Window.H >= 100 && Window.MostlyDrawn() &&
                long(Window.W) * Window.H > Best) {
                Best = long(Window.W) * Window.H;
                Found = Id;
            }
        return Found;
    }
    bool AnyMapped() const {
        return std::any_of(Windows.begin(), Windows.end(),
                           [](const auto &Entry) { return Entry.second.Mapped; });
    }
    const TopLevel &Geometry(Window W) { return Windows[W]; }
    long Drawings = 0; // drawings seen inside a mapped window since Settle

private:
    Window Root;
    std::map<Window, TopLevel> Windows;

    void Handle() {
        XEvent Event;
        XNextEvent(Dpy, &Event);
        switch (Event.type) {
        case CreateNotify:
            if (Event.xcreatewindow.parent == Root) {
                TopLevel &W = Windows[Event.xcreatewindow.window];
                W.X = Event.xcreatewindow.x;
                W.Y = Event.xcreatewindow.y;
                W.W = Event.xcreatewindow.width;
                W.H = Event.xcreatewindow.height;
                W.Mapped = false;
                W.Reset();
            }
            break;
        case ConfigureNotify:
            if (auto Found = Windows.find(Event.xconfigure.window); Found != Windows.end()) {
                TopLevel &W = Found->second;
                if (W.W != Event.xconfigure.width || W.H != Event.xconfigure.height) {
                    W.W = Event.xconfigure.width;
                    W.H = Event.xconfigure.height;
                    W.Reset();
                }
                W.X = Event.xconfigure.x;
                W.Y = Event.xconfigure.y;
            }
            break;
        case MapNotify:
            if (auto Found = Windows.find(Event.xmap.window); Found != Windows.end()) {
                Found->second.Mapped = true;
                Found->second.Reset();
            }
            break;
        case UnmapNotify:
            if (auto Found = Windows.find(Event.xunmap.window); Found != Windows.end())
                Found->second.Mapped = false;
            break;
        case DestroyNotify:
            Windows.erase(Event.xdestroywindow.window);
            break;
        default:
            if (Event.type == DamageEvent + XDamageNotify) {
                const auto &Damage = reinterpret_cast<const XDamageNotifyEvent &>(Event);
                for (auto &[Id, W] : Windows)
                    if (W.Mapped && Damage.area.x < W.X + W.W &&
                        Damage.area.x + Damage.area.width > W.X && Damage.area.y < W.Y + W.H &&
                        Damage.area.y + Damage.area.height > W.Y) {
                        W.Draw(Damage.area.x, Damage.area.y, Damage.area.width, Damage.area.height);
                        ++Drawings;
                    }
            }
        }
    }
};

long PidOf(Display *Dpy, Window W) {
    const Atom NetWmPid = XInternAtom(Dpy, "_NET_WM_PID", False);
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

// Resident memory in KiB.
double RssKiB(long Pid) {
    std::ifstream Proc("/proc/" + std::to_string(Pid) + "/status");
    std::string Line;
    while (std::getline(Proc, Line))
        if (Line.rfind("VmRSS:", 0) == 0)
            return std::strtod(Line.c_str() + 6, nullptr);
    return -1;
}

// The private heap in KiB: the resident private pages of the heap and of
// the mappings that have no file behind them (what malloc and the threads
// hold). Libraries, the window's shared-memory backing store and the main
// stack are left out.
double HeapKiB(long Pid) {
    std::ifstream Maps("/proc/" + std::to_string(Pid) + "/smaps");
    std::string Line;
    double Total = 0;
    bool Counted = false;
    while (std::getline(Maps, Line)) {
        const size_t Colon = Line.find(':');
        if (Colon != std::string::npos && Colon < Line.find(' ')) {
            if (Counted &&
                (Line.rfind("Private_Dirty:", 0) == 0 || Line.rfind("Private_Clean:", 0) == 0))
                Total += std::strtod(Line.c_str() + Colon + 1, nullptr);
            continue;
        }
        // A mapping's header: "start-end perms offset dev inode [name]".
        std::istringstream Fields(Line);
        std::string Range, Perms, Offset, Device, Inode, Name;
        Fields >> Range >> Perms >> Offset >> Device >> Inode >> Name;
        Counted = Perms.size() == 4 && Perms[3] == 'p' && (Name.empty() || Name == "[heap]");
    }
    return Total;
}

pid_t Launch(const Program &P, const std::string &Home) {
    const pid_t Pid = fork();
    if (Pid == 0) {
        setpgid(0, 0);
        setenv("HOME", Home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Home + "/.config").c_str(), 1);
        // A copy of unsaved text left by the last round would be offered.
        setenv("XDG_STATE_HOME", (Home + "/.local/state").c_str(), 1);
        if (FILE *Null = std::fopen("/dev/null", "w")) {
            dup2(fileno(Null), 1);
            dup2(fileno(Null), 2);
        }
        std::vector<char *> Argv;
        for (const std::string &Word : P.Command)
            Argv.push_back(const_cast<char *>(Word.c_str()));
        Argv.push_back(nullptr);
        execvp(Argv[0], Argv.data());
        _exit(127);
    }
    return Pid;
}

// One key press and release, as separate events, each waited for until
// the window has shown it: its first drawing, then no other for 3 ms. A
// key up that draws nothing is waited for 5 ms.
void Type(Server &S, KeyCode Key) {
    for (const Bool Press : {True, False}) {
        long Seen = S.Drawings;
        XTestFakeKeyEvent(S.Dpy, Key, Press, CurrentTime);
        XFlush(S.Dpy);
        if (S.WaitFor(Press ? 100 : 5, [&] { return S.Drawings > Seen; }))
            do
                Seen = S.Drawings;
            while (S.WaitFor(3, [&] { return S.Drawings > Seen; }));
    }
}

Figures Run(Server &S, const Program &P, int Keys) {
    char Template[] = "/tmp/startup-home-XXXXXX";
    if (mkdtemp(Template) == nullptr) {
        std::perror("startup: a home folder");
        std::exit(2);
    }
    const std::string Home = Template;
    S.Settle();
    const auto Start = Clock::now();
    const pid_t Child = Launch(P, Home);
    Figures Result;
    const bool Shown = S.WaitFor(20000, [&] { return S.Painted() != 0; });
    if (Shown) {
        Result.push_back(MillisSince(Start));
        const Window W = S.Painted();
        const long Pid = PidOf(S.Dpy, W) > 0 ? PidOf(S.Dpy, W) : Child;
        S.WaitFor(1000, [] { return false; });
        Result.push_back(RssKiB(Pid));
        Result.push_back(HeapKiB(Pid));
        if (Keys > 0) {
            XSetInputFocus(S.Dpy, W, RevertToParent, CurrentTime);
            const KeyCode A = XKeysymToKeycode(S.Dpy, XK_a);
            // Enough for the line to pass the window's right edge in any of
            // these programs' fonts: none has a letter narrower than 6 pixels.
            const int ToEdge = S.Geometry(W).W / 6;
            for (int k = 0; k < ToEdge + Keys; ++k)
                Type(S, A);
            S.WaitFor(500, [] { return false; });
            Result.push_back(RssKiB(Pid));
            Result.push_back(HeapKiB(Pid));
        }
    }
    kill(-Child, SIGTERM);
    waitpid(Child, nullptr, 0);
    // Its windows gone from the screen before the next program starts.
    S.WaitFor(5000, [&] { return !S.AnyMapped(); });
    std::filesystem::remove_all(Home);
    return Result;
}

double Median(std::vector<double> V) {
    std::sort(V.begin(), V.end());
    const size_t N = V.size();
    return N == 0 ? -1 : N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[]) {
    bool Brief = false;
    int Keys = 0;
    int a = 1;
    for (; a < argc && std::strncmp(argv[a], "--", 2) == 0; ++a) {
        if (std::strcmp(argv[a], "--brief") == 0)
            Brief = true;
        else if (std::strcmp(argv[a], "--keys") == 0 && a + 1 < argc)
            Keys = std::atoi(argv[++a]);
    }
    if (argc - a < 2) {
        std::fprintf(stderr, "usage: %s [--brief] [--keys N] ROUNDS NAME=COMMAND...\n", argv[0]);
        return 2;
    }
    const int Rounds = Brief ? 1 : std::atoi(argv[a]);
    ++a;
    std::vector<Program> Programs;
    for (; a < argc; ++a) {
        const std::string Entry = argv[a];
        const size_t Equals = Entry.find('=');
        Program P{Entry.substr(0, Equals), {}};
        std::istringstream Words(Entry.substr(Equals + 1));
        for (std::string Word; Words >> Word;)
            P.Command.push_back(Word);
        Programs.push_back(P);
    }
    Display *Dpy = XOpenDisplay(nullptr);
    if (Dpy == nullptr) {
        std::fprintf(stderr, "startup: no X display\n");
        return 2;
    }
    Server S(Dpy);
    const size_t Count = Keys > 0 ? 5 : 3;
    std::vector<std::vector<std::vector<double>>> Values(Programs.size(),
                                                         std::vector<std::vector<double>>(Count));
    std::vector<std::vector<std::vector<double>>> Ratios = Values;
    for (int r = 0; r < Rounds; ++r) {
        std::vector<Figures> Round(Programs.size());
        for (size_t i = 0; i < Programs.size(); ++i) {
            const size_t p = r % 2 == 0 ? i : Programs.size() - 1 - i;
            Round[p] = Run(S, Programs[p], Keys);
            if (Round[p].size() < Count) {
                std::fprintf(stderr, "startup: %s showed no painted window\n",
                             Programs[p].Name.c_str());
                return 1;
            }
        }
        for (size_t p = 0; p < Programs.size(); ++p) {
            std::fprintf(stderr, "round %2d %-12s", r + 1, Programs[p].Name.c_str());
            for (size_t f = 0; f < Count; ++f) {
                Values[p][f].push_back(Round[p][f]);
                Ratios[p][f].push_back(Round[p][f] / Round[0][f]);
                std::fprintf(stderr, " %9.1f", Round[p][f]);
            }
            std::fprintf(stderr, "\n");
        }
    }
    for (size_t p = 0; p < Programs.size(); ++p) {
        std::printf("%s", Programs[p].Name.c_str());
        for (size_t f = 0; f < Count; ++f)
            std::printf(" %.1f", Median(Values[p][f]));
        std::printf("\n");
    }
    for (size_t p = 0; p < Programs.size(); ++p) {
        std::printf("%s/%s", Programs[p].Name.c_str(), Programs[0].Name.c_str());
        for (size_t f = 0; f < Count; ++f)
            std::printf(" %.4f", Median(Ratios[p][f]));
        std::printf("\n");
    }
    XCloseDisplay(Dpy);
    return 0;
}
