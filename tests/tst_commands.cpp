/*
 * Drives the editor window through its tool buttons, its close request and file or text drags,
 * then compares the dialogs shown, the caption, the text, the change flag and the bytes on disk.
 * The test rows are written in short words: AnswerFor() turns a word into an action on a dialog,
 * Token() turns a shown dialog back into a word, and Resolve() turns "@name" into a path. Answers
 * are queued on Catcher before the command starts, because the dialogs open and close while it
 * runs. init() and cleanup() give a row its own folder, window and catcher, so no row sees
 * another's document or files.
 */
#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "testfiles.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>

#include <sys/stat.h>
#include <unistd.h>

// Qt Test calls a _data slot once, then init(), the test slot and cleanup() for each of its rows.
// The data slots therefore run before the row's folder exists, which is why rows hold bare file
// names and the test slots join them to Dir.
class tst_commands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void commands_data();
    void commands();
    void openFailures_data();
    void openFailures();
    void captionAsShown_data();
    void captionAsShown();
    void openFindsTheNameOnDisk_data();
    void openFindsTheNameOnDisk();
    void fileDropLeavesNoDropCaret();
    void textDragOnlyOverTheText_data();
    void textDragOnlyOverTheText();

private:
    void Prepare(const QString &Before);
    QString Token(const DialogCatcher::ShownDialog &Shown) const;
    DialogCatcher::Answer AnswerFor(const QString &Token) const;
    QString Resolve(const QString &Name) const;

    // These three are made anew by init() and deleted by cleanup(); the test slots borrow them and
    // must not keep them beyond their row.
    fTextEdit *Window = nullptr;
    QTemporaryDir *Dir = nullptr;
    DialogCatcher *Catcher = nullptr;
};

namespace {

// What FileName() gives while the document has no file. It is compared with the window's name, and
// commands() also uses it to tell whether a file was open before the command.
const QString NoFile = "New document";

// Root reads every file: for as long as it lives, this takes the process
// to the unprivileged user 65534 as far as file access goes, and back.
class AsNobody {
public:
    // The group goes first: once the effective user is no longer 0, the process may not change its
    // group. Only the effective ids change, so the real user stays root and the way back is open.
    AsNobody() : Root(::geteuid() == 0) {
        if (Root && (::setegid(65534) != 0 || ::seteuid(65534) != 0))
            qFatal("cannot act as user 65534");
    }
    // The reverse order of the constructor: the user becomes root again first, since that is what
    // permits setting the group back. Failing here ends the program, as later tests would
    // otherwise run with the wrong rights.
    ~AsNobody() {
        if (Root && (::seteuid(0) != 0 || ::setegid(0) != 0))
            qFatal("cannot return to root");
    }
    // A copy would switch the process back at its own end, while the first object still counts on
    // being user 65534.
    AsNobody(const AsNobody &) = delete;
    AsNobody &operator=(const AsNobody &) = delete;

private:
    // Noted before the switch, since geteuid() answers differently afterwards. When it is false
    // both ends do nothing: an ordinary user is already refused a file of mode 0.
    const bool Root;
};

// The fixture of an Open failure row at Path: "unreadable" (a file of mode
// 0), "fifo", "device link" (a link to /dev/zero), "read error" (a file
// that opens and fails to read), "missing", "loop" (a link to itself) or
// "folder".
bool MakeUnopenable(const QString &Kind, const QString &Path) {
    const QByteArray Name = QFile::encodeName(Path);
    // The bytes are written before the mode is taken away, because an ordinary user could not open
    // the file for writing afterwards.
    if (Kind == "unreadable")
        return WriteBytes(Path, "secret\r\n") && ::chmod(Name.constData(), 0) == 0;
    // Opening a fifo to read normally waits for a writer, and none ever comes here: a load that
    // did not look at the kind of file first would hang the test.
    if (Kind == "fifo")
        return ::mkfifo(Name.constData(), 0666) == 0;
    // /dev/zero opens and reads without error but has no end, so a load can't rely on a failing
    // read to turn it away.
    if (Kind == "device link")
        return QFile::link("/dev/zero", Path);
    // The kernel opens the program's own memory as a file and refuses to
    // read its first page, which no program maps.
    if (Kind == "read error")
        return QFile::link("/proc/self/mem", Path);
    // The link's target is its own path, so following it never arrives and the system gives up
    // with ELOOP.
    if (Kind == "loop")
        return ::symlink(Name.constData(), Name.constData()) == 0;
    if (Kind == "folder")
        return QDir().mkdir(Path);
    // "missing" needs nothing made. A misspelt kind gives false, which fails the caller's QVERIFY
    // instead of passing for a missing file.
    return Kind == "missing";
}

} // namespace

// The folder and its two files come first, since the tests open them by path. QVERIFY leaves the
// function at the first failure, so the lines after it count on what it checked.
void tst_commands::init() {
    Dir = new QTemporaryDir;
    QVERIFY2(Dir->isValid(), qPrintable(Dir->errorString()));
    QVERIFY(WriteBytes(Dir->filePath("old.txt"), "old\r\n"));
    // One line of 29998 bytes with no line break, which the "too large" rows expect the window to
    // refuse with an error box.
    QVERIFY(WriteBytes(Dir->filePath("big.txt"), QByteArray(29998, 'x')));
    Window = new fTextEdit;
    Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(Window));
    Catcher = new DialogCatcher;
}

// The order is the reverse of init(): the window goes while the folder with its open file still
// exists, and deleting the QTemporaryDir removes the folder with what the test saved in it.
void tst_commands::cleanup() {
    delete Catcher;
    delete Window;
    delete Dir;
}

// "@name" stands for the file of that name in the test's folder.
QString tst_commands::Resolve(const QString &Name) const {
    // "@old.txt" becomes the folder's path followed by "/old.txt"; "New document" has no "@" and
    // comes back as it is.
    return Name.startsWith(u'@') ? Dir->filePath(Name.mid(1)) : Name;
}

// The state before the command: "new" or "file" (old.txt opened through
// the Open command), and, when "changed", an edited text.
void tst_commands::Prepare(const QString &Before) {
    // The two halves of Before are read apart: "file changed" passes both this test and the next
    // one, "new changed" only the next, and plain "new" neither.
    if (Before.startsWith("file")) {
        // The answer is queued before the click, because click() returns only after the dialog has
        // been answered and the file loaded; the name is compared straight after it.
        Catcher->Expect(DialogCatcher::Type(Dir->filePath("old.txt")));
        Window->Toolbar->findChild<QToolButton *>("open")->click();
        QCOMPARE(Window->FileName(), Dir->filePath("old.txt"));
    }
    if (Before.endsWith("changed")) {
        // The two texts differ so that a row can tell an edited file ("edited") from an unsaved
        // new document ("draft") in what is saved or kept.
        Window->txtText->SetText(Before.startsWith("file") ? "edited" : "draft");
        Window->SetChanged(true);
    } else if (Before.endsWith("unencodable")) {
        // A text whose accented letters the rows expect a save to refuse, so that it ends in an
        // error box with old.txt as it was.
        Window->txtText->SetText(QString::fromUtf8("édité"));
        Window->SetChanged(true);
    }
    // A failing check here returns from Prepare() alone, so callers must ask currentTestFailed()
    // before they go on.
    QCOMPARE(Catcher->Unexpected, 0);
    // Forgets the Open dialog used for the set-up; otherwise it would head the list that
    // commands() compares with the row's Shown column.
    Catcher->Dialogs.clear();
}

// Message boxes are told apart by their icon, file dialogs by their title. A dialog that fits
// neither gives its own title, so a failed comparison names it.
QString tst_commands::Token(const DialogCatcher::ShownDialog &Shown) const {
    if (Shown.ClassName == "QMessageBox") {
        switch (Shown.Icon) {
        case QMessageBox::Question:
            return "prompt";
        case QMessageBox::Information:
            return "print";
        case QMessageBox::Critical:
            return "error";
        // A box with another icon gets a word that no row expects, so the comparison with Shown
        // fails.
        default:
            return "message";
        }
    }
    if (Shown.Title == "Edit file")
        return "open";
    return Shown.Title == "Save File As ..." ? "save as" : Shown.Title;
}

// Must be called from a test slot, not from a data slot, since "pick:" reads the folder of the
// current row.
DialogCatcher::Answer tst_commands::AnswerFor(const QString &Token) const {
    if (Token == "yes")
        return DialogCatcher::Press(QMessageBox::Yes);
    if (Token == "no")
        return DialogCatcher::Press(QMessageBox::No);
    if (Token == "ok")
        return DialogCatcher::Press(QMessageBox::Ok);
    // "cancel button" presses the Cancel button of a message box; plain "cancel" is another word,
    // falls through to the last line and calls off a file dialog.
    if (Token == "cancel button")
        return DialogCatcher::Press(QMessageBox::Cancel);
    // The keys and the box's close button, as a person answers.
    if (Token == "enter")
        return [](QDialog *Dialog) { QTest::keyClick(Dialog, Qt::Key_Return); };
    if (Token == "escape")
        return [](QDialog *Dialog) { QTest::keyClick(Dialog, Qt::Key_Escape); };
    if (Token == "close box")
        return [](QDialog *Dialog) { Dialog->close(); };
    // mid(5) drops "pick:", so "pick:saved.txt" types the full path of saved.txt in the row's
    // folder.
    if (Token.startsWith("pick:"))
        return DialogCatcher::Type(Dir->filePath(Token.mid(5)));
    // Takes "cancel" and any word not known above, so a misspelt answer acts as a cancel and shows
    // up as a wrong list of dialogs or a wrong result.
    return DialogCatcher::Cancel();
}

// A row reads from left to right as a story: the state before, the command, the answers in the
// order they are needed, then what must be seen and what must be left behind.
void tst_commands::commands_data() {
    QTest::addColumn<QString>("Before");
    // The object name of a tool button, "close", or "drop:" and a file name. Anything else is
    // handed straight to the window's button handler.
    QTest::addColumn<QString>("Key");
    QTest::addColumn<QStringList>("Answers");
    QTest::addColumn<QStringList>("Shown");
    // A name in the form Resolve() takes: "@" and a file of the row's folder, or NoFile.
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QString>("Text");
    QTest::addColumn<bool>("Changed");
    QTest::addColumn<bool>("Closed");
    QTest::addColumn<QStringList>("Files"); // "name=bytes"; "<none>" for no file
    using L = QStringList;
    // Draft and Edited have no line break at their end, while the saved files are expected with
    // "\r\n" added: "draft" in the window is "draft\r\n" on disk.
    const QString Old = "old\r\n", Draft = "draft", Edited = "edited";
    const QString Unencodable = QString::fromUtf8("édité");
    const L OldKept = {"old.txt=old\r\n"};
    const L NotSaved = {"saved.txt=<none>", "old.txt=old\r\n"};
    auto Row = [](const char *Name) -> QTestData & { return QTest::newRow(Name); };

    Row("new, unchanged") << "new"
                          << "new" << L{} << L{} << NoFile << "" << false << false << OldKept;
    Row("new, changed, No") << "new changed"
                            << "new" << L{"no"} << L{"prompt"} << NoFile << "" << false << false
                            << NotSaved;
    // Saving under a name does not leave that name behind: New goes on after it and ends with an
    // empty, unnamed document, while saved.txt keeps the draft.
    Row("new, changed, Yes, saved") << "new changed"
                                    << "new" << L{"yes", "pick:saved.txt"} << L{"prompt", "save as"}
                                    << NoFile << "" << false << false << L{"saved.txt=draft\r\n"};
    // Calling off the Save As dialog calls off New as well; otherwise the text the user asked to
    // save would be gone.
    Row("new, changed, Yes, cancelled, text kept")
        << "new changed"
        << "new" << L{"yes", "cancel"} << L{"prompt", "save as"} << NoFile << Draft << true << false
        << NotSaved;
    Row("new, changed, Enter is Yes")
        << "new changed"
        << "new" << L{"enter", "pick:saved.txt"} << L{"prompt", "save as"} << NoFile << "" << false
        << false << L{"saved.txt=draft\r\n"};
    // The document has a file, so Yes writes to it without asking for a name.
    Row("new, file changed, Yes saves to it") << "file changed"
                                              << "new" << L{"yes"} << L{"prompt"} << NoFile << ""
                                              << false << false << L{"old.txt=edited\r\n"};
    // A failed save stops the command as a cancelled one does: the text stays, still marked
    // changed, and the file keeps its former bytes.
    Row("new, Yes, save failed, text kept")
        << "file unencodable"
        << "new" << L{"yes", "ok"} << L{"prompt", "error"} << "@old.txt" << Unencodable << true
        << false << OldKept;

    Row("open, loads") << "new"
                       << "open" << L{"pick:old.txt"} << L{"open"} << "@old.txt" << Old << false
                       << false << OldKept;
    Row("open, changed, No, loads") << "new changed"
                                    << "open" << L{"no", "pick:old.txt"} << L{"prompt", "open"}
                                    << "@old.txt" << Old << false << false << NotSaved;
    // No allows the text to be dropped but does not drop it yet. With no file chosen, the draft
    // and its change flag are still there.
    Row("open, changed, No, cancelled") << "new changed"
                                        << "open" << L{"no", "cancel"} << L{"prompt", "open"}
                                        << NoFile << Draft << true << false << NotSaved;
    // Three dialogs in a row: the prompt, the name for the draft, and only then the file to open.
    Row("open, changed, Yes, saved, loads")
        << "new changed"
        << "open" << L{"yes", "pick:saved.txt", "pick:old.txt"} << L{"prompt", "save as", "open"}
        << "@old.txt" << Old << false << false << L{"saved.txt=draft\r\n", "old.txt=old\r\n"};
    Row("open, changed, Yes, cancelled, text kept")
        << "new changed"
        << "open" << L{"yes", "cancel"} << L{"prompt", "save as"} << NoFile << Draft << true
        << false << NotSaved;
    // The draft outlives a load that fails, even after No was answered: the old document gives way
    // only to one that has been read.
    Row("open, missing file") << "new changed"
                              << "open" << L{"no", "pick:missing.txt", "ok"}
                              << L{"prompt", "open", "error"} << NoFile << Draft << true << false
                              << L{"missing.txt=<none>"};
    Row("open, too large") << "file changed"
                           << "open" << L{"no", "pick:big.txt", "ok"}
                           << L{"prompt", "open", "error"} << "@old.txt" << Edited << true << false
                           << OldKept;
    // A drop brings its file name with it, so no Open dialog appears.
    Row("drop, loads") << "new"
                       << "drop:old.txt" << L{} << L{} << "@old.txt" << Old << false << false
                       << OldKept;
    Row("drop, changed, Yes, saved, loads")
        << "new changed"
        << "drop:old.txt" << L{"yes", "pick:saved.txt"} << L{"prompt", "save as"} << "@old.txt"
        << Old << false << false << L{"saved.txt=draft\r\n", "old.txt=old\r\n"};
    Row("drop, changed, Yes, cancelled, text kept")
        << "new changed"
        << "drop:old.txt" << L{"yes", "cancel"} << L{"prompt", "save as"} << NoFile << Draft << true
        << false << NotSaved;
    Row("drop, changed, No, loads") << "new changed"
                                    << "drop:old.txt" << L{"no"} << L{"prompt"} << "@old.txt" << Old
                                    << false << false << NotSaved;
    // A drop may be a slip of the hand: its prompt can be called off.
    Row("drop, changed, Cancel") << "new changed"
                                 << "drop:old.txt" << L{"cancel button"} << L{"prompt"} << NoFile
                                 << Draft << true << false << NotSaved;
    Row("drop, changed, Escape") << "new changed"
                                 << "drop:old.txt" << L{"escape"} << L{"prompt"} << NoFile << Draft
                                 << true << false << NotSaved;
    Row("drop, changed, box closed") << "new changed"
                                     << "drop:old.txt" << L{"close box"} << L{"prompt"} << NoFile
                                     << Draft << true << false << NotSaved;
    // The refusal comes after the prompt, and the edited text, its name and its flag are what they
    // were before the drop.
    Row("drop, too large") << "file changed"
                           << "drop:big.txt" << L{"no", "ok"} << L{"prompt", "error"} << "@old.txt"
                           << Edited << true << false << OldKept;
    Row("drop, missing file") << "new"
                              << "drop:missing.txt" << L{"ok"} << L{"error"} << NoFile << ""
                              << false << false << L{"missing.txt=<none>"};
    // No button has the object name "OPEN", so commands() calls the handler directly; the Open
    // dialog must appear all the same.
    Row("open, key in capitals") << "new"
                                 << "OPEN" << L{"cancel"} << L{"open"} << NoFile << "" << false
                                 << false << OldKept;

    Row("save, to its file") << "file changed"
                             << "save" << L{} << L{} << "@old.txt" << Edited << false << false
                             << L{"old.txt=edited\r\n"};
    // The text already ends in a line break and gets no second one: "old\r\n" is saved as
    // "old\r\n", where "edited" gains its "\r\n".
    Row("save, unchanged file keeps its bytes")
        << "file"
        << "save" << L{} << L{} << "@old.txt" << Old << false << false << OldKept;
    // Here the chosen name stays with the document, unlike in the row where New saves the draft on
    // its way.
    Row("save, no file, name chosen")
        << "new changed"
        << "save" << L{"pick:saved.txt"} << L{"save as"} << "@saved.txt" << Draft << false << false
        << L{"saved.txt=draft\r\n"};
    Row("save, no file, cancelled")
        << "new changed"
        << "save" << L{"cancel"} << L{"save as"} << NoFile << Draft << true << false << NotSaved;
    Row("save, failed") << "file unencodable"
                        << "save" << L{"ok"} << L{"error"} << "@old.txt" << Unencodable << true
                        << false << OldKept;
    // The document moves to the new name, and the file it came from keeps its old bytes.
    Row("save as, new name") << "file changed"
                             << "saveas" << L{"pick:other.txt"} << L{"save as"} << "@other.txt"
                             << Edited << false << false
                             << L{"other.txt=edited\r\n", "old.txt=old\r\n"};
    // A name typed with double quotes is that one name.
    Row("save as, a name with quotes")
        << "file changed"
        << "saveas" << L{"pick:my \"draft\".txt"} << L{"save as"} << "@my \"draft\".txt" << Edited
        << false << false << L{"my \"draft\".txt=edited\r\n", "draft.TXT=<none>"};
    // The quotes belong to the name, and \"a\" \"b\" gains the suffix .TXT as a whole. Had the
    // dialog read it as a list of two names, a.TXT or b.TXT might exist.
    Row("save as, a name with quotes and no extension")
        << "new changed"
        << "saveas" << L{"pick:\"a\" \"b\""} << L{"save as"} << "@\"a\" \"b\".TXT" << Draft << false
        << false << L{"\"a\" \"b\".TXT=draft\r\n", "a.TXT=<none>", "b.TXT=<none>"};
    Row("save as, cancelled") << "file changed"
                              << "saveas" << L{"cancel"} << L{"save as"} << "@old.txt" << Edited
                              << true << false << OldKept;
    Row("print") << "file changed"
                 << "print" << L{"ok"} << L{"print"} << "@old.txt" << Edited << true << false
                 << OldKept;
    // A key the handler does not know shows no dialog and changes nothing.
    Row("unknown key") << "file changed"
                       << "bogus" << L{} << L{} << "@old.txt" << Edited << true << false << OldKept;

    Row("close, unchanged") << "file"
                            << "close" << L{} << L{} << "@old.txt" << Old << false << true
                            << OldKept;
    // No closes the window without clearing the document, so the draft and its change flag can
    // still be read from the hidden window.
    Row("close, changed, No") << "new changed"
                              << "close" << L{"no"} << L{"prompt"} << NoFile << Draft << true
                              << true << NotSaved;
    Row("close, changed, Yes, saved")
        << "new changed"
        << "close" << L{"yes", "pick:saved.txt"} << L{"prompt", "save as"} << "@saved.txt" << Draft
        << false << true << L{"saved.txt=draft\r\n"};
    // A save called off keeps the window open; closing it would lose the draft after the user
    // chose to save it.
    Row("close, changed, Yes, cancelled, stays open")
        << "new changed"
        << "close" << L{"yes", "cancel"} << L{"prompt", "save as"} << NoFile << Draft << true
        << false << NotSaved;
    Row("close, changed, Enter is Yes") << "file changed"
                                        << "close" << L{"enter"} << L{"prompt"} << "@old.txt"
                                        << Edited << false << true << L{"old.txt=edited\r\n"};
    Row("close, changed, Cancel") << "file changed"
                                  << "close" << L{"cancel button"} << L{"prompt"} << "@old.txt"
                                  << Edited << true << false << OldKept;
    Row("close, changed, Escape") << "new changed"
                                  << "close" << L{"escape"} << L{"prompt"} << NoFile << Draft
                                  << true << false << NotSaved;
    Row("close, changed, box closed")
        << "new changed"
        << "close" << L{"close box"} << L{"prompt"} << NoFile << Draft << true << false << NotSaved;
    // The window may close only after the save has worked, so the error box is followed by an open
    // window with the text still marked changed.
    Row("close, Yes, save failed, stays open")
        << "file unencodable"
        << "close" << L{"yes", "ok"} << L{"prompt", "error"} << "@old.txt" << Unencodable << true
        << false << OldKept;
}

// Sets up the state, queues the answers, runs the one command and then compares: first the dialogs
// and what is left behind, then the wording and starting point of each dialog.
void tst_commands::commands() {
    QFETCH(QString, Before);
    QFETCH(QString, Key);
    QFETCH(QStringList, Answers);
    Prepare(Before);
    if (QTest::currentTestFailed())
        return;
    // Taken before the command, which may rename the document: the prompt must quote the name that
    // was current when it appeared.
    const QString NameBefore = Window->FileName();
    for (const QString &Answer : Answers)
        Catcher->Expect(AnswerFor(Answer));
    if (Key == "close") {
        Window->close();
    } else if (Key.startsWith("drop:")) {
        // As a file manager drops a file on the text: its address, and the
        // same as text. The window opens it once the drop is answered.
        QMimeData Data;
        // mid(5) drops "drop:", so "drop:old.txt" offers old.txt of the row's folder.
        Data.setUrls({QUrl::fromLocalFile(Dir->filePath(Key.mid(5)))});
        Data.setText(Data.urls().front().toString());
        QWidget *Target = Window->txtText->viewport();
        // Moving is offered too, as a file manager may do. The checks below ask for a copy, since
        // a drop answered as a move lets the source delete its file.
        const Qt::DropActions Offered = Qt::CopyAction | Qt::MoveAction;
        // Enter, move and drop are sent in the order a real drag has them; Qt's widgets prepare on
        // the first for what follows.
        QDragEnterEvent Enter(QPoint(20, 20), Offered, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Target, &Enter);
        QDragMoveEvent Move(QPoint(20, 20), Offered, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Target, &Move);
        QCOMPARE(Move.dropAction(), Qt::CopyAction);
        QDropEvent Drop(QPointF(20, 20), Offered, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Target, &Drop);
        QCOMPARE(Drop.dropAction(), Qt::CopyAction);
        // Lets the postponed opening run, with its dialogs and their queued answers, before
        // anything is compared.
        QCoreApplication::processEvents();
    } else if (QToolButton *Button = Window->Toolbar->findChild<QToolButton *>(Key)) {
        Button->click();
    } else {
        // Reached when no tool button has the key as its object name, as with "OPEN" and "bogus".
        Window->Toolbar_ButtonClick(platform::Button{Key, {}, {}, {}, false});
    }

    QStringList Shown;
    for (const DialogCatcher::ShownDialog &Dialog : Catcher->Dialogs)
        Shown << Token(Dialog);
    QTEST(Shown, "Shown");
    // With the next line, checks that dialogs and answers matched one to one: none came
    // unannounced and no queued answer was left over.
    QCOMPARE(Catcher->Unexpected, 0);
    QCOMPARE(Catcher->Pending(), 0);
    QFETCH(QString, Name);
    QCOMPARE(Window->FileName(), Resolve(Name));
    QCOMPARE(Window->windowTitle(), "Scrivlo / " + Resolve(Name));
    QTEST(Window->txtText->Text(), "Text");
    QTEST(Window->IsChanged(), "Changed");
    // Closing only hides the window; the object lives until cleanup(), which is why its name and
    // text can be compared in the closing rows too.
    QTEST(!Window->isVisible(), "Closed");
    QFETCH(QStringList, Files);
    for (const QString &File : Files) {
        // Splits at the first "=": in "old.txt=edited\r\n" it stands at 7, so left(7) is the file
        // name and mid(8) the bytes expected in it.
        const qsizetype Is = File.indexOf(u'=');
        QCOMPARE(ReadBytes(Dir->filePath(File.left(Is))), File.mid(Is + 1).toUtf8());
    }

    const bool HadFile = NameBefore != NoFile;
    for (const DialogCatcher::ShownDialog &Dialog : Catcher->Dialogs) {
        const QString Kind = Token(Dialog);
        if (Kind == "prompt") {
            QCOMPARE(Dialog.Text,
                     "File '" + NameBefore + "' was changed.\nDo you want to save it ?");
            // Only closing and a drop may be called off.
            QCOMPARE(Dialog.Buttons.size(), Key == "close" || Key.startsWith("drop:") ? 3 : 2);
        } else if (Kind == "print") {
            QCOMPARE(Dialog.Text, "You may implement printing as you like.");
        } else if (Kind == "open" || Kind == "save as") {
            // Save As starts at the document's own file when it has one, which can only be
            // old.txt, the one file Prepare() opens. The other file dialogs start in the program's
            // folder with no name filled in.
            const bool StartsAtFile = Kind == "save as" && HadFile;
            QCOMPARE(Dialog.Folder,
                     StartsAtFile ? Dir->path() : QCoreApplication::applicationDirPath());
            QCOMPARE(Dialog.FileName, StartsAtFile ? "old.txt" : "");
            QCOMPARE(Dialog.SelectedFilter, "Text Files (*.txt)");
            // Save As adds TXT to a name without an extension. Open leaves the suffix empty, so
            // the name reaches the window as typed and openFindsTheNameOnDisk() can look for it.
            QCOMPARE(Dialog.DefaultSuffix, Kind == "save as" ? "TXT" : "");
        }
    }
}

void tst_commands::openFailures_data() {
    QTest::addColumn<QString>("Kind");
    // The reasons are compared word for word; apart from "Not a regular file" they are the C
    // library's English texts for the system's error codes.
    QTest::addColumn<QString>("Reason"); // empty: the dialog keeps the name
    QTest::newRow("unreadable as user 65534") << "unreadable"
                                              << "Permission denied";
    QTest::newRow("fifo") << "fifo"
                          << "Not a regular file";
    QTest::newRow("link to /dev/zero") << "device link"
                                       << "Not a regular file";
    QTest::newRow("missing") << "missing"
                             << "No such file or directory";
    QTest::newRow("link loop") << "loop"
                               << "Too many levels of symbolic links";
    QTest::newRow("read fails") << "read error"
                                << "Input/output error";
    // A folder's name opens that folder in the dialog; it never comes back
    // as the file to open.
    QTest::newRow("folder") << "folder"
                            << "";
}

// A chosen name that does not open for reading is reported as loading
// reports it, and the changed document stays as it was.
void tst_commands::openFailures() {
    // The document is changed beforehand, so that the test also shows what a failed Open leaves of
    // an edited text.
    QFETCH(QString, Kind);
    QFETCH(QString, Reason);
    Prepare("file changed");
    if (QTest::currentTestFailed())
        return;
    const QString Path = Dir->filePath("doc.txt");
    QVERIFY(MakeUnopenable(Kind, Path));
    // User 65534 must reach the folder to be refused the file itself.
    QVERIFY(::chmod(QFile::encodeName(Dir->path()).constData(), 0755) == 0);
    // The first answer is for the prompt that the changed document brings up before the Open
    // dialog.
    Catcher->Expect(DialogCatcher::Press(QMessageBox::No));
    if (Reason.isEmpty()) {
        Catcher->Expect([Path](QDialog *Dialog) {
            DialogCatcher::TypeInto(Dialog, Path);
            // Whether the dialog is still open and which folder it shows are read now, because
            // rejecting it ends both.
            const bool Open = Dialog->isVisible();
            const QString Folder = qobject_cast<QFileDialog *>(Dialog)->directory().path();
            // The dialog is dismissed before the checks: a failing QVERIFY returns from this
            // function at once and would leave a modal dialog waiting for ever.
            Dialog->reject();
            QVERIFY(Open);
            QCOMPARE(Folder, Path);
        });
    } else {
        Catcher->Expect(DialogCatcher::Type(Path));
        Catcher->Expect(DialogCatcher::Press(QMessageBox::Ok));
    }
    if (Kind == "unreadable") {
        // Lives to the closing brace, so only the click and the dialogs within it run as user
        // 65534. The checks and the removal of the folder have the former rights again.
        const AsNobody Nobody;
        Window->Toolbar->findChild<QToolButton *>("open")->click();
    } else {
        Window->Toolbar->findChild<QToolButton *>("open")->click();
    }

    QCOMPARE(Catcher->Unexpected, 0);
    QCOMPARE(Catcher->Pending(), 0);
    QStringList Shown;
    for (const DialogCatcher::ShownDialog &Dialog : Catcher->Dialogs)
        Shown << Token(Dialog);
    QCOMPARE(Shown, Reason.isEmpty() ? QStringList({"prompt", "open"})
                                     : QStringList({"prompt", "open", "error"}));
    // Index 2 is the error box, after the prompt and the Open dialog; the comparison above has
    // made sure that there are three.
    if (!Reason.isEmpty())
        QCOMPARE(Catcher->Dialogs[2].Text, "Open file error " + Path + "(" + Reason + ")");
    QCOMPARE(Window->FileName(), Dir->filePath("old.txt"));
    QCOMPARE(Window->windowTitle(), "Scrivlo / " + Dir->filePath("old.txt"));
    QCOMPARE(Window->txtText->Text(), "edited");
    QCOMPARE(Window->IsChanged(), true);
    QCOMPARE(ReadBytes(Dir->filePath("old.txt")), QByteArray("old\r\n"));
}

void tst_commands::captionAsShown_data() {
    QTest::addColumn<QString>("Key");
    QTest::addColumn<QString>("Name");
    // Turns the literals into QString, since the type of a value must match its column and the
    // later QFETCH.
    auto Row = [](const char *Tag, const char *Key, const char *Name) {
        QTest::newRow(Tag) << QString(Key) << QString(Name);
    };
    Row("open, marker inside", "open", "a[*]b.txt");
    Row("open, marker first", "open", "[*]a.txt");
    // Qt reads a doubled marker as an escaped single one, so a path passed on as it is would lose
    // one of the two.
    Row("open, doubled marker", "open", "[*][*].txt");
    Row("open, folder with marker", "open", "in[*]/c.txt");
    Row("save as, marker at end", "saveas", "d.txt[*]");
}

// The caption the window system shows, where Qt would take "[*]" for its
// modified marker: the path must read as it is, before and after an edit.
void tst_commands::captionAsShown() {
    QFETCH(QString, Key);
    QFETCH(QString, Name);
    const QString Path = Dir->filePath(Name);
    // Needed for "in[*]/c.txt", whose folder does not exist yet; for the other names it finds the
    // row's folder and changes nothing.
    QVERIFY(QDir().mkpath(QFileInfo(Path).path()));
    // Open needs a file to find, Save As a text to write. Both ways end with "text\r\n" on disk,
    // so the checks below serve both.
    if (Key == "open")
        QVERIFY(WriteBytes(Path, "text\r\n"));
    else
        QTest::keyClicks(Window->txtText, "text");
    Catcher->Expect(DialogCatcher::Type(Path));
    Window->Toolbar->findChild<QToolButton *>(Key)->click();
    QCOMPARE(Catcher->Unexpected, 0);
    QCOMPARE(Window->FileName(), Path);
    QVERIFY(Window->windowHandle());
    // Asks the QWindow, which holds the title after Qt has dealt with the marker; windowTitle()
    // gives back the string as it was set.
    QCOMPARE(Window->windowHandle()->title(), "Scrivlo / " + Path);
    // Sets the change flag, which is what makes Qt put its sign in the marker's place.
    QTest::keyClicks(Window->txtText, "x");
    QVERIFY(Window->IsChanged());
    QCOMPARE(Window->windowHandle()->title(), "Scrivlo / " + Path);
    // The typed "x" was not saved, so the file still has its first bytes.
    QCOMPARE(ReadBytes(Path), QByteArray("text\r\n"));
}

void tst_commands::openFindsTheNameOnDisk_data() {
    QTest::addColumn<QStringList>("Present");
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<QString>("Opened"); // empty: nothing opens
    QTest::addColumn<QString>("Tried");  // the name the error message gives
    using L = QStringList;
    QTest::newRow("no extension, as typed") << L{"notes"} << "notes"
                                            << "notes"
                                            << "";
    QTest::newRow("as typed before .TXT") << L{"notes", "notes.TXT"} << "notes"
                                          << "notes"
                                          << "";
    QTest::newRow("with .txt") << L{"abc.txt"} << "abc"
                               << "abc.txt"
                               << "";
    QTest::newRow("with .TXT") << L{"abc.TXT"} << "abc"
                               << "abc.TXT"
                               << "";
    // Two separate files here, since the names differ in case; the one in capitals wins.
    QTest::newRow(".TXT before .txt") << L{"abc.txt", "abc.TXT"} << "abc"
                                      << "abc.TXT"
                                      << "";
    // With an extension typed, the name is taken as it is, although a file "abc" is there too.
    QTest::newRow("extension typed") << L{"abc", "abc.TXT"} << "abc.TXT"
                                     << "abc.TXT"
                                     << "";
    // abc.md is not considered, and the error names abc.TXT, not the bare name that was typed.
    QTest::newRow("missing") << L{"abc.md"} << "abc"
                             << ""
                             << "abc.TXT";
}

// A name typed without an extension in the Open dialog opens the file
// that is there: the name as typed, else with ".TXT", else with ".txt";
// each fixture file holds its own name.
void tst_commands::openFindsTheNameOnDisk() {
    QFETCH(QStringList, Present);
    QFETCH(QString, Typed);
    QFETCH(QString, Opened);
    QFETCH(QString, Tried);
    // The contents tell the files apart, so the last check shows which one was read and not just
    // which name the window took.
    for (const QString &Name : Present)
        QVERIFY(WriteBytes(Dir->filePath(Name), Name.toUtf8() + "\r\n"));
    Catcher->Expect(DialogCatcher::Type(Dir->filePath(Typed)));
    // Only a failed open needs a second answer, for its error box.
    if (Opened.isEmpty())
        Catcher->Expect(DialogCatcher::Press(QMessageBox::Ok));
    Window->Toolbar->findChild<QToolButton *>("open")->click();
    QCOMPARE(Catcher->Unexpected, 0);
    QCOMPARE(Catcher->Pending(), 0);
    if (Opened.isEmpty()) {
        QCOMPARE(Catcher->Dialogs.size(), 2);
        QCOMPARE(Catcher->Dialogs[1].Text,
                 "Open file error " + Dir->filePath(Tried) + "(No such file or directory)");
        QCOMPARE(Window->FileName(), NoFile);
        return;
    }
    QCOMPARE(Catcher->Dialogs.size(), 1);
    QCOMPARE(Window->FileName(), Dir->filePath(Opened));
    QCOMPARE(Window->txtText->Text(), Opened + "\r\n");
}

// A file manager offers a dragged file as text too, which the text area
// draws a drop caret for while the drag moves over it. Once the file is
// dropped and opened, and typed at on the first line, no caret stands
// anywhere below it, where the drop was and no glyph stands as tall as a
// line. Seen in grabs of the text area over more than one blink.
void tst_commands::fileDropLeavesNoDropCaret() {
    QVERIFY(WriteBytes(Dir->filePath("two.txt"), "ab\r\n\r\ncd\r\n"));
    Window->txtText->SetText("one\r\ntwo\r\nthree\r\n");
    // SetText() leaves the document marked changed, and the drop would then stop at the prompt
    // with no answer queued.
    Window->SetChanged(false);
    QWidget *Target = Window->txtText->viewport();
    const int Line = Window->txtText->fontMetrics().lineSpacing();
    // The middle of the second line, close to the left edge. In two.txt that line is empty, so a
    // caret left there would stand clear of any letter.
    const QPoint Point(3, Line + Line / 2);
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Dir->filePath("two.txt"))});
    Data.setText(Data.urls().front().toString());
    const Qt::DropActions Offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent Enter(Point, Offered, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Target, &Enter);
    QDragMoveEvent Move(Point, Offered, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Target, &Move);
    QDropEvent Drop(Point, Offered, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Target, &Drop);
    // The window opens the file only after the drop has been answered, so the name is waited for.
    QTRY_COMPARE(Window->FileName(), Dir->filePath("two.txt"));
    // Puts the real caret at the end of the first line, outside the part of the picture searched
    // below.
    QTest::keyClick(Window->txtText, Qt::Key_End);
    QTest::keyClick(Window->txtText, Qt::Key_X);
    QCOMPARE(Window->txtText->Text(), "abx\r\n\r\ncd\r\n");
    // Eight grabs with 150 ms between them reach over 1050 ms, so a blinking caret that is hidden
    // in one grab shows in another.
    for (int Grab = 0; Grab < 8; ++Grab) {
        const QImage Picture = Target->grab().toImage();
        // The picture counts device pixels, the font's line height does not: at a ratio of 2, a
        // line of 16 is 32 rows of the picture.
        const qreal Ratio = Picture.devicePixelRatio();
        int Tallest = 0;
        for (int X = 0; X < Picture.width(); ++X) {
            int Run = 0;
            for (int Y = int(Line * Ratio); Y < Picture.height(); ++Y) {
                // Run counts the dark pixels that follow each other down a column and falls to 0
                // at a light one: dark, dark, light, dark gives 1, 2, 0, 1, and Tallest stays 2.
                Run = qGray(Picture.pixel(X, Y)) < 128 ? Run + 1 : 0;
                Tallest = std::max(Tallest, Run);
            }
        }
        // Three quarters of a line lies between the letters and a caret: with lines of 16 pixels,
        // a run of 12 or more fails. Ratio is a floating-point number, so the division by 4 loses
        // nothing.
        QVERIFY2(Tallest < Line * Ratio * 3 / 4,
                 qPrintable(QString("grab %1: a caret %2 px tall below the first line")
                                .arg(Grab)
                                .arg(Tallest)));
        QTest::qWait(150);
    }
}

void tst_commands::textDragOnlyOverTheText_data() {
    QTest::addColumn<QString>("Over");
    QTest::addColumn<bool>("File"); // a file manager's file, else plain text
    QTest::addColumn<bool>("Taken");
    // Four places, each with a text row and a file row. The text is taken in one of the four, the
    // file in all of them.
    for (const QString Over : {"ruler", "status bar", "tool bar", "text"}) {
        QTest::newRow(qPrintable("text over the " + Over)) << Over << false << (Over == "text");
        QTest::newRow(qPrintable("file over the " + Over)) << Over << true << true;
    }
}

// A drag of plain text is taken by the text area alone: over the ruler,
// the status bar or the tool bar it is refused, and its drop there puts
// nothing anywhere. A file is taken anywhere on the window, and opens.
// The drag comes to the window as the platform hands it, and Qt finds the
// control under it.
void tst_commands::textDragOnlyOverTheText() {
    QFETCH(QString, Over);
    QFETCH(bool, File);
    QFETCH(bool, Taken);
    // The casts give the branches one common type, which the conditional operator needs as the
    // controls are of different classes.
    QWidget *Target = Over == "ruler"        ? static_cast<QWidget *>(Window->picRuler)
                      : Over == "status bar" ? static_cast<QWidget *>(Window->Status)
                      : Over == "tool bar"   ? static_cast<QWidget *>(Window->Toolbar)
                                             : Window->txtText->viewport();
    // handleDrag() and handleDrop() take a point in the window's coordinates, not in the
    // control's.
    const QPoint Point = Target->mapTo(Window, Target->rect().center());
    QMimeData Data;
    if (File)
        Data.setUrls({QUrl::fromLocalFile(Dir->filePath("old.txt"))});
    // A file carries its address as text as well. Were it taken for plain text, that address would
    // stand in the text area and the comparison at the end would fail.
    Data.setText(File ? Data.urls().front().toString() : QStringLiteral("dragged"));
    const Qt::DropActions Offered = Qt::CopyAction | Qt::MoveAction;
    // Goes in at the platform's side, so Qt itself picks the control under the point; an event
    // sent to a widget directly, as in commands(), would skip that choice.
    const QPlatformDragQtResponse Drag = QWindowSystemInterface::handleDrag(
        Window->windowHandle(), &Data, Point, Offered, Qt::LeftButton, Qt::NoModifier);
    QCOMPARE(Drag.isAccepted(), Taken);
    // The drop is sent even after a refused drag, to check that it is refused in its own right.
    const QPlatformDropQtResponse Drop = QWindowSystemInterface::handleDrop(
        Window->windowHandle(), &Data, Point, Offered, Qt::LeftButton, Qt::NoModifier);
    QCOMPARE(Drop.isAccepted(), Taken);
    // A dropped file is opened after the drop has returned, so the event loop must run before the
    // text is compared.
    QCoreApplication::processEvents();
    QCOMPARE(Catcher->Unexpected, 0);
    // Three outcomes: a file leaves its contents wherever it was dropped, plain text over the text
    // area leaves "dragged", and plain text elsewhere leaves nothing.
    QCOMPARE(Window->txtText->Text(), File ? "old\r\n" : Taken ? "dragged" : "");
    QCOMPARE(Window->FileName(), File ? Dir->filePath("old.txt") : NoFile);
}

// Writes main() for this class. The moc file is included after it because a class with Q_OBJECT
// defined in a .cpp file needs its generated code in the same unit.
SCRIVLO_TEST_MAIN(tst_commands)
#include "tst_commands.moc"
