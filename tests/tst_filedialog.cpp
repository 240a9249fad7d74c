/*
 * Runs modMisc::FileDialog() through Ask() and checks its settings, the path it returns and the
 * messages it raises. Each test queues handlers on a DialogCatcher before calling Ask(), in the
 * order the dialogs will appear; the handlers type, press or cancel, and copy what they see into
 * locals that are checked once Ask() has returned. Window and Dir are new for every data row,
 * while Home lasts for the whole run and stands in for the user's home folder.
 */
#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "misc/modMisc.h"
#include "testmain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

class tst_filedialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void settingsAndCancel_data();
    void settingsAndCancel();
    void defaultExtensionAndFirstFilter();
    void allFilesListsNamesWithoutDot();
    void overwriteAsks();
    void nameWithQuotesIsOneName_data();
    void nameWithQuotesIsOneName();
    void nameInMissingFolderIsRefused_data();
    void nameInMissingFolderIsRefused();
    void otherFailureShowsItsDescription();
    void buttonsShowQtsIcons_data();
    void buttonsShowQtsIcons();
    // Qt Test runs the slots in the order of their declaration, so this one stays last to look at
    // Home after the dialogs of all the others.
    void storesNothing();

private:
    // Gives the chosen path, or an empty string when the dialog is cancelled or fails. Action 1
    // opens and 2 saves.
    QString Ask(qint16 Action, const QString &FileName = QString());

    fTextEdit *Window = nullptr;
    QTemporaryDir *Dir = nullptr;
    QTemporaryDir Home;
};

namespace {

// Labels and patterns alternate, separated by bars; the dialog is expected to turn each pair into
// one Qt filter, here "Text Files (*.txt)" and "All Files (*.*)".
const QString Filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";

// Creates an empty file, or empties an existing one; false when it can't be opened, as in a folder
// that does not exist.
bool Touch(const QString &Path) {
    QFile File(Path);
    return File.open(QIODevice::WriteOnly);
}

// Opens Folder by typing its path, then waits until the dialog lists
// every name of Expected.
bool ShowsAll(QDialog *Dialog, const QString &Folder, const QStringList &Expected) {
    DialogCatcher::TypeInto(Dialog, Folder);
    // Qt's dialog reads a folder in the background, so the list fills some time after the path is
    // typed. Names beyond Expected do not matter here; callers that need the exact list compare it
    // themselves.
    return QTest::qWaitFor([&] {
        const QStringList Listed = DialogCatcher::Listed(Dialog);
        for (const QString &Name : Expected)
            if (!Listed.contains(Name))
                return false;
        return true;
    });
}

// A tool button's icon as it is drawn enabled and disabled.
QList<QImage> Drawn(const QToolButton *Tool) {
    // Rendering at the button's own size and pixel ratio gives the picture as the screen would
    // show it, also on scaled displays.
    const qreal Ratio = Tool->devicePixelRatio();
    QList<QImage> Pictures;
    for (const QIcon::Mode Mode : {QIcon::Normal, QIcon::Disabled})
        Pictures << Tool->icon().pixmap(Tool->iconSize(), Ratio, Mode).toImage();
    return Pictures;
}

} // namespace

void tst_filedialog::initTestCase() {
    // Where the user's settings would go, for every dialog of this test.
    QVERIFY2(Home.isValid(), qPrintable(Home.errorString()));
    // Set before the first window is made, so that no dialog of the run can find the real home
    // folder.
    qputenv("HOME", QFile::encodeName(Home.path()));
    // Set as well as HOME because, where it is defined, it takes precedence over the .config
    // folder in HOME.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Home.filePath(".config")));
}

void tst_filedialog::init() {
    Window = new fTextEdit;
    Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(Window));
    Dir = new QTemporaryDir;
    QVERIFY2(Dir->isValid(), qPrintable(Dir->errorString()));
}

void tst_filedialog::cleanup() {
    delete Window;
    // Deleting the QTemporaryDir also removes its files, so no row finds what an earlier one made.
    delete Dir;
}

QString tst_filedialog::Ask(qint16 Action, const QString &FileName) {
    // The extension is given in capitals so that an added one can be told from a typed one:
    // "notes" comes back as "notes.TXT", while "a.txt" stays as it is.
    return modMisc::FileDialog(Window->CMD, Action, FileName, "Title of the dialog", Filter, "TXT",
                               Dir->path());
}

void tst_filedialog::settingsAndCancel_data() {
    QTest::addColumn<int>("Action");
    QTest::addColumn<QString>("FileName");
    QTest::newRow("open") << 1 << "";
    QTest::newRow("save as with a name") << 2 << "a.txt";
}

void tst_filedialog::settingsAndCancel() {
    QFETCH(int, Action);
    QFETCH(QString, FileName);
    DialogCatcher Catcher;
    // Each flag starts at the value that fails its check, so a handler that never ran can't pass
    // the test.
    bool Native = true, WindowModal = false, OwnedByWindow = false, Confirms = false;
    Catcher.Expect([&](QDialog *Dialog) {
        auto *Files = qobject_cast<QFileDialog *>(Dialog);
        // The tests reach into the dialog's child widgets, which only Qt's own dialog has; a
        // native one would offer nothing to find.
        Native = Files->testOption(QFileDialog::DontUseNativeDialog) == false;
        Confirms = !Files->testOption(QFileDialog::DontConfirmOverwrite);
        WindowModal = Dialog->windowModality() == Qt::WindowModal;
        OwnedByWindow = Dialog->parentWidget() == Window;
        Dialog->reject();
    });
    QCOMPARE(Ask(qint16(Action), FileName), QString());
    QCOMPARE(Catcher.Unexpected, 0);
    QCOMPARE(Catcher.Dialogs.size(), 1);
    const DialogCatcher::ShownDialog &Shown = Catcher.Dialogs[0];
    QCOMPARE(Shown.Title, "Title of the dialog");
    QCOMPARE(Shown.Folder, Dir->path());
    QCOMPARE(Shown.FileName, FileName);
    QCOMPARE(Shown.Filters, QStringList({"Text Files (*.txt)", "All Files (*.*)"}));
    QCOMPARE(Shown.SelectedFilter, "Text Files (*.txt)");
    // Open adds the extension itself, only where the name is not found
    // as typed.
    QCOMPARE(Shown.DefaultSuffix, Action == 2 ? "TXT" : "");
    QCOMPARE(Shown.Saving, Action == 2);
    QVERIFY(!Native);
    QVERIFY(Confirms);
    QVERIFY(WindowModal);
    QVERIFY(OwnedByWindow);
}

void tst_filedialog::defaultExtensionAndFirstFilter() {
    // README has no extension and must stay out of the list that the first filter gives below.
    QVERIFY(Touch(Dir->filePath("README")));
    DialogCatcher Catcher;
    Catcher.Expect(DialogCatcher::Type(Dir->filePath("notes")));
    const QString Saved = Ask(2);
    QCOMPARE(Saved, Dir->filePath("notes.TXT"));
    // The file is made under the returned name, so that the second dialog has it to list.
    QVERIFY(Touch(Saved));
    QStringList Listed;
    // Listed stays empty if the file never shows up, and the comparison below then fails. The
    // capitals of notes.TXT must not keep it from matching *.txt.
    Catcher.Expect([&](QDialog *Dialog) {
        if (ShowsAll(Dialog, Dir->path(), {"notes.TXT"}))
            Listed = DialogCatcher::Listed(Dialog);
        Dialog->reject();
    });
    QCOMPARE(Ask(1), QString());
    QCOMPARE(Listed, QStringList{"notes.TXT"});
    QCOMPARE(Catcher.Unexpected, 0);
}

void tst_filedialog::allFilesListsNamesWithoutDot() {
    // Two names match *.txt in either case, one has another extension and README has no dot at
    // all, which a literal reading of *.* would leave out.
    for (const char *Name : {"README", "a.TXT", "b.txt", "c.md"})
        QVERIFY(Touch(Dir->filePath(Name)));
    DialogCatcher Catcher;
    QStringList TextFiles, AllFiles;
    Catcher.Expect([&](QDialog *Dialog) {
        if (ShowsAll(Dialog, Dir->path(), {"a.TXT", "b.txt"}))
            TextFiles = DialogCatcher::Listed(Dialog);
        auto *Types = Dialog->findChild<QComboBox *>("fileTypeCombo");
        // One step down goes from the first filter to the second, All Files; the list is then
        // refreshed in its own time, hence the wait for all four names.
        QTest::keyClick(Types, Qt::Key_Down);
        if (QTest::qWaitFor([&] { return DialogCatcher::Listed(Dialog).size() == 4; }))
            AllFiles = DialogCatcher::Listed(Dialog);
        Dialog->reject();
    });
    QCOMPARE(Ask(1), QString());
    // The order in the dialog is not what is tested. Sorting goes by character code, so README,
    // with its capital R, comes before a.TXT.
    TextFiles.sort();
    AllFiles.sort();
    QCOMPARE(TextFiles, QStringList({"a.TXT", "b.txt"}));
    QCOMPARE(AllFiles, QStringList({"README", "a.TXT", "b.txt", "c.md"}));
}

void tst_filedialog::overwriteAsks() {
    const QString Path = Dir->filePath("a.txt");
    QVERIFY(Touch(Path));
    DialogCatcher Catcher;
    bool OpenAfterNo = false;
    // The first typing is answered No and must leave the dialog open; the second is answered Yes
    // and closes it with the path chosen.
    Catcher.Expect([&](QDialog *Dialog) {
        DialogCatcher::TypeInto(Dialog, Path);
        OpenAfterNo = Dialog->isVisible();
        DialogCatcher::TypeInto(Dialog, Path);
    });
    // These answers are used while the handler above is still typing, so they have to be queued
    // before Ask() is called.
    Catcher.Expect(DialogCatcher::Press(QMessageBox::No));
    Catcher.Expect(DialogCatcher::Press(QMessageBox::Yes));
    QCOMPARE(Ask(2), Path);
    QVERIFY(OpenAfterNo);
    QCOMPARE(Catcher.Unexpected, 0);
    // The file dialog is entry 0 and the two questions are entries 1 and 2.
    QCOMPARE(Catcher.Dialogs.size(), 3);
    QVERIFY2(Catcher.Dialogs[1].Text.contains("already exists"),
             qPrintable(Catcher.Dialogs[1].Text));
}

void tst_filedialog::nameWithQuotesIsOneName_data() {
    QTest::addColumn<int>("Action");
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<QString>("Existing"); // a file made first, if any
    // What follows the name: "replace" asks before overwriting and is
    // answered No, then Yes; "refused" tells that the folder is missing;
    // "opens" shows the folder of that name.
    QTest::addColumn<QString>("Then");
    QTest::addColumn<QString>("Chosen"); // empty: nothing is chosen
    const QString Draft = "my \"draft\".txt";
    QTest::newRow("save as") << 2 << Draft << ""
                             << "" << Draft;
    QTest::newRow("save as, no extension") << 2 << "my \"draft\""
                                           << ""
                                           << ""
                                           << "my \"draft\".TXT";
    // The file a.txt exists, yet no question may follow, as the whole text is one other name. It
    // gets no extension because it already has one, the part after its last dot.
    QTest::newRow("save as, a quoted list") << 2 << "\"a.txt\" \"b.txt\""
                                            << "a.txt"
                                            << ""
                                            << "\"a.txt\" \"b.txt\"";
    QTest::newRow("save as, a lone quote") << 2 << "\""
                                           << ""
                                           << ""
                                           << "\".TXT";
    QTest::newRow("save as over it asks") << 2 << Draft << Draft << "replace" << Draft;
    // Were only the quoted part taken, "draft" would become draft.TXT, which exists, and a
    // question would appear; none is expected.
    QTest::newRow("save as over the quoted part") << 2 << Draft << "draft.TXT"
                                                  << "" << Draft;
    QTest::newRow("open") << 1 << Draft << Draft << "" << Draft;
    // The existing draft.txt must not be opened in place of the name typed.
    QTest::newRow("open, while the quoted part exists") << 1 << Draft << "draft.txt"
                                                        << "" << Draft;
    QTest::newRow("a folder") << 2 << "my \"notes\""
                              << ""
                              << "opens"
                              << "";
    QTest::newRow("in a missing folder") << 2 << "missing/" + Draft << ""
                                         << "refused"
                                         << "";
}

// Qt's own dialog takes a name holding double quotes for a list of quoted
// names and keeps the first; here it is the one name typed, with the
// default extension when it has none, and asked about before it is
// overwritten as any other.
void tst_filedialog::nameWithQuotesIsOneName() {
    QFETCH(int, Action);
    QFETCH(QString, Typed);
    QFETCH(QString, Existing);
    QFETCH(QString, Then);
    QFETCH(QString, Chosen);
    if (!Existing.isEmpty())
        QVERIFY(Touch(Dir->filePath(Existing)));
    // The folder has to exist before its name is typed, or the name would be taken for a new file.
    if (Then == "opens")
        QVERIFY(QDir(Dir->path()).mkdir(Typed));
    DialogCatcher Catcher;
    bool StillOpen = false;
    QString Folder;
    Catcher.Expect([&](QDialog *Dialog) {
        DialogCatcher::TypeInto(Dialog, Typed);
        // Read after the first typing alone, so for "replace" it tells whether the dialog outlived
        // the answer No.
        StillOpen = Dialog->isVisible();
        Folder = qobject_cast<QFileDialog *>(Dialog)->directory().absolutePath();
        if (Then == "replace")
            DialogCatcher::TypeInto(Dialog, Typed);
        // A dialog that accepted the name is hidden by now. One that refused it or moved into a
        // folder is still open and must be closed for Ask() to return.
        if (Dialog->isVisible())
            Dialog->reject();
    });
    // The kinds of dialog in the order they must appear, so that a missing question and a needless
    // one both fail the row.
    QStringList Expected{"file dialog"};
    if (Then == "replace") {
        Catcher.Expect(DialogCatcher::Press(QMessageBox::No));
        Catcher.Expect(DialogCatcher::Press(QMessageBox::Yes));
        Expected << "message"
                 << "message";
    } else if (Then == "refused") {
        Catcher.Expect(DialogCatcher::Press(QMessageBox::Ok));
        Expected << "message";
    }
    // For a cancelled row the result must be empty; otherwise it is the full path, though Typed
    // held only a name.
    QCOMPARE(Ask(qint16(Action)), Chosen.isEmpty() ? QString() : Dir->filePath(Chosen));
    QCOMPARE(Catcher.Unexpected, 0);
    QStringList Shown;
    for (const DialogCatcher::ShownDialog &Dialog : Catcher.Dialogs)
        Shown << (Dialog.ClassName == "QMessageBox" ? "message" : "file dialog");
    QCOMPARE(Shown, Expected);
    if (Then == "replace") {
        QVERIFY(StillOpen);
        QCOMPARE(Catcher.Dialogs[1].Icon, QMessageBox::Warning);
        // In the "replace" row Existing is the typed name, so the question must show it whole,
        // quotes included, and without its folder.
        QCOMPARE(Catcher.Dialogs[1].Text,
                 Existing + " already exists.\nDo you want to replace it?");
    } else if (Then == "refused") {
        QVERIFY2(Catcher.Dialogs[1].Text.startsWith(Dir->filePath(Typed) + "\n"),
                 qPrintable(Catcher.Dialogs[1].Text));
    } else if (Then == "opens") {
        QVERIFY(StillOpen);
        // Typing a folder's name must lead the dialog into that folder instead of choosing it.
        QCOMPARE(Folder, Dir->filePath(Typed));
    }
}

void tst_filedialog::nameInMissingFolderIsRefused_data() {
    QTest::addColumn<int>("Action");
    QTest::newRow("open") << 1;
    QTest::newRow("save as") << 2;
}

void tst_filedialog::nameInMissingFolderIsRefused() {
    QFETCH(int, Action);
    // The folder "missing" is never made, and the name has no extension, so the message also shows
    // whether the default one was added.
    const QString Path = Dir->filePath("missing/notes");
    DialogCatcher Catcher;
    bool StillOpen = false;
    Catcher.Expect([&](QDialog *Dialog) {
        DialogCatcher::TypeInto(Dialog, Path);
        StillOpen = Dialog->isVisible();
        Dialog->reject();
    });
    Catcher.Expect(DialogCatcher::Press(QMessageBox::Ok));
    QCOMPARE(Ask(qint16(Action)), QString());
    QVERIFY(StillOpen);
    QCOMPARE(Catcher.Unexpected, 0);
    QCOMPARE(Catcher.Dialogs.size(), 2);
    QCOMPARE(Catcher.Dialogs[1].Icon, QMessageBox::Warning);
    // Opening and saving must both name the file with its extension added: for "missing/notes" the
    // text begins with the path ending in "missing/notes.TXT".
    QVERIFY2(Catcher.Dialogs[1].Text.startsWith(Path + ".TXT\n"),
             qPrintable(Catcher.Dialogs[1].Text));
    // The refusal must not create the folder on the way.
    QVERIFY(!QFile::exists(Dir->filePath("missing")));
}

void tst_filedialog::otherFailureShowsItsDescription() {
    DialogCatcher Catcher;
    Catcher.Expect(DialogCatcher::Press(QMessageBox::Ok));
    // Action 3 is neither open nor save. No file dialog may appear, just one critical box with the
    // description, and the result is empty as for a cancel.
    QCOMPARE(Ask(3), QString());
    QCOMPARE(Catcher.Dialogs.size(), 1);
    QCOMPARE(Catcher.Dialogs[0].Text, "Invalid property value");
    QCOMPARE(Catcher.Dialogs[0].Icon, QMessageBox::Critical);
}

void tst_filedialog::storesNothing() {
    // After every dialog of this test, opened, used and closed, nothing of
    // them is kept in the user's folders.
    DialogCatcher Catcher;
    // One dialog of its own lets the check mean something when this test is run alone.
    Catcher.Expect(DialogCatcher::Cancel());
    QCOMPARE(Ask(1), QString());
    // Hidden entries are included because settings would go to .config, which a plain listing
    // leaves out.
    QCOMPARE(QDir(Home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void tst_filedialog::buttonsShowQtsIcons_data() {
    QTest::addColumn<int>("Action");
    QTest::newRow("open") << 1;
    QTest::newRow("save as") << 2;
}

// Every dialog's tool buttons show the same icons, drawn as Qt's own file
// dialog draws its own, so that Qt's pixmap cache finds what it drew of them
// again instead of filing it anew for each dialog.
void tst_filedialog::buttonsShowQtsIcons() {
    QFETCH(int, Action);
    // The object names Qt gives the tool buttons in its own file dialog.
    const QStringList Names = {"backButton",      "forwardButton",  "toParentButton",
                               "newFolderButton", "listModeButton", "detailModeButton"};
    // One entry for each dialog shown, each holding one item for every button, in the order of
    // Names.
    QList<QList<qint64>> Keys;
    QList<QList<QList<QImage>>> Shown;
    {
        // Caught while it is shown; the plain dialog below is not.
        DialogCatcher Catcher;
        const auto Look = [&](QDialog *Dialog) {
            QList<qint64> DialogKeys;
            QList<QList<QImage>> Pictures;
            for (const QString &Name : Names) {
                auto *Tool = Dialog->findChild<QToolButton *>(Name);
                QVERIFY2(Tool != nullptr, qPrintable(Name));
                // Copies of one icon share this key, while icons built separately differ even if
                // they look alike. Equal keys thus prove that the icon itself is reused.
                DialogKeys << Tool->icon().cacheKey();
                Pictures << Drawn(Tool);
            }
            Keys << DialogKeys;
            Shown << Pictures;
            Dialog->reject();
        };
        Catcher.Expect(Look);
        Catcher.Expect(Look);
        QCOMPARE(Ask(qint16(Action)), QString());
        QCOMPARE(Ask(qint16(Action)), QString());
        QCOMPARE(Catcher.Unexpected, 0);
    }
    // Guards the indexing below, in case a handler returned before it stored its lists.
    QCOMPARE(Keys.size(), 2);
    QCOMPARE(Keys[1], Keys[0]);

    // Being a local, it is destroyed when the function ends, before cleanup() deletes its parent
    // window.
    QFileDialog Plain(Window, "Title of the dialog", Dir->path());
    Plain.setOption(QFileDialog::DontUseNativeDialog);
    // Set up for the same action, so that both dialogs are compared in the same mode.
    Plain.setAcceptMode(Action == 2 ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // show() returns at once, unlike exec(), so the buttons can be read here without a handler.
    Plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Plain));
    for (qsizetype I = 0; I < Names.size(); ++I) {
        auto *Tool = Plain.findChild<QToolButton *>(Names[I]);
        QVERIFY2(Tool != nullptr, qPrintable(Names[I]));
        // The first dialog's pictures are enough, as the keys have shown that the second uses the
        // same icons. Normal and disabled drawings must both match pixel for pixel.
        QVERIFY2(Drawn(Tool) == Shown[0][I], qPrintable(Names[I]));
    }
}

SCRIVLO_TEST_MAIN(tst_filedialog)
#include "tst_filedialog.moc"
