#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "testfiles.h"
#include "testmain.h"

#include <QApplication>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// Every command from the keyboard alone: the focus goes from the text to
// the tool bar and back with key events only, and a focused button runs
// its command.
class tst_keyboard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void focusWalk_data();
    void focusWalk();
    void focusedButtonIsMarked();
    void clickLeavesFocusInText();
    void keyRunsButton_data();
    void keyRunsButton();
    void saveAsFromKeyboard();
    void escapeFromBarEnteredFromNowhere();

private:
    // The focused widget's key: a button's, or "text" for the text area.
    QString Focused() const;
    void Press(const QString &Keys);

    fTextEdit *Window = nullptr;
};

void tst_keyboard::init() {
    Window = new fTextEdit;
    Window->show();
    // The window opens with the caret in the text, as a person who starts
    // the editor and types expects.
    QVERIFY(QTest::qWaitForWindowActive(Window));
    QCOMPARE(Focused(), QStringLiteral("text"));
}

void tst_keyboard::cleanup() {
    delete Window;
    Window = nullptr;
}

QString tst_keyboard::Focused() const {
    QWidget *Focus = QApplication::focusWidget();
    if (Focus == Window->txtText)
        return QStringLiteral("text");
    for (const QString Key : {"new", "open", "save", "saveas", "print"})
        if (Window->Toolbar->findChild<QToolButton *>(Key) == Focus)
            return Key;
    return Focus == nullptr ? QStringLiteral("none")
                            : QString::fromLatin1(Focus->metaObject()->className());
}

// Keys, blank-separated, each sent to whatever has the focus then:
// "ctrl+tab", "ctrl+shift+tab", "down", "up", "left", "right", "esc",
// "space", "enter", or "tab".
void tst_keyboard::Press(const QString &Keys) {
    for (const QString &Name : Keys.split(u' ', Qt::SkipEmptyParts)) {
        Qt::KeyboardModifiers Modifiers;
        QString Key = Name;
        if (Key.startsWith("ctrl+")) {
            Modifiers |= Qt::ControlModifier;
            Key = Key.mid(5);
        }
        if (Key.startsWith("shift+")) {
            Modifiers |= Qt::ShiftModifier;
            Key = Key.mid(6);
        }
        const QHash<QString, Qt::Key> Codes = {
            {"tab", Qt::Key_Tab},     {"down", Qt::Key_Down},    {"up", Qt::Key_Up},
            {"left", Qt::Key_Left},   {"right", Qt::Key_Right},  {"esc", Qt::Key_Escape},
            {"space", Qt::Key_Space}, {"enter", Qt::Key_Return},
        };
        QVERIFY2(Codes.contains(Key), qPrintable(Name));
        QWidget *Target = QApplication::focusWidget();
        QVERIFY(Target != nullptr);
        QTest::keyClick(Target, Codes[Key], Modifiers);
    }
}

void tst_keyboard::focusWalk_data() {
    QTest::addColumn<QString>("Keys");
    QTest::addColumn<QString>("Expected");
    QTest::newRow("ctrl+tab reaches the bar") << "ctrl+tab"
                                              << "new";
    QTest::newRow("down walks the buttons") << "ctrl+tab down"
                                            << "open";
    QTest::newRow("down skips the separators") << "ctrl+tab down down"
                                               << "save";
    QTest::newRow("down to the last") << "ctrl+tab down down down down"
                                      << "print";
    QTest::newRow("down wraps round") << "ctrl+tab down down down down down"
                                      << "new";
    QTest::newRow("up wraps round") << "ctrl+tab up"
                                    << "print";
    QTest::newRow("right and left") << "ctrl+tab right right left"
                                    << "open";
    QTest::newRow("escape goes back") << "ctrl+tab down esc"
                                      << "text";
    QTest::newRow("ctrl+tab goes back") << "ctrl+tab down down ctrl+tab"
                                        << "text";
    QTest::newRow("ctrl+shift+tab reaches the last") << "ctrl+shift+tab"
                                                     << "print";
    QTest::newRow("and back again") << "ctrl+shift+tab ctrl+shift+tab"
                                    << "text";
    QTest::newRow("tab stays in the text") << "tab"
                                           << "text";
    QTest::newRow("there and back twice") << "ctrl+tab esc ctrl+tab down"
                                          << "open";
}

void tst_keyboard::focusWalk() {
    QFETCH(QString, Keys);
    QFETCH(QString, Expected);
    Press(Keys);
    QCOMPARE(Focused(), Expected);
    // Going back puts the caret where it was: only Tab typed anything.
    QCOMPARE(Window->txtText->Text(), Keys == "tab" ? QStringLiteral("\t") : QString());
}

void tst_keyboard::focusedButtonIsMarked() {
    // What the user sees of the bar with the focus on the text, then on
    // each button: every picture differs from the one before.
    QImage Before = Window->Toolbar->grab().toImage();
    // Each button as it looks before the keyboard ever came to it.
    QHash<QString, QImage> Unfocused;
    for (const QString Key : {"new", "open", "save", "saveas", "print"})
        Unfocused[Key] = Window->Toolbar->findChild<QToolButton *>(Key)->grab().toImage();
    Press("ctrl+tab");
    for (const char *Key : {"new", "open", "save", "saveas", "print"}) {
        QCOMPARE(Focused(), QLatin1String(Key));
        QToolButton *Button = Window->Toolbar->findChild<QToolButton *>(Key);
        const QImage Marked = Button->grab().toImage();
        const QImage Bar = Window->Toolbar->grab().toImage();
        QVERIFY2(Bar != Before, Key);
        // The mark stands out: a frame round the button, of pixels that
        // differ plainly in brightness from the button's look without the
        // focus, which it takes again once the focus has left.
        const QImage &Plain = Unfocused[Key];
        QCOMPARE(Plain.size(), Marked.size());
        int Strong = 0;
        for (int y = 0; y < Plain.height(); ++y)
            for (int x = 0; x < Plain.width(); ++x)
                Strong += qAbs(qGray(Plain.pixel(x, y)) - qGray(Marked.pixel(x, y))) > 48;
        QVERIFY2(Strong >= Plain.width() + Plain.height(), Key);
        Button->clearFocus();
        QVERIFY2(Button->grab().toImage() == Plain, Key);
        Button->setFocus(Qt::TabFocusReason);
        Before = Bar;
        Press("down");
    }
}

void tst_keyboard::clickLeavesFocusInText() {
    DialogCatcher Catcher;
    Catcher.Expect(DialogCatcher::Press(QMessageBox::Ok));
    QTest::mouseClick(Window->Toolbar->findChild<QToolButton *>("print"), Qt::LeftButton);
    QCOMPARE(Catcher.Dialogs.size(), 1);
    Window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Window));
    QCOMPARE(Focused(), QStringLiteral("text"));
}

void tst_keyboard::keyRunsButton_data() {
    QTest::addColumn<QString>("Keys");
    QTest::addColumn<QString>("Title");
    QTest::newRow("space on print") << "ctrl+tab up space"
                                    << "Quorvel";
    QTest::newRow("enter on print") << "ctrl+tab up enter"
                                    << "Quorvel";
    QTest::newRow("enter on open") << "ctrl+tab down enter"
                                   << "Edit file";
    QTest::newRow("space on save") << "ctrl+tab down down space"
                                   << "Save File As ...";
}

void tst_keyboard::keyRunsButton() {
    QFETCH(QString, Keys);
    QFETCH(QString, Title);
    DialogCatcher Catcher;
    Catcher.Expect(DialogCatcher::Cancel());
    Press(Keys);
    QCOMPARE(Catcher.Dialogs.size(), 1);
    QCOMPARE(Catcher.Dialogs[0].Title, Title);
    QCOMPARE(Catcher.Unexpected, 0);
    // Once the window is active again, as a window manager makes it, the
    // keys go to the text.
    Window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Window));
    QCOMPARE(Focused(), QStringLiteral("text"));
    QTest::keyClicks(QApplication::focusWidget(), "go on");
    QCOMPARE(Window->txtText->Text(), QStringLiteral("go on"));
}

void tst_keyboard::saveAsFromKeyboard() {
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    DialogCatcher Catcher;
    Catcher.Expect(DialogCatcher::Type(Dir.filePath("notes")));
    QTest::keyClicks(Window->txtText, "typed");
    Press("ctrl+tab down down down");
    QCOMPARE(Focused(), QStringLiteral("saveas"));
    Press("enter");
    QCOMPARE(Catcher.Dialogs.size(), 1);
    QVERIFY(Catcher.Dialogs[0].Saving);
    QCOMPARE(Catcher.Unexpected, 0);
    QCOMPARE(ReadBytes(Dir.filePath("notes.TXT")), QByteArray("typed\r\n"));
    QCOMPARE(Window->windowHandle()->title(), "Scrivlo / " + Dir.filePath("notes.TXT"));
    Window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Window));
    QCOMPARE(Focused(), QStringLiteral("text"));
}

void tst_keyboard::escapeFromBarEnteredFromNowhere() {
    // The bar reached while no control of the window had the focus: Escape
    // still goes to the text, not to whatever follows the bar.
    Window->txtText->clearFocus();
    QCOMPARE(Focused(), QStringLiteral("none"));
    Window->Toolbar->findChild<QToolButton *>("save")->setFocus(Qt::TabFocusReason);
    QCOMPARE(Focused(), QStringLiteral("save"));
    Press("esc");
    QCOMPARE(Focused(), QStringLiteral("text"));
}

SCRIVLO_TEST_MAIN(tst_keyboard)
#include "tst_keyboard.moc"
