/*
 * Drives the real toolbar and inspects the dialogs that come up in answer. For each data row
 * init() opens a fresh window and folder and cleanup() removes them. A test queues handlers on a
 * DialogCatcher, then clicks a toolbar button; the handler measures the dialog with Look() while
 * it is still shown, keeps the result in a local Seen and closes the dialog. The checks read that
 * copy after the click.
 */
#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "testfiles.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

// Where the program's message boxes and dialogs open, and what they carry:
// each belongs to the editor window, however it was reached, fits the
// screen and shows the application's icon.
class tst_dialogowner : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void boxBelongsToWindow_data();
    void boxBelongsToWindow();
    void fileDialogFitsScreen_data();
    void fileDialogFitsScreen();

private:
    fTextEdit *Window = nullptr;
    QTemporaryDir *Dir = nullptr;
};

namespace {

// What the user sees of a shown dialog.
struct Seen {
    // Stays null when the dialog was never exposed, so the comparison with the window's handle
    // fails instead of passing on empty data.
    QWindow *Transient = nullptr;
    QRect Frame;
    QImage Icon;
    QList<QRect> Controls; // the buttons and lists, in screen coordinates
    QRect Screen;
};

// Must run before the dialog is closed: visibility, frame and screen positions are read from the
// live widgets.
Seen Look(QDialog *Dialog) {
    Seen Result;
    if (!QTest::qWaitForWindowExposed(Dialog))
        return Result;
    Result.Transient = Dialog->windowHandle()->transientParent();
    // The frame includes the title bar and borders, so fitting the screen is judged for them too.
    Result.Frame = Dialog->frameGeometry();
    // Icons have no comparison of their own, so both sides are rendered at 32 by 32 and compared
    // as images.
    Result.Icon = Dialog->windowIcon().pixmap(32, 32).toImage();
    Result.Screen = Dialog->screen()->availableGeometry();
    for (QWidget *Control : Dialog->findChildren<QWidget *>())
        if (Control->isVisible() &&
            (qobject_cast<QAbstractButton *>(Control) || qobject_cast<QComboBox *>(Control)))
            Result.Controls << QRect(Control->mapToGlobal(QPoint(0, 0)), Control->size());
    return Result;
}

QImage AppIcon() {
    return QApplication::windowIcon().pixmap(32, 32).toImage();
}

} // namespace

void tst_dialogowner::init() {
    Dir = new QTemporaryDir;
    QVERIFY2(Dir->isValid(), qPrintable(Dir->errorString()));
    // Only the "open" row uses this file; choosing it there must lead to a message box.
    QVERIFY(WriteBytes(Dir->filePath("big.txt"), QByteArray(29998, 'x')));
    Window = new fTextEdit;
    // Showing the window also creates its native handle, which the tests compare with each
    // dialog's transient parent.
    Window->show();
    QVERIFY(QTest::qWaitForWindowActive(Window));
}

void tst_dialogowner::cleanup() {
    delete Window;
    delete Dir;
}

void tst_dialogowner::boxBelongsToWindow_data() {
    // Reached is the object name of the toolbar button to click and also selects the preparation
    // the row needs.
    QTest::addColumn<QString>("Reached");
    QTest::newRow("print notice") << "print";
    QTest::newRow("size limit, right after the Open dialog") << "open";
    QTest::newRow("save-changes prompt") << "new";
}

void tst_dialogowner::boxBelongsToWindow() {
    QFETCH(QString, Reached);
    // Away from the screen's centre, so that a box centred on the screen
    // is told from one centred over the window.
    Window->move(Window->screen()->availableGeometry().topLeft() + QPoint(20, 30));
    // A window manager may apply the move later, so the position is polled until it arrives.
    QTRY_COMPARE(Window->pos(), Window->screen()->availableGeometry().topLeft() + QPoint(20, 30));
    DialogCatcher Catcher;
    Seen Box;
    // The Open dialog comes up before the box, so its answer is queued first. This row therefore
    // sees two dialogs, which is why the checks below look at the last one.
    if (Reached == "open")
        Catcher.Expect(DialogCatcher::Type(Dir->filePath("big.txt")));
    // The typed text gives the window unsaved changes, without which there would be nothing to ask
    // about.
    if (Reached == "new")
        QTest::keyClicks(Window->txtText, "changed");
    Catcher.Expect([&Box](QDialog *Dialog) {
        Box = Look(Dialog);
        // No is taken where the box has it, which leaves a save prompt without saving; button()
        // returns null for a button the box lacks, and then Ok is pressed.
        auto *Message = qobject_cast<QMessageBox *>(Dialog);
        (Message->button(QMessageBox::No) ? Message->button(QMessageBox::No)
                                          : Message->button(QMessageBox::Ok))
            ->click();
    });
    QTest::mouseClick(Window->Toolbar->findChild<QToolButton *>(Reached), Qt::LeftButton);
    QCOMPARE(Catcher.Unexpected, 0);
    QCOMPARE(Catcher.Pending(), 0);
    QCOMPARE(Catcher.Dialogs.last().ClassName, QStringLiteral("QMessageBox"));
    QCOMPARE(Catcher.Dialogs.last().Title, QStringLiteral("Quorvel"));
    QCOMPARE(Box.Transient, Window->windowHandle());
    // Centres are whole pixels, so odd and even sizes can differ by rounding. An offset of (1, -1)
    // has length 2 and passes, (2, 1) has length 3 and fails.
    const QPoint Offset = Box.Frame.center() - Window->frameGeometry().center();
    QVERIFY2(
        Offset.manhattanLength() <= 2,
        qPrintable(
            QStringLiteral("box at %1,%2 of the window's centre").arg(Offset.x()).arg(Offset.y())));
    // Two null images compare equal, so a missing icon has to be ruled out first.
    QVERIFY(!Box.Icon.isNull());
    QCOMPARE(Box.Icon, AppIcon());
}

void tst_dialogowner::fileDialogFitsScreen_data() {
    QTest::addColumn<QString>("Key");
    QTest::addColumn<QString>("Corner");
    QTest::newRow("Open") << "open" << QString();
    QTest::newRow("Save As") << "saveas" << QString();
    // The dialog is larger than the window: centred over a window in the
    // screen's corner it would stand partly off the screen, and stands
    // against the edges it was pushed from instead.
    QTest::newRow("Open, window in the corner") << "open"
                                                << "top left";
    QTest::newRow("Save As, window in the corner") << "saveas"
                                                   << "top left";
    QTest::newRow("Open, window in the lower corner") << "open"
                                                      << "bottom right";
    QTest::newRow("Save As, window in the lower corner") << "saveas"
                                                         << "bottom right";
}

void tst_dialogowner::fileDialogFitsScreen() {
    QFETCH(QString, Key);
    QFETCH(QString, Corner);
    const QRect Room = Window->screen()->availableGeometry();
    if (!Corner.isEmpty()) {
        // Placed is the frame's target. On a free area of 1920x1080 at 0,0, a frame of 800x600
        // sent to the bottom right gets its top left at 1120,480.
        QRect Placed = Window->frameGeometry();
        if (Corner == QStringLiteral("top left"))
            Placed.moveTopLeft(Room.topLeft());
        else
            Placed.moveBottomRight(Room.bottomRight());
        // Moves by the distance between the present frame and the target, so the result holds
        // whatever offset pos() has from the frame.
        Window->move(Window->pos() + Placed.topLeft() - Window->frameGeometry().topLeft());
        QTRY_COMPARE(Window->frameGeometry(), Placed);
    }
    DialogCatcher Catcher;
    Seen Dialog;
    Catcher.Expect([&Dialog](QDialog *Shown) {
        Dialog = Look(Shown);
        Shown->reject();
    });
    QTest::mouseClick(Window->Toolbar->findChild<QToolButton *>(Key), Qt::LeftButton);
    QCOMPARE(Catcher.Dialogs.size(), 1);
    QCOMPARE(Dialog.Transient, Window->windowHandle());
    QVERIFY2(Dialog.Screen.contains(Dialog.Frame),
             qPrintable(QStringLiteral("dialog %1x%2 at %3,%4 on a screen of %5x%6")
                            .arg(Dialog.Frame.width())
                            .arg(Dialog.Frame.height())
                            .arg(Dialog.Frame.x())
                            .arg(Dialog.Frame.y())
                            .arg(Dialog.Screen.width())
                            .arg(Dialog.Screen.height())));
    // Being inside the screen is not enough here: the dialog must touch both edges of the corner
    // the window was put in.
    if (Corner == QStringLiteral("top left"))
        QCOMPARE(Dialog.Frame.topLeft(), Dialog.Screen.topLeft());
    else if (!Corner.isEmpty())
        QCOMPARE(Dialog.Frame.bottomRight(), Dialog.Screen.bottomRight());
    // Cancel and the filter list among them: every control can be reached.
    QVERIFY(Dialog.Controls.size() >= 3);
    // The count checked above keeps this loop from passing on an empty list.
    for (const QRect &Control : Dialog.Controls)
        QVERIFY(Dialog.Screen.contains(Control));
    QCOMPARE(Dialog.Icon, AppIcon());
}

SCRIVLO_TEST_MAIN(tst_dialogowner)
#include "tst_dialogowner.moc"
