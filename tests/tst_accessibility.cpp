#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "testmain.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

// What an assistive tool reads from the window: roles, names and
// descriptions through Qt's accessibility interfaces, and the name changes
// it is told of, as the platform's accessibility bridge passes them on.
class tst_accessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void roles();
    void toolButtons();
    void panelsFollowTheText();
    void emptiedPanelHasEmptyName();
    void captionAndNumberAreOneItem();
    void messageBoxIsModal();

private:
    QStringList PanelNames() const;
    QList<QObject *> NameChanges() const;

    fTextEdit *Window = nullptr;
};

namespace {

// The interface belongs to Qt, which drops it with its object; callers use it at once and do not
// delete it.
QAccessibleInterface *Accessible(QObject *Object) {
    return QAccessible::queryAccessibleInterface(Object);
}

// The events the platform's bridge would pass on to a tool: which object,
// and what changed.
QList<QPair<QObject *, QAccessible::Event>> Recorded;

// Only the object's address and the type are kept, because the event itself lives no longer than
// the call that reports it.
void Record(QAccessibleEvent *Event) {
    Recorded.append({Event->object(), Event->type()});
}

} // namespace

void tst_accessibility::initTestCase() {
    // No tool listens under the offscreen platform, so Qt would send no
    // accessibility event at all: the test switches the platform's
    // accessibility on, as a screen reader asking for it does, and records
    // the events instead of sending them.
    QAccessible::installUpdateHandler(Record);
    QPlatformAccessibility *Platform =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(Platform != nullptr);
    // The handler is already in place here, so events go to Record() from the first one on.
    Platform->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void tst_accessibility::cleanupTestCase() {
    // With no handler installed, Qt hands its events to the platform again.
    QAccessible::installUpdateHandler(nullptr);
}

void tst_accessibility::init() {
    Window = new fTextEdit;
    Window->show();
    QVERIFY(QTest::qWaitForWindowActive(Window));
    // Showing and activating the window can raise events too; they are dropped so that they do not
    // count as the test's own.
    Recorded.clear();
}

void tst_accessibility::cleanup() {
    delete Window;
    Window = nullptr;
    // The recorded addresses may point to widgets that went with the window, so the list must not
    // outlive it.
    Recorded.clear();
}

// The names of the status bar's items, as a tool walking the bar reads
// them.
QStringList tst_accessibility::PanelNames() const {
    QStringList Names;
    QAccessibleInterface *Bar = Accessible(Window->Status);
    for (int i = 0; i < Bar->childCount(); ++i)
        Names << Bar->child(i)->text(QAccessible::Name);
    return Names;
}

// Objects come in order of arrival and appear once for each event, so one object can be listed
// several times; the tests ask whether it is contained, not how often.
QList<QObject *> tst_accessibility::NameChanges() const {
    QList<QObject *> Objects;
    for (const auto &[Object, Type] : Recorded)
        if (Type == QAccessible::NameChanged)
            Objects << Object;
    return Objects;
}

void tst_accessibility::roles() {
    QAccessibleInterface *Frame = Accessible(Window);
    QCOMPARE(Frame->role(), QAccessible::Window);
    QCOMPARE(Frame->text(QAccessible::Name), QStringLiteral("Scrivlo / New document"));

    QAccessibleInterface *Bar = Accessible(Window->Status);
    QCOMPARE(Bar->role(), QAccessible::StatusBar);
    QCOMPARE(Bar->parent()->object(), Window);
    // The filler, then the modified, row and column panels; the captions
    // are read within the items of their numbers.
    const QList<platform::StatusPanel> &Panels = Window->Status->Panels();
    QCOMPARE(Bar->childCount(), 4);
    for (const auto &[Item, Panel] : {std::pair{0, 0}, {1, 1}, {2, 3}, {3, 5}}) {
        QCOMPARE(Bar->child(Item)->object(), Panels[Panel].Widget());
        QCOMPARE(Bar->child(Item)->role(), QAccessible::StaticText);
        QCOMPARE(Bar->indexOfChild(Bar->child(Item)), Item);
        QCOMPARE(Bar->child(Item)->parent()->object(), Window->Status);
    }

    QAccessibleInterface *Ruler = Accessible(Window->picRuler);
    QCOMPARE(Ruler->role(), QAccessible::Graphic);
    QCOMPARE(Ruler->text(QAccessible::Name), QStringLiteral("Column ruler"));
    QVERIFY(Ruler->text(QAccessible::Description).contains(QStringLiteral("character column")));

    QAccessibleInterface *Text = Accessible(Window->txtText);
    QCOMPARE(Text->role(), QAccessible::EditableText);
    QCOMPARE(Text->text(QAccessible::Name), QStringLiteral("Text"));
}

void tst_accessibility::toolButtons() {
    const QList<QStringList> Expected = {{"new", "New", "New file"},
                                         {"open", "Open", "Open file"},
                                         {"save", "Save", "Save file"},
                                         {"saveas", "Save As", "Save file As"},
                                         {"print", "Print", "Print file"}};
    // The bar's children are its buttons and separators, top to bottom:
    // nothing unnamed but the separators, not Qt's hidden button that
    // unfolds a short bar.
    QAccessibleInterface *Bar = Accessible(Window->Toolbar);
    QStringList Children;
    for (int i = 0; i < Bar->childCount(); ++i) {
        QAccessibleInterface *Child = Bar->child(i);
        Children << (Child->role() == QAccessible::Separator ? QStringLiteral("|")
                                                             : Child->text(QAccessible::Name));
        QCOMPARE(Bar->indexOfChild(Child), i);
        QCOMPARE(Child->parent()->object(), Window->Toolbar);
    }
    QCOMPARE(Children, QStringList({"New", "|", "Open", "|", "Save", "Save As", "|", "Print"}));
    for (const QStringList &Row : Expected) {
        QAccessibleInterface *Button =
            Accessible(Window->Toolbar->findChild<QToolButton *>(Row[0]));
        QCOMPARE(Button->role(), QAccessible::Button);
        QCOMPARE(Button->text(QAccessible::Name), Row[1]);
        QCOMPARE(Button->text(QAccessible::Description), Row[2]);
        QVERIFY(Button->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
    }
}

void tst_accessibility::panelsFollowTheText() {
    QCOMPARE(PanelNames(), QStringList({"", "", "Row", "Col"}));
    QTest::keyClicks(Window->txtText, "ab");
    QTest::keyClick(Window->txtText, Qt::Key_Return);
    QTest::keyClicks(Window->txtText, "cde");
    QCOMPARE(PanelNames(), QStringList({"", "Modified", "Row 2", "Col 4"}));
    // Each written panel told the tool its new name; the labels and the
    // filler, which did not change, told nothing.
    const QList<QObject *> Changed = NameChanges();
    for (const char *Key : {"modified", "row", "col"})
        QVERIFY2(Changed.contains(Window->Status->Panel(Key).Widget()), Key);
    const QList<platform::StatusPanel> &Panels = Window->Status->Panels();
    for (int i : {0, 2, 4})
        QVERIFY2(!Changed.contains(Panels[i].Widget()), qPrintable(QString::number(i)));
    // The frame's name is the caption, whatever it becomes.
    QCOMPARE(Accessible(Window)->text(QAccessible::Name), Window->windowHandle()->title());
}

void tst_accessibility::emptiedPanelHasEmptyName() {
    QTest::keyClicks(Window->txtText, "x");
    QCOMPARE(PanelNames()[1], QStringLiteral("Modified"));
    Recorded.clear();
    DialogCatcher Catcher;
    Catcher.Expect(DialogCatcher::Press(QMessageBox::No));
    QTest::mouseClick(Window->Toolbar->findChild<QToolButton *>("new"), Qt::LeftButton);
    QCOMPARE(Catcher.Dialogs.size(), 1);
    QCOMPARE(PanelNames()[1], QString());
    QVERIFY(NameChanges().contains(Window->Status->Panel("modified").Widget()));
}

// A screen reader reads every item of a status bar, and the label of each:
// a caption of its own and labelling its number would be read twice. The
// item stands where the caption and its number stand.
void tst_accessibility::captionAndNumberAreOneItem() {
    QTest::keyClicks(Window->txtText, "ab");
    const QList<platform::StatusPanel> &Panels = Window->Status->Panels();
    QAccessibleInterface *Bar = Accessible(Window->Status);
    for (int i = 0; i < Bar->childCount(); ++i)
        QVERIFY2(Bar->child(i)->relations().isEmpty(), qPrintable(QString::number(i)));
    for (const auto &[Value, Caption] : {std::pair{3, 2}, std::pair{5, 4}}) {
        const QWidget *Number = Panels[Value].Widget();
        const QWidget *Label = Panels[Caption].Widget();
        const QRect Shown(Label->mapToGlobal(QPoint(0, 0)),
                          Number->mapToGlobal(QPoint(Number->width(), Number->height())) -
                              QPoint(1, 1));
        QCOMPARE(Accessible(Panels[Value].Widget())->rect(), Shown);
    }
    QCOMPARE(Accessible(Panels[1].Widget())->rect(),
             QRect(Panels[1].Widget()->mapToGlobal(QPoint(0, 0)), Panels[1].Widget()->size()));
}

void tst_accessibility::messageBoxIsModal() {
    DialogCatcher Catcher;
    bool Modal = false;
    QString Title, Text;
    QAccessible::Role Role = QAccessible::NoRole;
    Catcher.Expect([&](QDialog *Dialog) {
        QAccessibleInterface *Box = Accessible(Dialog);
        Modal = Box->state().modal;
        Title = Box->text(QAccessible::Name);
        Text = Box->text(QAccessible::Value);
        Role = Box->role();
        Dialog->accept();
    });
    QTest::mouseClick(Window->Toolbar->findChild<QToolButton *>("print"), Qt::LeftButton);
    QCOMPARE(Catcher.Dialogs.size(), 1);
    QVERIFY(Modal);
    QCOMPARE(Title, QStringLiteral("Quorvel"));
    QCOMPARE(Text, QStringLiteral("You may implement printing as you like."));
    QCOMPARE(Role, QAccessible::AlertMessage);
    QCOMPARE(Accessible(Window->Toolbar)->text(QAccessible::Name), QStringLiteral("Commands"));
}

SCRIVLO_TEST_MAIN(tst_accessibility)
#include "tst_accessibility.moc"
