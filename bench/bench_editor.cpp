// The editor's own work measured against the same work done by bare Qt, in
// the same process and run, and reported as ratios: absolute times drift
// from run to run on a shared machine, ratios much less.
#include "editor/fTextEdit.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {

QTemporaryDir *Folder = nullptr;

// 600 lines whose text with CR LF comes to 29,997 characters, three short of
// the limit: Latin and Cyrillic mixed, as the files the editor is for.
QString FixtureText() {
    const QString Line48 = QStringLiteral("Съешь же ещё этих мягких булок, да выпей чаю. 12");
    QString Text;
    for (int i = 0; i < 599; ++i)
        Text += Line48 + QStringLiteral("\r\n");
    Text += Line48.left(45) + QStringLiteral("\r\n");
    return Text;
}

QString FixturePath() {
    const QString Path = Folder->filePath(QStringLiteral("fixture.txt"));
    if (!QFile::exists(Path)) {
        QFile File(Path);
        File.open(QIODevice::WriteOnly);
        QStringEncoder Encoder("windows-1251");
        File.write(Encoder.encode(FixtureText()));
    }
    return Path;
}

QFont EditorFont() {
    QFont Font(QStringLiteral("Courier"));
    Font.setPointSizeF(9.75);
    Font.setStyleHint(QFont::TypeWriter);
    Font.setHintingPreference(QFont::PreferFullHinting);
    return Font;
}

void Stroke(QWidget *Target, int Key, const QString &Text) {
    QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier, Text);
    QCoreApplication::sendEvent(Target, &Press);
    QKeyEvent Release(QEvent::KeyRelease, Key, Qt::NoModifier, Text);
    QCoreApplication::sendEvent(Target, &Release);
}

// Two strokes an iteration, a letter and a backspace, keep the text the
// same from one iteration to the next.
void Type(benchmark::State &State, QWidget *Target) {
    for (auto _ : State) {
        Stroke(Target, Qt::Key_A, QStringLiteral("a"));
        Stroke(Target, Qt::Key_Backspace, QString());
    }
    QCoreApplication::processEvents();
}

void Keystroke_Editor(benchmark::State &State) {
    fTextEdit Window;
    Window.show();
    Window.txtText->SetText(QStringLiteral("first line\r\nsecond line\r\n"));
    QCoreApplication::processEvents();
    Type(State, Window.txtText);
}

void Keystroke_BareQt(benchmark::State &State) {
    QPlainTextEdit Edit;
    Edit.setFont(EditorFont());
    Edit.resize(475, 259);
    Edit.show();
    Edit.setPlainText(QStringLiteral("first line\nsecond line\n"));
    QCoreApplication::processEvents();
    Type(State, &Edit);
}

void LoadText_Editor(benchmark::State &State) {
    fTextEdit Window;
    Window.show();
    const QString Path = FixturePath();
    for (auto _ : State)
        benchmark::DoNotOptimize(Window.LoadText(Path));
}

void LoadText_BareQt(benchmark::State &State) {
    // The same size as the editor's text area, so both lay out as many
    // lines.
    QPlainTextEdit Edit;
    Edit.setFont(EditorFont());
    Edit.resize(479, 248);
    Edit.show();
    const QString Text = FixtureText();
    for (auto _ : State)
        Edit.setPlainText(Text);
}

void SaveText_Editor(benchmark::State &State) {
    fTextEdit Window;
    Window.txtText->SetText(FixtureText());
    const QString Path = Folder->filePath(QStringLiteral("editor.txt"));
    for (auto _ : State)
        benchmark::DoNotOptimize(Window.SaveText(Path));
}

void SaveText_BareQt(benchmark::State &State) {
    QString Text = FixtureText();
    QStringEncoder Encoder("windows-1251");
    const QByteArray Bytes = Encoder.encode(Text);
    const QByteArray Path = QFile::encodeName(Folder->filePath(QStringLiteral("bare.txt")));
    for (auto _ : State) {
        const int Fd = open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(write(Fd, Bytes.constData(), Bytes.size()));
        fdatasync(Fd);
        close(Fd);
    }
}

// A ruler 100 cells wide: 100 cells of 120 twips.
constexpr int RulerCells = 100;

void DrawRuler_Editor(benchmark::State &State) {
    fTextEdit Window;
    Window.resize(900, 300);
    Window.show();
    QCoreApplication::processEvents();
    const qint32 Width = RulerCells * 120;
    for (auto _ : State) {
        Window.DrawRuler(Width);
        Window.picRuler->repaint();
    }
}

// The same marks and numbers drawn straight with one painter.
class PlainRuler : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter Painter(this);
        Painter.setFont(EditorFont());
        const QFontMetrics Metrics(Painter.font());
        const int Cell = Metrics.horizontalAdvance(QLatin1Char('A'));
        const int Line = Metrics.height();
        for (int i = 0; i < RulerCells; ++i) {
            Painter.drawText((i - 2) * Cell, Metrics.ascent(), QStringLiteral("|"));
            if (i % 10 == 0)
                Painter.drawText((i - 2) * Cell, Line + Metrics.ascent(),
                                 QStringLiteral(" ") + QString::number(i / 10));
            else if (i % 5 == 0)
                Painter.drawText((i - 1) * Cell, Line + Metrics.ascent(), QStringLiteral("|"));
        }
    }
};

void DrawRuler_BareQt(benchmark::State &State) {
    PlainRuler Ruler;
    Ruler.resize(RulerCells * 8, 30);
    Ruler.show();
    QCoreApplication::processEvents();
    for (auto _ : State)
        Ruler.repaint();
}

struct Pair {
    const char *Name;
    double Bound;
};
const Pair Pairs[] = {
    {"Keystroke", 1.3},
    {"LoadText", 1.3},
    {"SaveText", 1.5},
    {"DrawRuler", 1.5},
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &Runs) override {
        ConsoleReporter::ReportRuns(Runs);
        // With repetitions, the median stands for the figure.
        for (const Run &R : Runs)
            if (R.run_type == Run::RT_Iteration || R.aggregate_name == "median")
                Times[R.run_name.function_name] = R.GetAdjustedRealTime();
    }
    void PrintRatios() const {
        std::printf("\n%-10s %12s %12s %7s %6s\n", "work", "editor", "bare Qt", "ratio", "bound");
        for (const Pair &P : Pairs) {
            const auto Editor = Times.find(std::string(P.Name) + "_Editor");
            const auto Bare = Times.find(std::string(P.Name) + "_BareQt");
            if (Editor == Times.end() || Bare == Times.end())
                continue;
            const double Ratio = Editor->second / Bare->second;
            std::printf("%-10s %12.0f %12.0f %7.3f %6.2f%s\n", P.Name, Editor->second, Bare->second,
                        Ratio, P.Bound, Ratio > P.Bound ? "  OVER" : "");
        }
    }

private:
    std::map<std::string, double> Times;
};

} // namespace

BENCHMARK(Keystroke_Editor)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Keystroke_BareQt)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadText_Editor)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadText_BareQt)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SaveText_Editor)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SaveText_BareQt)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawRuler_Editor)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawRuler_BareQt)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char *argv[]) {
    QApplication App(argc, argv);
    QTemporaryDir Dir;
    Folder = &Dir;
    benchmark::Initialize(&argc, argv);
    RatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
