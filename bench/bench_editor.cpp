// The editor's own work measured against the same work done by bare Qt, in
// the same process and run, and reported as ratios: absolute times drift
// from run to run on a shared machine, ratios much less. The two sides of a
// pair take turns inside every round (editor first in one round, bare Qt
// first in the next), so that a noisy spell of the machine falls on both;
// the pairs timed on the wall clock, which wait for the disk, take turns at
// every step.
// Every step includes the paints it causes, as a user would wait for them.
//
//   bench_editor              measure, print, exit 1 if a ratio is over its bound
//   bench_editor --brief      run every step once or twice, judge nothing
//   bench_editor --only NAME  that pair alone, for a profiler
//   bench_editor --side editor|bare  one side of each pair alone, for a profiler
//   bench_editor --steps N    one round of N steps a pair, for a profiler
//   bench_editor --floor-cache  the bare windows' lines keep their shaping
//                             too, as the editor's do: floors with the
//                             layout cache on
//   bench_editor --grab FILE  the editor's window after a few keys, as a PNG,
//                             to compare a change's pixels with the last ones
#include "editor/fTextEdit.h"
#include "floorwindow.h"
#include "startup.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

QTemporaryDir *Folder = nullptr;
bool Brief = false;
const char *Only = nullptr;
const char *OneSide = nullptr;
const char *GrabFile = nullptr;
int StepsOverride = 0;
bool FloorCache = false;

// Time of the main thread on a processor, or of the wall clock for work that
// waits for the disk.
double Seconds(clockid_t Clock) {
    timespec Now;
    clock_gettime(Clock, &Now);
    return double(Now.tv_sec) + double(Now.tv_nsec) * 1e-9;
}

template <class T> T Median(std::vector<T> V) {
    std::sort(V.begin(), V.end());
    const size_t N = V.size();
    return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

// The paints and layouts a step has asked for, done before the clock stops.
void Settle() {
    QCoreApplication::processEvents();
}

const QString Line48 = QStringLiteral("Съешь же ещё этих мягких булок, да выпей чаю. 12");

// Lines of 48 characters (Latin and Cyrillic mixed, as the files the editor
// is for) with CR LF, or one line, coming to Size characters with the
// final CR LF. 29,997 is three short of the limit.
QString LinesText(int Size) {
    QString Text;
    while (Text.size() + 50 <= Size)
        Text += Line48 + QStringLiteral("\r\n");
    const int Rest = Size - int(Text.size()) - 2;
    if (Rest > 0)
        Text += Line48.left(Rest) + QStringLiteral("\r\n");
    return Text;
}

QString SingleLineText(int Size) {
    QString Text;
    while (Text.size() < Size - 2)
        Text += Line48;
    Text.truncate(Size - 2);
    return Text + QStringLiteral("\r\n");
}

QString PlainLines(QString Text) {
    return Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString WriteFixture(const QString &Name, const QString &Text) {
    const QString Path = Folder->filePath(Name);
    QFile File(Path);
    File.open(QIODevice::WriteOnly);
    QStringEncoder Encoder("windows-1251");
    File.write(Encoder.encode(Text));
    return Path;
}

QFont EditorFont() {
    QFont Font(QStringLiteral("Courier"));
    Font.setPointSizeF(9.75);
    Font.setStyleHint(QFont::TypeWriter);
    Font.setHintingPreference(QFont::PreferFullHinting);
    return Font;
}

// A key as the user types it: to the focused text area of the active window,
// through the shortcut check and the window's key path, down and up, each
// painted before the next comes, as a person's keys are, held for longer
// than a paint takes. Both sent before one paint, a key would hide what its
// release alone paints.
void Stroke(QWidget *Target, Qt::Key Key) {
    QTest::keyPress(Target, Key);
    Settle();
    QTest::keyRelease(Target, Key);
    Settle();
}

// The window a batch types into is the active one and its text area has
// the focus, as for the user: only then does the text area draw its caret.
void Focus(QWidget *Target) {
    Target->window()->activateWindow();
    Target->setFocus();
    Settle();
}

void PutCaret(QPlainTextEdit *Edit, int Block, int Column) {
    Focus(Edit);
    QTextCursor Cursor(Edit->document()->findBlockByNumber(Block));
    Cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, Column);
    Edit->setTextCursor(Cursor);
    Settle();
}

// At the end of the last line: the text ends with a line break.
void PutCaretAtEnd(QPlainTextEdit *Edit) {
    Focus(Edit);
    Edit->moveCursor(QTextCursor::End);
    Edit->moveCursor(QTextCursor::Left);
    Settle();
}

// One side of a pair: made ready before each batch, outside the clock, then
// timed over Steps steps.
struct Side {
    std::function<void()> Prepare;
    std::function<void(int)> Step;
};

struct Pair {
    const char *Name;
    const char *What;
    double Bound; // 0: reported, not judged
    clockid_t Clock;
    int Steps;
    Side Editor;
    Side Bare;
    std::vector<double> EditorTimes = {};
    std::vector<double> BareTimes = {};
};

double TimeBatch(const Side &S, const char *Name, clockid_t Clock, int Steps) {
    if (OneSide != nullptr && std::strcmp(OneSide, Name) != 0)
        return 1;
    if (S.Prepare)
        S.Prepare();
    if (StepsOverride > 0)
        Steps = StepsOverride;
    const double Start = Seconds(Clock);
    for (int i = 0; i < Steps; ++i)
        S.Step(i);
    return (Seconds(Clock) - Start) / Steps;
}

// Both sides of a pair, step by step in turn, the first side's step before
// the other's in every step, each side's time its median step. For work
// that waits for the disk: the delays other processes' writes cause come
// in spells shorter than a batch, and taking turns at every step puts each
// spell on both sides alike; a single sync held up many times its time
// would still move the mean of the batch it falls in.
void TimeInTurns(Pair &P, bool EditorFirst) {
    const int Steps = StepsOverride > 0 ? StepsOverride : P.Steps;
    const Side *Order[2] = {&P.Editor, &P.Bare};
    if (!EditorFirst)
        std::swap(Order[0], Order[1]);
    for (const Side *S : Order)
        if (S->Prepare)
            S->Prepare();
    std::vector<double> Spent[2];
    for (int i = 0; i < Steps; ++i)
        for (int k = 0; k < 2; ++k) {
            const double Start = Seconds(P.Clock);
            Order[k]->Step(i);
            Spent[k].push_back(Seconds(P.Clock) - Start);
        }
    P.EditorTimes.push_back(Median(Spent[EditorFirst ? 0 : 1]));
    P.BareTimes.push_back(Median(Spent[EditorFirst ? 1 : 0]));
}

// The sideways step the scroll bar's right arrow makes. The editor's ruler
// follows it through ShowCaretPos, as the next key would: the ruler's redraw
// is then in the step whether or not the scroll bar itself hands the new
// position to the ruler.
void ScrollStep(fTextEdit &Window) {
    Window.txtText->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    Window.ShowCaretPos();
    Settle();
}

void ScrollStep(QPlainTextEdit *Edit) {
    Edit->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    Settle();
}

// A ruler 100 cells wide: 100 cells of 120 twips.
constexpr int RulerCells = 100;

// The same marks and numbers drawn straight with one painter.
class PlainRuler : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter Painter(this);
        Painter.setFont(EditorFont());
        DrawPlainMarks(Painter, 0, RulerCells);
    }
};

// Every window the pairs work on, made once and shown side by side.
struct Windows {
    fTextEdit Editor;
    FloorWindow Floor;
    DesignFloorWindow Design;
    PlainRuler Ruler;
    const QString Text600 = LinesText(29997);
    const QString Long = SingleLineText(29997);
    const QString Path600 = WriteFixture(QStringLiteral("lines.txt"), Text600);
    // What SaveText writes of Text600: it ends with CR LF already, and the
    // save adds no second.
    const QByteArray Bytes = QStringEncoder("windows-1251").encode(Text600);

    Windows() {
        // The editor as the program runs it: every change of the text
        // looks at the timer that writes its copy.
        Editor.KeepUnsavedText();
        Floor.Text->setFont(EditorFont());
        Floor.Text->setLineWrapMode(QPlainTextEdit::NoWrap);
        Design.Text->setLineWrapMode(QPlainTextEdit::NoWrap);
        if (FloorCache) {
            KeepShaping(Floor.Text);
            KeepShaping(Design.Text);
        }
        Editor.show();
        Floor.Window.show();
        Design.Window.show();
        Ruler.resize(RulerCells * 8, 30);
        Ruler.show();
        Settle();
        // A floor that shows fewer lines or columns than the editor repaints
        // less for a key past the edge, and would flatter it.
        const QSize View = Editor.txtText->viewport()->size();
        for (const QPlainTextEdit *Text : {Floor.Text, Design.Text})
            if (Text->viewport()->size() != View) {
                std::fprintf(stderr, "a floor's text shows %dx%d pixels, the editor's %dx%d\n",
                             Text->viewport()->width(), Text->viewport()->height(), View.width(),
                             View.height());
                std::exit(1);
            }
    }
    void Show(const QString &Text) {
        Editor.txtText->SetText(Text);
        Floor.Text->setPlainText(PlainLines(Text));
        Design.Text->setPlainText(PlainLines(Text));
        Settle();
    }
};

// A plain C save of Bytes as Path: in place, or through a temporary file in
// the same folder that replaces it once all bytes reached the disk, its new
// name made durable.
void WriteInPlace(const QByteArray &Path, const QByteArray &Bytes) {
    const int Fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (::write(Fd, Bytes.constData(), Bytes.size()) != Bytes.size())
        std::perror("write");
    ::fdatasync(Fd);
    ::close(Fd);
}

void WriteAtomic(const QByteArray &Path, const QByteArray &Bytes) {
    const QByteArray Temp = Path + ".new";
    const int Fd =
        ::open(Temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0644);
    if (::write(Fd, Bytes.constData(), Bytes.size()) != Bytes.size())
        std::perror("write");
    ::fdatasync(Fd);
    ::close(Fd);
    ::rename(Temp.constData(), Path.constData());
    // The new name is durable only once its folder is synced.
    const qsizetype Slash = Path.lastIndexOf('/');
    const int Folder =
        ::open(Slash > 0 ? Path.left(Slash).constData() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(Folder);
    ::close(Folder);
}

std::vector<Pair> MakePairs(Windows &W) {
    fTextEdit &E = W.Editor;
    QPlainTextEdit *B = W.Floor.Text;
    const int Keys = Brief ? 2 : 60;
    std::vector<Pair> Pairs;

    // A letter and a backspace in turn, in the middle of the first line of
    // the 600-line text: the text stays the same from batch to batch.
    auto InPlace = [](QWidget *Target) {
        return [Target](int i) {
            if (i % 2 == 0)
                Stroke(Target, Qt::Key_A);
            else
                Stroke(Target, Qt::Key_Backspace);
        };
    };
    // Letters typed at the end of a line already wider than the text area:
    // every key scrolls the text, and the editor's ruler follows.
    const QString Wide = Line48 + Line48 + QStringLiteral("\r\n") + W.Text600.left(20000);
    auto Letter = [](QWidget *Target) { return [Target](int) { Stroke(Target, Qt::Key_A); }; };
    auto KeyPairs = [&](const char *InPlaceName, const char *InPlaceWhat, const char *PastEdgeName,
                        const char *PastEdgeWhat, double Bound, QPlainTextEdit *B) {
        Pairs.push_back({InPlaceName,
                         InPlaceWhat,
                         Bound,
                         CLOCK_THREAD_CPUTIME_ID,
                         Keys,
                         {[&W, &E] {
                              W.Show(W.Text600);
                              PutCaret(E.txtText, 0, 20);
                          },
                          InPlace(E.txtText)},
                         {[&W, B] {
                              W.Show(W.Text600);
                              PutCaret(B, 0, 20);
                          },
                          InPlace(B)}});
        Pairs.push_back({PastEdgeName,
                         PastEdgeWhat,
                         Bound,
                         CLOCK_THREAD_CPUTIME_ID,
                         Keys,
                         {[&W, &E, Wide] {
                              W.Show(Wide);
                              PutCaret(E.txtText, 0, 96);
                          },
                          Letter(E.txtText)},
                         {[&W, B, Wide] {
                              W.Show(Wide);
                              PutCaret(B, 0, 96);
                          },
                          Letter(B)}});
    };
    // Reported, not judged: a few percent of a key's time is nothing a
    // person sees, and a bound on it bought hand-written code.
    KeyPairs("KeyInPlace", "a key typed inside a line (CPU, per key, reported only)", "KeyPastEdge",
             "a key typed past the right edge (CPU, per key, reported only)", 0, B);
    // Reported, not judged: what the editor's code costs beyond the work its
    // design asks of any program that looks as it does.
    KeyPairs("RowColInPlace",
             "KeyInPlace, against bare Qt doing the design's own work: row and column written "
             "to two plain texts on key down and up, a plain ruler (CPU, per key, reported only)",
             "RowColPastEdge", "KeyPastEdge, against the same (CPU, per key, reported only)", 0,
             W.Design.Text);

    Pairs.push_back({"ScrollStep",
                     "one sideways scroll bar step, 29,997-character line, ruler included (CPU)",
                     1.5,
                     CLOCK_THREAD_CPUTIME_ID,
                     Brief ? 2 : 50,
                     {[&W, &E] {
                          W.Show(W.Long);
                          E.txtText->horizontalScrollBar()->setValue(0);
                          E.ShowCaretPos();
                          Settle();
                      },
                      [&E](int) { ScrollStep(E); }},
                     {[&W, B] {
                          W.Show(W.Long);
                          B->horizontalScrollBar()->setValue(0);
                          Settle();
                      },
                      [B](int) { ScrollStep(B); }}});

    Pairs.push_back({"LoadText",
                     "LoadText and show, against reading, decoding, setPlainText and show (CPU)",
                     1.3,
                     CLOCK_THREAD_CPUTIME_ID,
                     Brief ? 1 : 5,
                     {nullptr,
                      [&W, &E](int) {
                          E.LoadText(W.Path600);
                          Settle();
                      }},
                     {nullptr, [&W, B](int) {
                          QFile File(W.Path600);
                          File.open(QIODevice::ReadOnly);
                          QStringDecoder Decoder("windows-1251");
                          B->setPlainText(PlainLines(Decoder.decode(File.readAll())));
                          Settle();
                      }}});

    const QString EditorPath = Folder->filePath(QStringLiteral("editor.txt"));
    const QByteArray BarePath = QFile::encodeName(Folder->filePath(QStringLiteral("bare.txt")));
    auto EditorSave = Side{[&W, &E] { E.txtText->SetText(W.Text600); },
                           [&E, EditorPath](int) { E.SaveText(EditorPath); }};
    // A person feels a save by its wall time, and that is the disk's syncs:
    // some 110 ms on a disk, under a millisecond on a fast one, where
    // encoding by hand saved some 0.05 ms. Twice a C atomic save lets the
    // editor's own work add as much again as the syncs, on a disk some
    // 100 ms more after the click, about where a person starts to notice a
    // wait; a bound near 1 judged only how the code page encodes.
    Pairs.push_back({"SaveText",
                     "SaveText, against a C atomic save: temporary file, write, fdatasync, "
                     "rename, fsync of the folder (wall)",
                     2.0,
                     CLOCK_MONOTONIC,
                     Brief ? 1 : 20,
                     EditorSave,
                     {nullptr, [&W, BarePath](int) { WriteAtomic(BarePath, W.Bytes); }}});
    // Reported, not judged: the difference is what an atomic save costs over
    // one that can lose the file, which the editor must not be.
    Pairs.push_back({"SaveInPlace",
                     "SaveText, against the old floor: truncate, write, fdatasync in place, "
                     "not atomic, so not a save the editor may do (wall, reported only)",
                     0,
                     CLOCK_MONOTONIC,
                     Brief ? 1 : 20,
                     EditorSave,
                     {nullptr, [&W, BarePath](int) { WriteInPlace(BarePath, W.Bytes); }}});

    Pairs.push_back({"DrawRuler",
                     "DrawRuler of 100 cells and its paint, against one painter (CPU)",
                     1.5,
                     CLOCK_THREAD_CPUTIME_ID,
                     Brief ? 1 : 50,
                     {nullptr,
                      [&E](int) {
                          E.DrawRuler(RulerCells * 120);
                          E.picRuler->repaint();
                      }},
                     {nullptr, [&W](int) { W.Ruler.repaint(); }}});

    // A letter and a backspace in turn at the end of the one long line: the
    // line is three characters short of the size limit, so that a letter
    // is always let in, and every key lays out and shows the whole line.
    Pairs.push_back({"KeyLongLine",
                     "a key typed at the end of a 29,997-character line (CPU, per key)",
                     0.75,
                     CLOCK_THREAD_CPUTIME_ID,
                     Brief ? 2 : 20,
                     {[&W, &E] {
                          W.Show(W.Long);
                          PutCaretAtEnd(E.txtText);
                      },
                      InPlace(E.txtText)},
                     {[&W, B] {
                          W.Show(W.Long);
                          PutCaretAtEnd(B);
                      },
                      InPlace(B)}});
    if (Only != nullptr)
        std::erase_if(Pairs, [](const Pair &P) { return std::strcmp(P.Name, Only) != 0; });
    return Pairs;
}

// Whether the two sides of the save pairs wrote the same bytes, without
// which the floor would not be a fair one; true where a side did not run.
bool SavesMatch() {
    QFile Editor(Folder->filePath(QStringLiteral("editor.txt")));
    QFile Bare(Folder->filePath(QStringLiteral("bare.txt")));
    if (!Editor.open(QIODevice::ReadOnly) || !Bare.open(QIODevice::ReadOnly))
        return true;
    return Editor.readAll() == Bare.readAll();
}

// Returns whether every judged ratio holds.
bool RunPairs(Windows &W) {
    std::vector<Pair> Pairs = MakePairs(W);
    const auto Facts = [](const char *Name, QWidget *Window, QPlainTextEdit *Edit) {
        Focus(Edit);
        const QFontInfo Font(Edit->font());
        std::printf("%-7s window %dx%d visible %d active %d, text %dx%d focus %d, font %s %dpx\n",
                    Name, Window->width(), Window->height(), Window->isVisible(),
                    Window->isActiveWindow(), Edit->viewport()->width(), Edit->viewport()->height(),
                    Edit->hasFocus(), qPrintable(Font.family()), Font.pixelSize());
    };
    Facts("editor", &W.Editor, W.Editor.txtText);
    Facts("bare", &W.Floor.Window, W.Floor.Text);
    Facts("design", &W.Design.Window, W.Design.Text);
    const int Rounds = Brief || StepsOverride > 0 ? 1 : 11;
    for (int r = 0; r < Rounds; ++r)
        for (Pair &P : Pairs) {
            // Editor first in even rounds, bare Qt first in odd ones.
            if (P.Clock == CLOCK_MONOTONIC && OneSide == nullptr) {
                TimeInTurns(P, r % 2 == 0);
                continue;
            }
            if (r % 2 == 0)
                P.EditorTimes.push_back(TimeBatch(P.Editor, "editor", P.Clock, P.Steps));
            P.BareTimes.push_back(TimeBatch(P.Bare, "bare", P.Clock, P.Steps));
            if (r % 2 == 1)
                P.EditorTimes.push_back(TimeBatch(P.Editor, "editor", P.Clock, P.Steps));
        }
    std::printf("== editor work against bare Qt, interleaved, %d rounds (medians, microseconds)\n",
                Rounds);
    std::printf("%-12s %10s %10s %7s %15s %6s\n", "work", "editor", "bare Qt", "ratio",
                "round ratios", "bound");
    bool Holds = true;
    for (const Pair &P : Pairs) {
        std::vector<double> Ratios;
        for (int r = 0; r < Rounds; ++r)
            Ratios.push_back(P.EditorTimes[r] / P.BareTimes[r]);
        const double Ratio = Median(P.EditorTimes) / Median(P.BareTimes);
        const bool Over = P.Bound > 0 && Ratio > P.Bound;
        Holds = Holds && !Over;
        char Bound[16] = "-";
        if (P.Bound > 0)
            std::snprintf(Bound, sizeof Bound, "%.2f", P.Bound);
        std::printf("%-12s %10.1f %10.1f %7.3f %7.3f-%-7.3f %6s%s\n", P.Name,
                    Median(P.EditorTimes) * 1e6, Median(P.BareTimes) * 1e6, Ratio,
                    *std::min_element(Ratios.begin(), Ratios.end()),
                    *std::max_element(Ratios.begin(), Ratios.end()), Bound, Over ? "  OVER" : "");
    }
    for (const Pair &P : Pairs)
        std::printf("  %-12s %s\n", P.Name, P.What);
    if (!SavesMatch()) {
        std::printf("SaveText and its floor wrote different bytes\n");
        Holds = false;
    }
    return Holds;
}

// The editor's costs at three sizes in two shapes; each figure should grow
// no faster than the document.
void RunGrowth(Windows &W) {
    fTextEdit &E = W.Editor;
    const int Sizes[] = {1000, 10000, 29997};
    const int Rounds = Brief ? 1 : 5;
    struct Shape {
        const char *Name;
        QString (*Make)(int);
    } Shapes[] = {{"lines", LinesText}, {"single", SingleLineText}};
    const char *Work[] = {"load+show", "key at end", "scroll step", "save"};
    std::printf("\n== growth with the document (editor alone, medians of %d, microseconds)\n",
                Rounds);
    std::printf("%-7s %-12s %10s %10s %10s   %s\n", "shape", "work", "1000", "10000", "29997",
                "growth per 10x/3x of text");
    for (const Shape &S : Shapes) {
        double Times[4][3];
        for (int n = 0; n < 3; ++n) {
            const QString Text = S.Make(Sizes[n]);
            const QString Path = WriteFixture(QStringLiteral("growth.txt"), Text);
            const QString SavePath = Folder->filePath(QStringLiteral("growth-saved.txt"));
            std::vector<double> T[4];
            for (int r = 0; r < Rounds; ++r) {
                double Start = Seconds(CLOCK_THREAD_CPUTIME_ID);
                E.LoadText(Path);
                Settle();
                T[0].push_back(Seconds(CLOCK_THREAD_CPUTIME_ID) - Start);

                PutCaretAtEnd(E.txtText);
                const int Keys = Brief ? 2 : 20;
                Start = Seconds(CLOCK_THREAD_CPUTIME_ID);
                for (int k = 0; k < Keys; ++k)
                    Stroke(E.txtText, k % 2 ? Qt::Key_Backspace : Qt::Key_A);
                T[1].push_back((Seconds(CLOCK_THREAD_CPUTIME_ID) - Start) / Keys);

                E.txtText->horizontalScrollBar()->setValue(0);
                E.ShowCaretPos();
                Settle();
                const int Steps = Brief ? 2 : 20;
                Start = Seconds(CLOCK_THREAD_CPUTIME_ID);
                for (int k = 0; k < Steps; ++k)
                    ScrollStep(E);
                T[2].push_back((Seconds(CLOCK_THREAD_CPUTIME_ID) - Start) / Steps);

                Start = Seconds(CLOCK_MONOTONIC);
                E.SaveText(SavePath);
                T[3].push_back(Seconds(CLOCK_MONOTONIC) - Start);
            }
            for (int w = 0; w < 4; ++w)
                Times[w][n] = Median(T[w]);
        }
        for (int w = 0; w < 4; ++w) {
            std::printf("%-7s %-12s", S.Name, Work[w]);
            for (int n = 0; n < 3; ++n)
                std::printf(" %10.1f", Times[w][n] * 1e6);
            std::printf("  ");
            for (int n = 1; n < 3; ++n) {
                const double Growth = Times[w][n] / Times[w][n - 1];
                const double TextGrowth = double(Sizes[n]) / Sizes[n - 1];
                // A quarter over the text's own growth leaves room for noise.
                std::printf(" %6.2fx/%.0fx%s", Growth, TextGrowth,
                            Growth > 1.25 * TextGrowth ? " SUPERLINEAR" : "");
            }
            if (w == 2 && std::strcmp(S.Name, "lines") == 0)
                std::printf("  (lines fit: no sideways range)");
            std::printf("\n");
        }
    }
}

// Every part of the window drawn after keys: the ruler scrolled, the
// panels showing a changed document's row and column.
bool Grab(Windows &W, const QString &File) {
    W.Show(W.Text600.left(20000));
    PutCaret(W.Editor.txtText, 3, 40);
    for (int i = 0; i < 70; ++i)
        Stroke(W.Editor.txtText, Qt::Key_B);
    Stroke(W.Editor.txtText, Qt::Key_Return);
    Stroke(W.Editor.txtText, Qt::Key_C);
    return W.Editor.grab().save(File);
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication App(argc, argv);
    StartUp();
    for (int i = 1; i < argc; ++i) {
        Brief = Brief || std::strcmp(argv[i], "--brief") == 0;
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            Only = argv[++i];
        else if (std::strcmp(argv[i], "--side") == 0 && i + 1 < argc)
            OneSide = argv[++i];
        else if (std::strcmp(argv[i], "--steps") == 0 && i + 1 < argc)
            StepsOverride = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--floor-cache") == 0)
            FloorCache = true;
        else if (std::strcmp(argv[i], "--grab") == 0 && i + 1 < argc)
            GrabFile = argv[++i];
    }
    QTemporaryDir Dir;
    Folder = &Dir;
    // The copies of the unsaved text go to the benchmark's own folder.
    qputenv("XDG_STATE_HOME", QFile::encodeName(Dir.path()));
    bool Holds = true;
    {
        Windows W;
        if (GrabFile != nullptr)
            return Grab(W, QString::fromLocal8Bit(GrabFile)) ? 0 : 1;
        Holds = RunPairs(W);
        if (Only == nullptr && OneSide == nullptr)
            RunGrowth(W);
    }
    if (Brief)
        return 0;
    std::printf("\n%s\n", Holds ? "every ratio within its bound" : "a ratio is OVER its bound");
    return Holds ? 0 : 1;
}
