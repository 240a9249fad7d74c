#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "memoryuse.h"
#include "testfiles.h"
#include "testmain.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

// A long editing session as a person has it: some 25,000 characters typed
// through real key events with selections, deletions, line breaks and undo,
// then the file saved, opened and saved again a hundred times.
class tst_longsession : public QObject {
    Q_OBJECT

private slots:
    void typeThenSaveAndOpenManyTimes();

private:
    void TypeSession(fTextEdit &Window);
    void ExpectPanelsAtCaret(fTextEdit &Window);
    static QStringList ShownLines(const fTextEdit &Window);
    static void ExpectFileShowsLines(const QByteArray &Bytes, const QStringList &Lines);
    static void Click(fTextEdit &Window, const char *Key);
};

namespace {

constexpr int CharactersToType = 25000;
constexpr int Cycles = 100;

// One character key, as the keyboard sends it: the key names the
// character's upper case, the event carries the character typed.
void TypeChar(QWidget *Target, QChar Ch) {
    if (Ch == QLatin1Char('\t')) {
        QTest::keyClick(Target, Qt::Key_Tab);
        return;
    }
    const auto Key = Qt::Key(Ch.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Press, Target, Key, QString(Ch), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, Target, Key, QString(Ch), Qt::NoModifier);
}

} // namespace

void tst_longsession::Click(fTextEdit &Window, const char *Key) {
    QTest::mouseClick(Window.Toolbar->findChild<QToolButton *>(QLatin1String(Key)), Qt::LeftButton);
}

void tst_longsession::TypeSession(fTextEdit &Window) {
    QWidget *Text = Window.txtText;
    const QString Letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz ABCXYZ 0123456789.,;:!? "
                                           "абвгдеёжзийклмнопрстуфхцчшщъыьэюя ЖЁЯ\t");
    QRandomGenerator Random(20261222);
    int Typed = 0;
    int SinceBreak = 0;
    while (Typed < CharactersToType) {
        const int Pick = Random.bounded(1000);
        if (SinceBreak > 40 + Random.bounded(40)) {
            const bool Shifted = Random.bounded(4) == 0;
            QTest::keyClick(Text, Qt::Key_Return, Shifted ? Qt::ShiftModifier : Qt::NoModifier);
            SinceBreak = 0;
        } else if (Pick < 20) {
            // A selection of a few characters to the left, typed over.
            for (int i = Random.bounded(1, 6); i > 0; --i)
                QTest::keyClick(Text, Qt::Key_Left, Qt::ShiftModifier);
            TypeChar(Text, Letters[Random.bounded(Letters.size())]);
            ++Typed;
        } else if (Pick < 35) {
            QTest::keyClick(Text, Random.bounded(2) ? Qt::Key_Backspace : Qt::Key_Delete);
        } else if (Pick < 38) {
            QTest::keyClick(Text, Qt::Key_Z, Qt::ControlModifier);
        } else if (Pick < 41) {
            QTest::keyClick(Text, Random.bounded(2) ? Qt::Key_Up : Qt::Key_End);
        } else {
            TypeChar(Text, Letters[Random.bounded(Letters.size())]);
            ++Typed;
            ++SinceBreak;
        }
    }
}

void tst_longsession::ExpectPanelsAtCaret(fTextEdit &Window) {
    const QTextCursor Caret = Window.txtText->textCursor();
    QCOMPARE(Window.Status->Panel("row").Text(), QString::number(Caret.blockNumber() + 1));
    QCOMPARE(Window.Status->Panel("col").Text(), QString::number(Caret.positionInBlock() + 1));
}

// The lines the text area shows, as a person reads them off the screen.
QStringList tst_longsession::ShownLines(const fTextEdit &Window) {
    QStringList Lines;
    const QTextDocument *Document = Window.txtText->document();
    for (QTextBlock Line = Document->begin(); Line.isValid(); Line = Line.next())
        Lines << Line.text();
    return Lines;
}

// The file, read as Windows-1251 text, holds each line shown, each ended by
// CR LF, and nothing else; an empty last line, after the last line break,
// is that break's end.
void tst_longsession::ExpectFileShowsLines(const QByteArray &Bytes, const QStringList &Lines) {
    QStringDecoder Decoder("windows-1251");
    const QString Read = Decoder.decode(Bytes);
    QVERIFY(!Decoder.hasError());
    QVERIFY2(Read.endsWith(QStringLiteral("\r\n")), "the file's last line has no CR LF");
    QStringList Written = Read.chopped(2).split(QStringLiteral("\r\n"));
    QStringList Shown = Lines;
    if (Shown.size() > 1 && Shown.last().isEmpty())
        Shown.removeLast();
    QCOMPARE(Written.size(), Shown.size());
    for (qsizetype i = 0; i < Shown.size(); ++i)
        QVERIFY2(Written[i] == Shown[i], qPrintable(QStringLiteral("line %1").arg(i + 1)));
}

void tst_longsession::typeThenSaveAndOpenManyTimes() {
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath(QStringLiteral("session.txt"));
    fTextEdit Window;
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    DialogCatcher Catcher;
    Window.txtText->setFocus();

    TypeSession(Window);
    const QString Typed = Window.txtText->Text();
    QVERIFY(Typed.size() > 5000);
    QVERIFY(Typed.size() < 30000);
    QVERIFY(!Typed.contains(QChar::LineSeparator));
    QVERIFY(Window.IsChanged());
    ExpectPanelsAtCaret(Window);

    Catcher.Expect(DialogCatcher::Type(Path));
    const long BeforeDialog = HeapInUseKiB();
    Click(Window, "save");
    QCoreApplication::processEvents();
    const long FirstDialogHeld = HeapInUseKiB() - BeforeDialog;
    QCOMPARE(Window.FileName(), Path);
    const QByteArray First = ReadBytes(Path);
    ExpectFileShowsLines(First, ShownLines(Window));
    if (QTest::currentTestFailed())
        return;

    QList<long> Resident, Heap;
    for (int Cycle = 0; Cycle < Cycles; ++Cycle) {
        Catcher.Expect(DialogCatcher::Type(Path));
        Click(Window, "open");
        QVERIFY2(!Window.IsChanged(), qPrintable(QString::number(Cycle)));
        Click(Window, "save");
        QVERIFY2(ReadBytes(Path) == First, qPrintable(QString::number(Cycle)));
        Catcher.Dialogs.clear();
        Resident << ResidentKiB();
        Heap << HeapInUseKiB();
    }
    QCOMPARE(Catcher.Unexpected, 0);
    QCOMPARE(Catcher.Pending(), 0);
    QCOMPARE(Window.windowTitle(), QStringLiteral("Scrivlo / ") + Path);

    // Opened again and again, the file shows what it holds.
    ExpectFileShowsLines(ReadBytes(Path), ShownLines(Window));
    if (QTest::currentTestFailed())
        return;
    QTest::keyClick(Window.txtText, Qt::Key_End, Qt::ControlModifier);
    ExpectPanelsAtCaret(Window);

    qInfo("after cycles 10, 50, 100: heap in use %ld, %ld, %ld KiB; resident %ld, %ld, %ld KiB",
          Heap[9], Heap[49], Heap[Cycles - 1], Resident[9], Resident[49], Resident[Cycles - 1]);
    qInfo("held on the heap once the first dialog closed: %ld KiB", FirstDialogHeld);
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer build keeps its own heap; there its leak checker
    // watches instead.
    // Qt's pixmap cache keeps the name of every icon picture it was given
    // after the picture is gone, some 1 KiB a dialog for the listed files'
    // icons; dialogs whose buttons made their icons again each time left
    // 2.6 KiB a cycle behind (234 KiB over these 90 cycles), and a document
    // kept from one cycle to the next would be some 50 KiB a cycle.
    QVERIFY2(Heap[Cycles - 1] - Heap[9] < 160, "memory grows from cycle to cycle");
    // What stays of the first dialog is what Qt keeps for the process (the
    // file types it read, the fonts it drew with): some 200 KiB. What it drew,
    // kept in Qt's pixmap cache as well, came to 420 KiB.
    QVERIFY2(FirstDialogHeld < 300, "the closed dialog's drawings are kept");
#endif
}

SCRIVLO_TEST_MAIN(tst_longsession)
#include "tst_longsession.moc"
