#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "misc/modMisc.h"
#include "testfiles.h"
#include "testmain.h"

#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

// Loading refuses a file whose text reaches 30000 characters, every line
// counted with its CR LF; the text area never lets an edit make a text of
// that size, so that whatever is saved opens again.
class tst_sizelimit : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void edits_data();
    void edits();
    void separatorsAreLines_data();
    void separatorsAreLines();
    void documentAtTheEdgeEditsAndSaves();
    void undoAndRedoAfterARefusal();
    void savingIsNeverRefusedForSize();
    void dragMoveNearTheLimit_data();
    void dragMoveNearTheLimit();

private:
    void Act(const QString &Action, const QString &Insert);
    void PutCaret(int Position, int Selected = 0);

    fTextEdit *Window = nullptr;
    QTemporaryDir *Dir = nullptr;
};

namespace {

// The text's size as loading counts it once saved: every line with its
// CR LF, the file ending in one.
qsizetype LoadedSize(const QString &Text) {
    return Text.size() + (Text.endsWith("\r\n") ? 0 : 2);
}

// A text of Size as loading counts it, ending in a line end as a loaded
// text does.
QString TextOfSize(int Size) {
    return QString(Size - 2, 'x') + "\r\n";
}

// The two separators a keyboard, an input method or another program's text
// may hold: the text area and its file take each for a line break.
const QString LineSeparator(QChar::LineSeparator);
const QString ParagraphSeparator(QChar::ParagraphSeparator);

} // namespace

void tst_sizelimit::init() {
    Dir = new QTemporaryDir;
    QVERIFY2(Dir->isValid(), qPrintable(Dir->errorString()));
    Window = new fTextEdit;
    Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(Window));
    Window->activateWindow();
    Window->txtText->setFocus();
}

void tst_sizelimit::cleanup() {
    delete Window;
    delete Dir;
}

// The caret at Position with the Selected characters before it selected.
void tst_sizelimit::PutCaret(int Position, int Selected) {
    QTextCursor Caret = Window->txtText->textCursor();
    Caret.setPosition(Position);
    Caret.setPosition(Position - Selected, QTextCursor::KeepAnchor);
    Window->txtText->setTextCursor(Caret);
}

// Action on the text area at its caret: "type" the text, "enter", "paste"
// it from the clipboard with Ctrl+V, "drop" it with the mouse, "commit" it
// from an input method, "recompose" the character before the caret or
// "commit before" that character, "recompose after" the caret the character
// after it once the caret moved one left, "commit after" the character
// after the caret, a line end, at the very end of the text, or "recompose
// the last" two characters as one once Backspace took the text's last
// line end.
void tst_sizelimit::Act(const QString &Action, const QString &Insert) {
    platform::TextBox *Text = Window->txtText;
    if (Action == "type") {
        for (const QChar Ch : Insert)
            QTest::sendKeyEvent(QTest::Click, Text, Qt::Key_unknown, QString(Ch), Qt::NoModifier);
    } else if (Action == "enter") {
        // Insert names the key: Return, the keypad's Enter or Shift+Return.
        if (Insert == "keypad")
            QTest::keyClick(Text, Qt::Key_Enter, Qt::KeypadModifier);
        else if (Insert == "shift")
            QTest::keyClick(Text, Qt::Key_Return, Qt::ShiftModifier);
        else
            QTest::keyClick(Text, Qt::Key_Return);
    } else if (Action == "paste") {
        QGuiApplication::clipboard()->setText(Insert);
        QTest::keyClick(Text, Qt::Key_V, Qt::ControlModifier);
    } else if (Action == "drop") {
        QMimeData Data;
        Data.setText(Insert);
        const QPoint At = Text->cursorRect().center();
        QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Text->viewport(), &Enter);
        QDragMoveEvent Move(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Text->viewport(), &Move);
        QDropEvent Drop(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Text->viewport(), &Drop);
        QVERIFY(Enter.isAccepted());
    } else if (Action == "commit") {
        // A composed character, as a compose sequence commits it.
        QInputMethodEvent Commit;
        Commit.setCommitString(Insert);
        QCoreApplication::sendEvent(Text, &Commit);
    } else if (Action == "recompose" || Action == "commit before") {
        // The input method replaces the character before the caret, or
        // puts its text before that character.
        QInputMethodEvent Commit;
        Commit.setCommitString(Insert, -1, Action == "recompose" ? 1 : 0);
        QCoreApplication::sendEvent(Text, &Commit);
    } else if (Action == "recompose the last") {
        QTest::keyClick(Text, Qt::Key_Backspace);
        QInputMethodEvent Commit;
        Commit.setCommitString(Insert, -2, 2);
        QCoreApplication::sendEvent(Text, &Commit);
    } else if (Action == "recompose after" || Action == "commit after") {
        if (Action == "recompose after")
            QTest::keyClick(Text, Qt::Key_Left);
        QInputMethodEvent Commit;
        const bool Recompose = Action == "recompose after";
        Commit.setCommitString(Insert, Recompose ? 0 : 1, Recompose ? 1 : 0);
        QCoreApplication::sendEvent(Text, &Commit);
    } else {
        QFAIL("unknown action");
    }
}

void tst_sizelimit::edits_data() {
    QTest::addColumn<int>("Size");     // before, as loading counts it
    QTest::addColumn<int>("Selected"); // characters selected before the caret
    // The caret ends the first line, or stands on the empty last line.
    QTest::addColumn<bool>("OnLastLine");
    QTest::addColumn<QString>("Action");
    QTest::addColumn<QString>("Insert");
    QTest::addColumn<int>("After"); // the size afterwards
    QTest::addColumn<bool>("Refused");
    const QString Big(40000, 'y');
    QTest::newRow("type, one under") << 29998 << 0 << false << "type"
                                     << "a" << 29999 << false;
    QTest::newRow("type, at the limit") << 29999 << 0 << false << "type"
                                        << "a" << 29999 << true;
    QTest::newRow("type over a selection") << 29999 << 1 << false << "type"
                                           << "a" << 29999 << false;
    QTest::newRow("type, Cyrillic at the limit")
        << 29999 << 0 << false << "type" << QString::fromUtf8("Ж") << 29999 << true;
    // A line typed after the text's last line end is saved with one more.
    QTest::newRow("type on the empty last line") << 29996 << 0 << true << "type"
                                                 << "a" << 29999 << false;
    QTest::newRow("type on the empty last line, at the limit") << 29997 << 0 << true << "type"
                                                               << "a" << 29997 << true;
    QTest::newRow("paste a line and its end at the end") << 29996 << 0 << true << "paste"
                                                         << "a\n"
                                                         << 29999 << false;
    QTest::newRow("enter, two under") << 29997 << 0 << false << "enter"
                                      << "" << 29999 << false;
    QTest::newRow("enter, one under") << 29998 << 0 << false << "enter"
                                      << "" << 29998 << true;
    QTest::newRow("keypad enter, two under") << 29997 << 0 << false << "enter"
                                             << "keypad" << 29999 << false;
    QTest::newRow("keypad enter, one under") << 29998 << 0 << false << "enter"
                                             << "keypad" << 29998 << true;
    QTest::newRow("shift+return, one under") << 29998 << 0 << false << "enter"
                                             << "shift" << 29998 << true;
    QTest::newRow("paste, fits") << 29995 << 0 << false << "paste"
                                 << "a\nb" << 29999 << false;
    QTest::newRow("paste, a line end passes") << 29996 << 0 << false << "paste"
                                              << "a\nb" << 29996 << true;
    QTest::newRow("paste, 40000 on an empty line")
        << 2 << 0 << false << "paste" << Big << 2 << true;
    QTest::newRow("paste over a selection, fits") << 29999 << 5 << false << "paste"
                                                  << "abcde" << 29999 << false;
    // The line end selected is a CR LF: two characters go with it.
    QTest::newRow("paste over the last line end, fits") << 29997 << 1 << true << "paste"
                                                        << "ab" << 29999 << false;
    QTest::newRow("drop, fits") << 29990 << 0 << false << "drop"
                                << "abc" << 29993 << false;
    QTest::newRow("drop, passes") << 29990 << 0 << false << "drop" << QString(10, 'd') << 29990
                                  << true;
    QTest::newRow("drop, 40000") << 2 << 0 << false << "drop" << Big << 2 << true;
    QTest::newRow("input method, fits")
        << 29998 << 0 << false << "commit" << QString::fromUtf8("й") << 29999 << false;
    QTest::newRow("input method, recomposing the character before the caret")
        << 29999 << 0 << false << "recompose" << QString::fromUtf8("й") << 29999 << false;
    QTest::newRow("input method, before the character before the caret, at the limit")
        << 29999 << 0 << false << "commit before" << QString::fromUtf8("й") << 29999 << true;
    QTest::newRow("input method, recomposing over a selection")
        << 29999 << 2 << false << "recompose" << QString::fromUtf8("й") << 29997 << false;
    QTest::newRow("input method, recomposing the character after the caret, at the limit")
        << 29999 << 0 << false << "recompose after" << QString::fromUtf8("й") << 29999 << false;
    // The text then ends without a line end, which its file is given.
    QTest::newRow("input method, recomposing the last two characters, at the limit")
        << 29999 << 0 << true << "recompose the last" << QString::fromUtf8("й") << 29998 << false;
    // After the line end, at the end of the text, a line of its own that the
    // save ends with one more CR LF.
    QTest::newRow("input method, at the end of the text from the line before, fits")
        << 29996 << 0 << false << "commit after" << QString::fromUtf8("й") << 29999 << false;
    QTest::newRow("input method, at the end of the text from the line before, passes")
        << 29997 << 0 << false << "commit after" << QString::fromUtf8("й") << 29997 << true;
    QTest::newRow("input method, at the limit")
        << 29999 << 0 << false << "commit" << QString::fromUtf8("й") << 29999 << true;
    // A line or paragraph separator is saved as CR LF, as Return is.
    QTest::newRow("type U+2029, one under")
        << 29998 << 0 << false << "type" << ParagraphSeparator << 29998 << true;
    QTest::newRow("type U+2028, one under")
        << 29998 << 0 << false << "type" << LineSeparator << 29998 << true;
    QTest::newRow("type U+2029, two under")
        << 29997 << 0 << false << "type" << ParagraphSeparator << 29999 << false;
    QTest::newRow("type U+2028 over a selection, one under")
        << 29998 << 1 << false << "type" << LineSeparator << 29999 << false;
    QTest::newRow("input method U+2028, one under")
        << 29998 << 0 << false << "commit" << LineSeparator << 29998 << true;
    QTest::newRow("input method, a letter and U+2029, two under")
        << 29997 << 0 << false << "commit"
        << "a" + ParagraphSeparator << 29997 << true;
    QTest::newRow("paste U+2028, one under")
        << 29998 << 0 << false << "paste" << LineSeparator << 29998 << true;
    // The text document takes the marks U+FDD0 and U+FDD1 for line breaks.
    QTest::newRow("paste U+FDD0, one under")
        << 29998 << 0 << false << "paste" << QString(QChar(0xFDD0)) << 29998 << true;
    QTest::newRow("input method U+FDD1, one under")
        << 29998 << 0 << false << "commit" << QString(QChar(0xFDD1)) << 29998 << true;
    QTest::newRow("drop U+2029, one under")
        << 29998 << 0 << false << "drop" << ParagraphSeparator << 29998 << true;
}

void tst_sizelimit::edits() {
    QFETCH(int, Size);
    QFETCH(int, Selected);
    QFETCH(bool, OnLastLine);
    QFETCH(QString, Action);
    QFETCH(QString, Insert);
    QFETCH(int, After);
    QFETCH(bool, Refused);
    const QString Before = TextOfSize(Size);
    Window->txtText->SetText(Before);
    Window->SetChanged(false);
    PutCaret(OnLastLine ? Size - 1 : Size - 2, Selected);

    Act(Action, Insert);
    if (QTest::currentTestFailed())
        return;
    const QString Text = Window->txtText->Text();
    QCOMPARE(LoadedSize(Text), qsizetype(After));
    QCOMPARE(Window->IsChanged(), !Refused);
    if (Refused) {
        QCOMPARE(Text, Before);
        return;
    }
    // What was let in is saved, and opens again as it was.
    DialogCatcher Catcher;
    const QString Path = Dir->filePath("saved.txt");
    QVERIFY(Window->SaveText(Path));
    QVERIFY(Window->LoadText(Path));
    QCOMPARE(LoadedSize(Window->txtText->Text()), qsizetype(After));
    QCOMPARE(Catcher.Dialogs.size(), 0);
}

void tst_sizelimit::separatorsAreLines_data() {
    QTest::addColumn<QString>("Action");
    QTest::addColumn<QString>("Separator");
    for (const char *Action : {"type", "commit", "paste", "drop"}) {
        QTest::addRow("%s U+2028", Action) << Action << LineSeparator;
        QTest::addRow("%s U+2029", Action) << Action << ParagraphSeparator;
    }
}

// A separator taken in, however it came, is a line break of the text from
// then on: the caret stands on the line it began, and the edits after it
// are counted with it as CR LF, up to the limit and no further.
void tst_sizelimit::separatorsAreLines() {
    QFETCH(QString, Action);
    QFETCH(QString, Separator);
    Window->txtText->SetText(TextOfSize(29994));
    PutCaret(29992);
    Act(Action, Separator);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(Window->txtText->Text(), QString(29992, 'x') + "\r\n\r\n");
    float Col = 0, Row = 0;
    modMisc::GetRowCol(Window->txtText, Col, Row);
    QCOMPARE(Row, 2.0f);
    QCOMPARE(Col, 1.0f);
    Act("type", "abcd");
    const QByteArray Kept = QByteArray(29992, 'x') + "\r\nabc\r\n";
    QCOMPARE(Window->txtText->Text(), QString::fromLatin1(Kept));
    DialogCatcher Catcher;
    const QString Path = Dir->filePath("separated.txt");
    QVERIFY(Window->SaveText(Path));
    QCOMPARE(ReadBytes(Path), Kept);
    QVERIFY(Window->LoadText(Path));
    QCOMPARE(Window->txtText->Text(), QString::fromLatin1(Kept));
    QCOMPARE(Catcher.Dialogs.size(), 0);
}

// A file of 29997 characters loads at 29999 with its line end; it can be
// edited down and up again to that size and saved, and opens again.
void tst_sizelimit::documentAtTheEdgeEditsAndSaves() {
    const QString Path = Dir->filePath("edge.txt");
    QVERIFY(WriteBytes(Path, QByteArray(29997, 'x')));
    DialogCatcher Catcher;
    Catcher.Expect(DialogCatcher::Type(Path));
    Window->Toolbar->findChild<QToolButton *>("open")->click();
    QCOMPARE(Window->FileName(), Path);
    Window->txtText->setFocus();
    QTest::keyClick(Window->txtText, Qt::Key_End);
    QTest::keyClick(Window->txtText, Qt::Key_Backspace);
    QCOMPARE(Window->IsChanged(), true);
    QTest::keyClicks(Window->txtText, "yz");
    QCOMPARE(Window->txtText->Text(), QString(29996, 'x') + "y\r\n");
    Window->Toolbar->findChild<QToolButton *>("save")->click();
    QCOMPARE(Window->IsChanged(), false);
    QCOMPARE(ReadBytes(Path), QByteArray(29996, 'x') + "y\r\n");
    Catcher.Expect(DialogCatcher::Type(Path));
    Window->Toolbar->findChild<QToolButton *>("open")->click();
    QCOMPARE(Catcher.Unexpected, 0);
    QCOMPARE(Catcher.Dialogs.size(), 2);
    QCOMPARE(Window->txtText->Text(), QString(29996, 'x') + "y\r\n");
}

// Undo and Redo only step between texts the text area already held: a
// refused edit leaves nothing for them to take back.
void tst_sizelimit::undoAndRedoAfterARefusal() {
    Window->txtText->SetText(TextOfSize(29990));
    Window->SetChanged(false);
    // Loading leaves nothing to undo.
    QTest::keyClick(Window->txtText, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Window->IsChanged(), false);
    PutCaret(29988);
    QTest::keyClicks(Window->txtText, "123456789");
    QCOMPARE(LoadedSize(Window->txtText->Text()), 29999);
    QGuiApplication::clipboard()->setText("more");
    QTest::keyClick(Window->txtText, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(Window->txtText, Qt::Key_Return);
    QCOMPARE(LoadedSize(Window->txtText->Text()), 29999);
    QTest::keyClick(Window->txtText, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Window->txtText->Text(), TextOfSize(29990));
    QTest::keyClick(Window->txtText, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Window->txtText->Text(), QString(29988, 'x') + "123456789\r\n");
    QTest::keyClicks(Window->txtText, "0");
    QCOMPARE(LoadedSize(Window->txtText->Text()), 29999);
}

namespace {

// Counts the drag moves a widget takes.
class DragMoves : public QObject {
public:
    explicit DragMoves(QWidget *Target) { Target->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject *, QEvent *Event) override {
        Count += Event->type() == QEvent::DragMove;
        return false;
    }
};

} // namespace

// A selection dragged with the mouse to another place in the text moves
// it: the text keeps its size, so a move one character under the limit is
// let in, where the same characters dropped from elsewhere would pass it;
// a move onto the empty last line leaves a text without its last line end,
// which its file is given, and is refused at the limit. The drag is the
// window system's own, which the offscreen platform does not run.
void tst_sizelimit::dragMoveNearTheLimit_data() {
    QTest::addColumn<bool>("ToTheEnd");
    QTest::addColumn<bool>("Refused");
    QTest::newRow("inside the line") << false << false;
    QTest::newRow("onto the empty last line, past the limit") << true << true;
}

void tst_sizelimit::dragMoveNearTheLimit() {
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("a drag needs a window system that runs it (tst_sizelimit_xcb)");
    platform::TextBox *Text = Window->txtText;
    const QString Rest = QString(29999 - 8 - 2, 'x') + "\r\n";
    Text->SetText("abcdefgh" + Rest);
    Window->SetChanged(false);
    PutCaret(3, 3);
    QWidget *Area = Text->viewport();
    QWindow *Shown = Window->windowHandle();
    auto AtChar = [&](int Position) {
        QTextCursor At = Text->textCursor();
        At.setPosition(Position);
        return Area->mapTo(Window, Text->cursorRect(At).center());
    };
    QFETCH(bool, ToTheEnd);
    QFETCH(bool, Refused);
    const QPoint From = AtChar(1) + QPoint(2, 0);
    const QPoint To = AtChar(ToTheEnd ? Text->document()->characterCount() - 1 : 6);
    DragMoves Moves(Area);
    bool Dropped = false;
    // The drag runs an event loop of its own from the move that starts it
    // on: the rest of the gesture is made from within that loop. Each move
    // is answered by the window system before the next is sent.
    QTimer Gesture;
    Gesture.setInterval(10);
    connect(&Gesture, &QTimer::timeout, this, [&] {
        if (Text->findChild<QDrag *>() == nullptr)
            return;
        Gesture.stop();
        for (int Step = 1; Step <= 4; ++Step) {
            QTest::mouseMove(Shown, From + (To - From) * Step / 4);
            if (!QTest::qWaitFor([&] { return Moves.Count >= Step; }, 2000))
                break;
        }
        QTest::mouseRelease(Shown, Qt::LeftButton, {}, To);
        Dropped = true;
    });
    QTest::mousePress(Shown, Qt::LeftButton, {}, From);
    Gesture.start();
    QTest::mouseMove(Shown, From + QPoint(QApplication::startDragDistance() + 4, 0));
    QTRY_VERIFY(Dropped);
    QVERIFY(Moves.Count >= 4);
    QCOMPARE(Text->Text(), Refused ? "abcdefgh" + Rest : "defabcgh" + Rest);
    QCOMPARE(Window->IsChanged(), !Refused);
}

void tst_sizelimit::savingIsNeverRefusedForSize() {
    Window->txtText->SetText(QString(40000, 'x'));
    DialogCatcher Catcher;
    const QString Path = Dir->filePath("large.txt");
    QVERIFY(Window->SaveText(Path));
    QCOMPARE(ReadBytes(Path), QByteArray(40000, 'x') + "\r\n");
    QCOMPARE(Catcher.Dialogs.size(), 0);
}

SCRIVLO_TEST_MAIN(tst_sizelimit)
#include "tst_sizelimit.moc"
