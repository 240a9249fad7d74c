#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "testfiles.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// A save that fails because the process has no file descriptor left must
// still be told: its message box drawn on the screen, as the X server shows
// it, not only mapped there as an empty frame. Runs on an X server of its
// own (tests/onxserver), where drawing a window takes descriptors of its
// own (the shared memory the window's picture is drawn in).
class tst_outoffiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void boxIsDrawnWithNoDescriptorLeft();

private:
    StateHome State;
};

namespace {

// Takes every descriptor the process has left, under a limit lowered for
// the test's time so that there are few to take, and gives them back.
class Exhaust {
public:
    Exhaust() {
        ::getrlimit(RLIMIT_NOFILE, &Was);
        rlimit Low = Was;
        Low.rlim_cur = qMin<rlim_t>(Was.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &Low);
        for (;;) {
            const int Fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (Fd < 0) {
                Full = errno == EMFILE;
                break;
            }
            Taken.append(Fd);
        }
    }
    ~Exhaust() {
        for (int Fd : Taken)
            ::close(Fd);
        ::setrlimit(RLIMIT_NOFILE, &Was);
    }
    bool IsFull() const { return Full; }

private:
    rlimit Was{};
    QList<int> Taken;
    bool Full = false;
};

// The window as the X server has it on the screen.
QImage OnScreen(QWidget *Window) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(Window->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

int Count(const QImage &Image, const std::function<bool(QColor)> &Is) {
    int Found = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            Found += Is(Image.pixelColor(X, Y)) ? 1 : 0;
    return Found;
}

} // namespace

void tst_outoffiles::initTestCase() {
    QVERIFY(State.IsValid());
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers check memory through a pipe of their own, which a
    // process with no descriptor left cannot make: they would report
    // every virtual call as made on no object.
    QSKIP("the sanitizers need file descriptors of their own");
#endif
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server: run through tests/onxserver");
}

void tst_outoffiles::boxIsDrawnWithNoDescriptorLeft() {
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath("a.txt");
    fTextEdit Window;
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    Window.txtText->SetText("text");

    QImage Shown;
    QString Text;
    QColor Face;
    DialogCatcher Catcher;
    Catcher.Expect([&](QDialog *Dialog) {
        auto *Box = qobject_cast<QMessageBox *>(Dialog);
        if (Box == nullptr) {
            Dialog->reject();
            return;
        }
        Text = Box->text();
        Face = Box->palette().color(QPalette::Window);
        // Drawn once the X server has shown it and the box has painted:
        // wait for its face colour to fill most of it.
        const auto Drawn = [&] {
            Shown = OnScreen(Box);
            return Count(Shown, [&](QColor C) { return C == Face; }) >
                   Shown.width() * Shown.height() / 2;
        };
        if (!QTest::qWaitFor(Drawn, 3000))
            qWarning("the box was not drawn within 3 s");
        Box->button(QMessageBox::Ok)->click();
    });
    {
        const Exhaust NoneLeft;
        QVERIFY(NoneLeft.IsFull());
        QVERIFY(!Window.SaveText(Path));
    }
    QCOMPARE(Catcher.Unexpected, 0);
    QCOMPARE(Catcher.Dialogs.size(), 1);
    QCOMPARE(Text, "File write error " + Path + "(Too many open files)");
    QVERIFY(!Shown.isNull());
    const int Pixels = Shown.width() * Shown.height();
    // The box's face, the red of the critical icon and the dark text.
    QVERIFY2(Count(Shown, [&](QColor C) { return C == Face; }) > Pixels / 2,
             "the box is on the screen, but not drawn");
    QVERIFY(Count(Shown,
                  [](QColor C) { return C.red() > 180 && C.green() < 90 && C.blue() < 90; }) > 50);
    QVERIFY(Count(Shown, [](QColor C) { return C.lightness() < 80; }) > 100);
    QCOMPARE(ReadBytes(Path), QByteArray("<none>"));
}

SCRIVLO_TEST_MAIN(tst_outoffiles)
#include "tst_outoffiles.moc"
