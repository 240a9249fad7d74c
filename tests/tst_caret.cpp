#include "editor/fTextEdit.h"
#include "paintcounter.h"
#include "pending.h"
#include "scrolling.h"
#include "testmain.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class tst_caret : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsEmpty();
    void rowAndColumn_data();
    void rowAndColumn();
    void everyEventShowsCaret_data();
    void everyEventShowsCaret();
    void typingShowsCaret();
    void keyDownShowsItsEffect_data();
    void keyDownShowsItsEffect();
    void changeShowsModified();
    void scrollingMovesOnlyTheRuler_data();
    void scrollingMovesOnlyTheRuler();
    void typingDoesNotRedrawRuler();
    void editThatKeepsTheCaretShowsItsNewLine();
    void contextMenuEditShowsCaret_data();
    void contextMenuEditShowsCaret();

private:
    QString Panel(const char *Key) const;
    void Select(int Anchor, int Position);
    fTextEdit *Window = nullptr;
};

void tst_caret::init() {
    Window = new fTextEdit;
    Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(Window));
    Window->txtText->setFocus();
}

void tst_caret::cleanup() {
    delete Window;
    Window = nullptr;
}

QString tst_caret::Panel(const char *Key) const {
    return Window->Status->Panel(QLatin1String(Key)).Text();
}

// Anchor and Position count one character for each line break, as the
// text area's own cursor does; the caret ends at Position.
void tst_caret::Select(int Anchor, int Position) {
    QTextCursor Cursor = Window->txtText->textCursor();
    Cursor.setPosition(Anchor);
    Cursor.setPosition(Position, QTextCursor::KeepAnchor);
    Window->txtText->setTextCursor(Cursor);
}

void tst_caret::startsEmpty() {
    QCOMPARE(Panel("modified"), QString());
    QCOMPARE(Panel("row"), QString());
    QCOMPARE(Panel("col"), QString());
}

void tst_caret::rowAndColumn_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<int>("Anchor");
    QTest::addColumn<int>("Position");
    QTest::addColumn<QString>("Row");
    QTest::addColumn<QString>("Col");
    const QString Two = QStringLiteral("abc\r\ndefgh");
    const QString Three = QStringLiteral("abcdef\r\nghi\r\njklmnop");
    QTest::newRow("start") << Two << 0 << 0 << "1"
                           << "1";
    QTest::newRow("after 3rd char of line 2") << Two << 7 << 7 << "2"
                                              << "4";
    QTest::newRow("end of 12-char line") << QStringLiteral("abcdefghijkl\r\nxyz") << 12 << 12 << "1"
                                         << "13";
    QTest::newRow("in line, rightwards") << QStringLiteral("abcdefghij") << 2 << 7 << "1"
                                         << "8";
    QTest::newRow("in line, leftwards") << QStringLiteral("abcdefghij") << 7 << 2 << "1"
                                        << "3";
    // Across lines the panels show where the caret is, not where the
    // selection starts.
    QTest::newRow("downwards into line 3") << Three << 2 << 15 << "3"
                                           << "5";
    QTest::newRow("upwards into line 1") << Three << 15 << 2 << "1"
                                         << "3";
    QTest::newRow("empty line 2") << QStringLiteral("ab\r\n\r\ncd") << 3 << 3 << "2"
                                  << "1";
    QTest::newRow("past 99 columns") << QString(120, QChar('x')) << 0 << 110 << "1"
                                     << "111";
}

void tst_caret::rowAndColumn() {
    QFETCH(QString, Text);
    QFETCH(int, Anchor);
    QFETCH(int, Position);
    Window->txtText->SetText(Text);
    Select(Anchor, Position);
    QTest::keyClick(Window->txtText, Qt::Key_Shift, Qt::ShiftModifier);
    QTEST(Panel("row"), "Row");
    QTEST(Panel("col"), "Col");
}

void tst_caret::everyEventShowsCaret_data() {
    QTest::addColumn<QString>("Event");
    QTest::newRow("key down") << "key down";
    QTest::newRow("key up") << "key up";
    QTest::newRow("mouse up") << "mouse up";
}

void tst_caret::everyEventShowsCaret() {
    QFETCH(QString, Event);
    Window->txtText->SetText(QStringLiteral("abc\r\ndefgh"));
    Select(6, 6);
    // Moving the caret from the program raises no event of its own.
    QCOMPARE(Panel("row"), QString());
    if (Event == QLatin1String("key down"))
        QTest::keyPress(Window->txtText, Qt::Key_Control);
    else if (Event == QLatin1String("key up"))
        QTest::keyRelease(Window->txtText, Qt::Key_Control);
    else
        QTest::mouseRelease(Window->txtText->viewport(), Qt::LeftButton, {},
                            Window->txtText->cursorRect().center());
    QCOMPARE(Panel("row"), QStringLiteral("2"));
    QCOMPARE(Panel("col"), QStringLiteral("3"));
}

void tst_caret::typingShowsCaret() {
    QTest::keyClicks(Window->txtText, QStringLiteral("hello"));
    QTest::keyClick(Window->txtText, Qt::Key_Return);
    QTest::keyClicks(Window->txtText, QStringLiteral("ab"));
    QCOMPARE(Panel("row"), QStringLiteral("2"));
    QCOMPARE(Panel("col"), QStringLiteral("3"));
    QTest::keyClick(Window->txtText, Qt::Key_Up);
    QCOMPARE(Panel("row"), QStringLiteral("1"));
    QCOMPARE(Panel("col"), QStringLiteral("3"));
    // A click places the caret and the release shows it.
    QTextCursor End = Window->txtText->textCursor();
    End.setPosition(5);
    const QPoint AfterHello = Window->txtText->cursorRect(End).center();
    QTest::mouseClick(Window->txtText->viewport(), Qt::LeftButton, {}, AfterHello);
    QCOMPARE(Panel("row"), QStringLiteral("1"));
    QCOMPARE(Panel("col"), QStringLiteral("6"));
}

void tst_caret::keyDownShowsItsEffect_data() {
    QTest::addColumn<int>("Key");
    QTest::addColumn<QString>("Row");
    QTest::addColumn<QString>("Col");
    // From the caret after "ab" on the second line of "abc", "abcd".
    QTest::newRow("letter") << int(Qt::Key_X) << "2"
                            << "4";
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << "2"
                               << "2";
    QTest::newRow("right") << int(Qt::Key_Right) << "2"
                           << "4";
    QTest::newRow("up") << int(Qt::Key_Up) << "1"
                        << "3";
    QTest::newRow("return") << int(Qt::Key_Return) << "3"
                            << "1";
}

// The panels show where the key took the caret while the key is still
// down, so the new column comes with the new character, in the same paint:
// the key up that follows has nothing left to change and repaints neither
// panel.
void tst_caret::keyDownShowsItsEffect() {
    QFETCH(int, Key);
    Window->txtText->SetText(QStringLiteral("abc\r\nabcd"));
    Select(6, 6);
    QTest::keyClick(Window->txtText, Qt::Key_Shift, Qt::ShiftModifier);
    QCOMPARE(Panel("col"), QStringLiteral("3"));
    QTest::keyPress(Window->txtText, Qt::Key(Key));
    QTEST(Panel("row"), "Row");
    QTEST(Panel("col"), "Col");
    PaintPending(Window);
    PaintCounter RowPaints(Window->Status->Panel(QStringLiteral("row")).Widget());
    PaintCounter ColPaints(Window->Status->Panel(QStringLiteral("col")).Widget());
    QTest::keyRelease(Window->txtText, Qt::Key(Key));
    PaintPending(Window);
    QTEST(Panel("row"), "Row");
    QTEST(Panel("col"), "Col");
    QCOMPARE(RowPaints.Count, 0);
    QCOMPARE(ColPaints.Count, 0);
}

// A paste over a selection that crossed a line break can leave the caret
// at the same place in the text, on another line: the panels follow the
// line, not the place.
void tst_caret::editThatKeepsTheCaretShowsItsNewLine() {
    Window->txtText->SetText(QStringLiteral("a\r\nbc"));
    QTest::keyClick(Window->txtText, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(Window->txtText, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(Panel("row"), QStringLiteral("2"));
    QCOMPARE(Panel("col"), QStringLiteral("2"));
    QGuiApplication::clipboard()->setText(QStringLiteral("xyz"));
    QTest::keyClick(Window->txtText, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Window->txtText->Text(), QStringLiteral("xyzc"));
    QCOMPARE(Panel("row"), QStringLiteral("1"));
    QCOMPARE(Panel("col"), QStringLiteral("4"));
}

void tst_caret::changeShowsModified() {
    Window->txtText->SetText(QStringLiteral("loaded"));
    QCOMPARE(Window->IsChanged(), true);
    QCOMPARE(Panel("modified"), QStringLiteral("Modified"));
    Window->SetChanged(false);
    QCOMPARE(Window->IsChanged(), false);
    QCOMPARE(Panel("modified"), QString());
    QTest::keyClicks(Window->txtText, QStringLiteral("x"));
    QCOMPARE(Window->IsChanged(), true);
    QCOMPARE(Panel("modified"), QStringLiteral("Modified"));
    // A change alone does not move the panels of the caret.
    Window->SetChanged(false);
    Window->txtText->SetText(QStringLiteral("a\r\nb"));
    QCOMPARE(Panel("modified"), QStringLiteral("Modified"));
    QCOMPARE(Panel("row"), QStringLiteral("1"));
    QCOMPARE(Panel("col"), QStringLiteral("2"));
}

void tst_caret::scrollingMovesOnlyTheRuler_data() {
    QTest::addColumn<QString>("Action");
    QTest::newRow("arrow click") << "arrow";
    QTest::newRow("page click") << "page";
    QTest::newRow("slider drag") << "drag";
    QTest::newRow("wheel") << "wheel";
}

// Whatever scrolls the text sideways hands the new position to the ruler
// at once; the row and column panels keep showing where the caret was at
// the last key or mouse-up.
void tst_caret::scrollingMovesOnlyTheRuler() {
    QFETCH(QString, Action);
    Window->txtText->SetText(QString(200, QChar('x')));
    QTest::keyClick(Window->txtText, Qt::Key_Right);
    // The caret moves on without a key or mouse-up: the panels stay at
    // column 2 until the next one.
    Select(5, 5);
    // Whatever the set-up left to paint is painted now, before the count.
    Window->repaint();
    QCOMPARE(Window->HScrollPos(), 0);
    const QImage Unscrolled = ShownOnScreen(Window->picRuler);
    PaintCounter Paints(Window->picRuler);

    QScrollBar *Bar = Window->txtText->horizontalScrollBar();
    if (Action == QLatin1String("arrow"))
        Scrolling::Click(Bar, QStyle::SC_ScrollBarAddLine);
    else if (Action == QLatin1String("page"))
        Scrolling::Click(Bar, QStyle::SC_ScrollBarAddPage);
    else if (Action == QLatin1String("drag"))
        Scrolling::Drag(Bar, 40);
    else
        Scrolling::Wheel(Window->txtText->viewport(), 2);
    const qint32 Pos = Window->txtText->HScrollPos();
    QVERIFY(Pos > 0);
    QCOMPARE(Window->HScrollPos(), Pos);
    QTRY_VERIFY(Paints.Count >= 1);
    QTRY_VERIFY(ShownOnScreen(Window->picRuler) != Unscrolled);
    QCOMPARE(Panel("row"), QStringLiteral("1"));
    QCOMPARE(Panel("col"), QStringLiteral("2"));

    // The next key writes the panels and leaves the ruler as it is.
    QCOMPARE(PaintsToRest(Window->picRuler), 0);
    const QImage Scrolled = ShownOnScreen(Window->picRuler);
    Paints.Clear();
    QTest::keyClick(Window->txtText, Qt::Key_Shift, Qt::ShiftModifier);
    QCOMPARE(Panel("col"), QStringLiteral("6"));
    QCOMPARE(Window->HScrollPos(), Pos);
    QCOMPARE(PaintsToRest(Window->picRuler), 0);
    QCOMPARE(Paints.Count, 0);
    QCOMPARE(ShownOnScreen(Window->picRuler), Scrolled);
}

void tst_caret::typingDoesNotRedrawRuler() {
    // Whatever showing the window left to paint (the expose that follows
    // the first show included) is painted now.
    QCoreApplication::processEvents();
    Window->repaint();
    const QImage Ruler = ShownOnScreen(Window->picRuler);
    QSignalSpy Paints(Window->picRuler, &platform::PictureBox::Paint);
    PaintCounter Painted(Window->picRuler);
    QTest::keyClicks(Window->txtText, QStringLiteral("short line"));
    QTest::keyClick(Window->txtText, Qt::Key_Return);
    QTest::keyClicks(Window->txtText, QStringLiteral("and more"));
    QTest::keyClick(Window->txtText, Qt::Key_Home);
    QCOMPARE(PaintsToRest(Window->picRuler), 0);
    QCOMPARE(Panel("col"), QStringLiteral("1"));
    QCOMPARE(Paints.count(), 0);
    QCOMPARE(Painted.Count, 0);
    QCOMPARE(ShownOnScreen(Window->picRuler), Ruler);
}

void tst_caret::contextMenuEditShowsCaret_data() {
    QTest::addColumn<QString>("Item");
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QString>("Col");
    // "hello" with its first letter selected: Col 2 before the menu.
    QTest::newRow("paste") << "Paste"
                           << "XYZello"
                           << "4";
    QTest::newRow("delete") << "Delete"
                            << "ello"
                            << "1";
}

// The menu's items are chosen with the mouse, so no key comes up in the
// text afterwards: the panels follow the edit as the menu closes.
void tst_caret::contextMenuEditShowsCaret() {
    QFETCH(QString, Item);
    QTest::keyClicks(Window->txtText, "hello");
    QGuiApplication::clipboard()->setText("XYZ");
    Select(0, 1);
    QTest::keyRelease(Window->txtText, Qt::Key_Shift);
    QCOMPARE(Panel("col"), QStringLiteral("2"));
    bool Chosen = false;
    QTimer::singleShot(0, [&] {
        auto *Menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(Menu != nullptr);
        for (QAction *Action : Menu->actions())
            if (Action->text().remove(u'&').startsWith(Item)) {
                QTest::mouseClick(Menu, Qt::LeftButton, {}, Menu->actionGeometry(Action).center());
                Chosen = true;
                return;
            }
        Menu->close();
    });
    QWidget *Viewport = Window->txtText->viewport();
    const QPoint At(30, 10);
    QContextMenuEvent Event(QContextMenuEvent::Mouse, At, Viewport->mapToGlobal(At));
    QCoreApplication::sendEvent(Viewport, &Event);
    QTRY_VERIFY(Chosen);
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    QTEST(Window->txtText->Text(), "Text");
    QTEST(Panel("col"), "Col");
}

SCRIVLO_TEST_MAIN(tst_caret)
#include "tst_caret.moc"
