#include "childprocess.h"
#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "platform/files/recovery.h"
#include "platform/stops.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The copy of unsaved text: its bytes, the lock that keeps it from other
// running editors, and the window that writes it, offers it back and
// removes it.
class tst_recovery : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void copyKeepsTextExactly();
    void badCopiesAreToldOfAndKept_data();
    void badCopiesAreToldOfAndKept();
    void heldCopyIsLeftAlone();
    void yesRestoresTextNameAndFile();
    void noRemovesTheCopy();
    void newestIsOfferedOthersStay();
    void typingWritesTheCopyAfterAMoment();
    void unwritableStateFolderIsToldOnce_data();
    void unwritableStateFolderIsToldOnce();
    void copyGoesWhenTextIsSafe_data();
    void copyGoesWhenTextIsSafe();
    void quitAsksAsClosingDoes();
    void lostWaylandConnectionKeepsAll();

private:
    // The names of the copies in the state folder.
    QStringList Copies() const;
    // A copy as a stopped run leaves it; its lock ends with the writer.
    QString LeaveCopy(const platform::UnsavedText &Copy) const;
    void Answer(QMessageBox::StandardButton Button) {
        Catcher->Expect(DialogCatcher::Press(Button));
    }

    std::unique_ptr<QTemporaryDir> State;
    std::unique_ptr<QTemporaryDir> Docs;
    std::unique_ptr<DialogCatcher> Catcher;
    std::unique_ptr<fTextEdit> Window;
};

namespace {

const QString Exotic = QString::fromUtf8("ü Ω 日本 ą") + QChar(0x2029) + QStringLiteral("\r\nend");

// Characters as a keyboard or an input method gives them.
void TypeChars(QWidget *Target, const QString &Text) {
    for (const QChar Ch : Text)
        QTest::sendKeyEvent(QTest::Click, Target, Qt::Key_unknown, QString(Ch), Qt::NoModifier);
}

platform::UnsavedText Sample(const QString &Text, const QString &Path = QString()) {
    platform::UnsavedText Copy;
    Copy.Text = Text;
    Copy.Path = Path;
    Copy.WrittenMs = 1700000000000;
    return Copy;
}

QString Offer(const QString &Name) {
    return QStringLiteral("Text of '") + Name +
           QStringLiteral("' was not saved when Scrivlo last stopped.\r\nDo you want to restore "
                          "it ?")
               .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

void tst_recovery::init() {
    State = std::make_unique<QTemporaryDir>();
    Docs = std::make_unique<QTemporaryDir>();
    QVERIFY2(State->isValid() && Docs->isValid(), qPrintable(State->errorString()));
    // Passable, for a child that becomes another user to make its own.
    ::chmod(QFile::encodeName(State->path()).constData(), 0711);
    qputenv("XDG_STATE_HOME", QFile::encodeName(State->path()));
    Catcher = std::make_unique<DialogCatcher>();
}

void tst_recovery::cleanup() {
    Window.reset();
    if (Catcher)
        QCOMPARE(Catcher->Unexpected, 0);
    Catcher.reset();
}

QStringList tst_recovery::Copies() const {
    return QDir(State->filePath("scrivlo")).entryList({"unsaved*"}, QDir::Files | QDir::System);
}

QString tst_recovery::LeaveCopy(const platform::UnsavedText &Copy) const {
    platform::UnsavedCopy Writer;
    Writer.Write(Copy, true);
    return QFile::decodeName(Writer.Where());
}

// UTF-8 of the text: characters Windows-1251 lacks, and the paragraph
// separator the text area turns into CR LF, come back as they were; the
// copy is for the user alone.
void tst_recovery::copyKeepsTextExactly() {
    platform::UnsavedText Copy = Sample(Exotic, Docs->filePath(QString::fromUtf8("ä b.txt")));
    Copy.Identity = {1, 2, 3, 4};
    const QString Path = LeaveCopy(Copy);
    struct stat Kept, Folder;
    QCOMPARE(::stat(QFile::encodeName(Path).constData(), &Kept), 0);
    QCOMPARE(Kept.st_mode & 07777, 0600u);
    QCOMPARE(Kept.st_uid, ::geteuid());
    QCOMPARE(::stat(QFile::encodeName(State->filePath("scrivlo")).constData(), &Folder), 0);
    QCOMPARE(Folder.st_mode & 0777, 0700u);

    std::vector<platform::LeftUnsaved> Left = platform::FindLeftUnsaved();
    QCOMPARE(Left.size(), size_t(1));
    QVERIFY2(Left[0].Good, qPrintable(Left[0].Fault.Description));
    QCOMPARE(Left[0].Copy.Text, Exotic);
    QCOMPARE(Left[0].Copy.Path, Copy.Path);
    QVERIFY(Left[0].Copy.Identity == Copy.Identity);
    QCOMPARE(Left[0].Copy.WrittenMs, Copy.WrittenMs);
}

void tst_recovery::badCopiesAreToldOfAndKept_data() {
    QTest::addColumn<QByteArray>("Bytes");
    QTest::addColumn<QString>("Why");
    const QByteArray Whole = platform::CopyBytes(Sample(QStringLiteral("some text\r\n")));
    QByteArray Changed = Whole;
    Changed[Changed.indexOf("some")] = 'S';
    QByteArray Newer = Whole;
    Newer.replace("version 1", "version 2");
    const QString Cut = "it is cut short or was changed";
    QTest::newRow("cut after the header") << Whole.left(40) << Cut;
    QTest::newRow("cut in the text") << Whole.left(Whole.indexOf("some") + 3) << Cut;
    QTest::newRow("cut before the sum's end") << Whole.left(Whole.size() - 2) << Cut;
    QTest::newRow("empty, the disk full") << QByteArray() << "it is not a copy of unsaved text";
    QTest::newRow("a byte changed") << Changed << Cut;
    QTest::newRow("another program's")
        << QByteArray("#!/bin/sh\necho hi\n") << "it is not a copy of unsaved text";
    QTest::newRow("a newer version") << Newer << "a newer version of Scrivlo wrote it";
    for (const char *Path : {"relative.txt", "/a\0b"}) {
        const QByteArray Named = platform::CopyBytes(
            Sample(QStringLiteral("x"), QString::fromUtf8(Path, Path[1] == 'a' ? 4 : -1)));
        QTest::newRow(qPrintable(QStringLiteral("path ") + Path))
            << Named << "it names a file no document can have";
    }
}

// Never shown as the text, never removed: the message says where the copy
// is, and the window opens as it would without it.
void tst_recovery::badCopiesAreToldOfAndKept() {
    QFETCH(QByteArray, Bytes);
    QFETCH(QString, Why);
    QVERIFY(QDir().mkpath(State->filePath("scrivlo")));
    const QString Path = State->filePath("scrivlo/unsaved-hand0made0");
    QVERIFY(WriteBytes(Path, Bytes));
    Catcher->Expect(DialogCatcher::Press(QMessageBox::Ok));
    Window = std::make_unique<fTextEdit>();
    Window->OfferUnsavedText();
    QCOMPARE(Catcher->Dialogs.size(), 1);
    const DialogCatcher::ShownDialog &Shown = Catcher->Dialogs[0];
    QCOMPARE(Shown.Title, "Quorvel");
    QCOMPARE(Shown.Icon, QMessageBox::Critical);
    QCOMPARE(Shown.Text, "The unsaved text kept in " + Path + " cannot be restored (" + Why +
                             ").\nIt is left there as it is.");
    QCOMPARE(Window->txtText->Text(), QString());
    QCOMPARE(Window->FileName(), "New document");
    QCOMPARE(ReadBytes(Path), Bytes);
}

// Another running editor's copy is locked: it is not listed, and so
// neither offered nor removed; once that editor is gone, it is.
void tst_recovery::heldCopyIsLeftAlone() {
    auto Running = std::make_unique<platform::UnsavedCopy>();
    Running->Write(Sample(QStringLiteral("theirs")), false);
    QVERIFY(platform::FindLeftUnsaved().empty());
    Window = std::make_unique<fTextEdit>();
    Window->OfferUnsavedText();
    QCOMPARE(Catcher->Dialogs.size(), 0);
    // Versions written meanwhile stay locked at every moment.
    for (int Version = 0; Version < 20; ++Version) {
        Running->Write(Sample(QString::number(Version)), false);
        QVERIFY(platform::FindLeftUnsaved().empty());
    }
    QCOMPARE(Copies().size(), 1);
    Running.reset();
    std::vector<platform::LeftUnsaved> Left = platform::FindLeftUnsaved();
    QCOMPARE(Left.size(), size_t(1));
    QCOMPARE(Left[0].Copy.Text, "19");
    // While this one looks at it, a third does not see it.
    QVERIFY(platform::FindLeftUnsaved().empty());
}

// Yes: the text, its file's name in the caption, "Modified", and the file
// as it was last loaded, so that a save over a file another program changed
// meanwhile still asks; the copy stays until the text is saved.
void tst_recovery::yesRestoresTextNameAndFile() {
    const QString File = Docs->filePath("letter.txt");
    QVERIFY(WriteBytes(File, "old\r\n"));
    platform::FileIdentity Loaded;
    QVERIFY(platform::CurrentIdentity(File, Loaded));
    platform::UnsavedText Copy = Sample(QStringLiteral("old\r\nnew words"), File);
    Copy.Identity = Loaded;
    LeaveCopy(Copy);
    // Another program writes the file after the stop.
    QTest::qWait(20);
    QVERIFY(WriteBytes(File, "theirs\r\n"));

    Answer(QMessageBox::Yes);
    Window = std::make_unique<fTextEdit>();
    Window->OfferUnsavedText();
    QCOMPARE(Catcher->Dialogs.size(), 1);
    const DialogCatcher::ShownDialog &Shown = Catcher->Dialogs[0];
    QCOMPARE(Shown.Title, "Quorvel");
    QCOMPARE(Shown.Icon, QMessageBox::Question);
    QCOMPARE(Shown.Buttons, QStringList({"Yes", "No"}));
    QCOMPARE(Shown.Text, Offer(File));
    QCOMPARE(Window->txtText->Text(), Copy.Text);
    QCOMPARE(Window->windowTitle(), "Scrivlo / " + File);
    QCOMPARE(Window->Status->Panel("modified").Text(), "Modified");
    QVERIFY(Window->IsChanged());
    QCOMPARE(Copies().size(), 1);

    Answer(QMessageBox::No);
    Window->SaveFile(false);
    QCOMPARE(Catcher->Dialogs.size(), 2);
    QCOMPARE(Catcher->Dialogs[1].Text, "File '" + File +
                                           "' was changed by another program.\nDo you want to "
                                           "overwrite it ?");
    QCOMPARE(ReadBytes(File), "theirs\r\n");
    QCOMPARE(Copies().size(), 1);
    Answer(QMessageBox::Yes);
    Window->SaveFile(false);
    QCOMPARE(ReadBytes(File), "old\r\nnew words\r\n");
    QCOMPARE(Copies(), QStringList());
}

void tst_recovery::noRemovesTheCopy() {
    LeaveCopy(Sample(QStringLiteral("given up")));
    Answer(QMessageBox::No);
    Window = std::make_unique<fTextEdit>();
    Window->OfferUnsavedText();
    QCOMPARE(Catcher->Dialogs.size(), 1);
    QCOMPARE(Catcher->Dialogs[0].Text, Offer("New document"));
    QCOMPARE(Window->txtText->Text(), QString());
    QVERIFY(!Window->IsChanged());
    QCOMPARE(Copies(), QStringList());
}

void tst_recovery::newestIsOfferedOthersStay() {
    const QString Older = LeaveCopy(Sample(QStringLiteral("older")));
    QTest::qWait(20);
    LeaveCopy(Sample(QStringLiteral("newer")));
    Answer(QMessageBox::Yes);
    Window = std::make_unique<fTextEdit>();
    Window->OfferUnsavedText();
    QCOMPARE(Catcher->Dialogs.size(), 1);
    QCOMPARE(Window->txtText->Text(), "newer");
    QCOMPARE(Copies().size(), 2);
    Window.reset();

    Answer(QMessageBox::Yes);
    Window = std::make_unique<fTextEdit>();
    Window->OfferUnsavedText();
    QCOMPARE(Window->txtText->Text(), "newer");
    QVERIFY(QFile::exists(Older));
}

// Typing writes the copy a moment later, the text as the window holds it,
// characters the code page lacks and a paragraph break typed included;
// the restored copy is written over from then on.
void tst_recovery::typingWritesTheCopyAfterAMoment() {
    Window = std::make_unique<fTextEdit>();
    Window->KeepUnsavedText();
    Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(Window.get()));
    TypeChars(Window->txtText, QString::fromUtf8("ü日"));
    QTest::keyClick(Window->txtText, Qt::Key_Return);
    QTest::keyClicks(Window->txtText, QStringLiteral("ok"));
    QCOMPARE(Copies(), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(Copies().size(), 1, 2000);
    const QString Typed = Window->txtText->Text();
    QCOMPARE(Typed, QString::fromUtf8("ü日\r\nok"));
    const QString Path = QFile::decodeName(Window->UnsavedCopyPath());
    QCOMPARE(platform::ReadCopy(ReadBytes(Path)).Text, Typed);
    Window.reset();

    Answer(QMessageBox::Yes);
    Window = std::make_unique<fTextEdit>();
    Window->OfferUnsavedText();
    Window->KeepUnsavedText();
    QCOMPARE(Window->txtText->Text(), Typed);
    QCOMPARE(QFile::decodeName(Window->UnsavedCopyPath()), Path);
    QTest::keyClicks(Window->txtText, QStringLiteral("!"));
    QTRY_COMPARE_WITH_TIMEOUT(platform::ReadCopy(ReadBytes(Path)).Text, "!" + Typed, 2000);
    QCOMPARE(Copies().size(), 1);
}

void tst_recovery::copyGoesWhenTextIsSafe_data() {
    QTest::addColumn<QString>("Way");
    for (const char *Way : {"save", "save as", "new", "open", "close with No", "close with Yes"})
        QTest::newRow(Way) << QString::fromLatin1(Way);
}

void tst_recovery::copyGoesWhenTextIsSafe() {
    QFETCH(QString, Way);
    const QString File = Docs->filePath("a.txt");
    QVERIFY(WriteBytes(File, "a\r\n"));
    Window = std::make_unique<fTextEdit>();
    Window->KeepUnsavedText();
    Window->show();
    Catcher->Expect(DialogCatcher::Type(File));
    Window->Toolbar_ButtonClick(platform::Button{QStringLiteral("open"), {}, {}, {}});
    QCOMPARE(Window->FileName(), File);
    QTest::keyClick(Window->txtText, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(Window->txtText, QStringLiteral("more"));
    QTRY_COMPARE_WITH_TIMEOUT(Copies().size(), 1, 2000);
    if (Way == "save") {
        Window->SaveFile(false);
        QCOMPARE(ReadBytes(File), "a\r\nmore\r\n");
    } else if (Way == "save as") {
        Catcher->Expect(DialogCatcher::Type(Docs->filePath("b.txt")));
        Window->SaveFile(true);
    } else if (Way == "new" || Way == "open") {
        Answer(QMessageBox::No);
        if (Way == "open")
            Catcher->Expect(DialogCatcher::Type(File));
        Window->Toolbar_ButtonClick(platform::Button{Way, {}, {}, {}});
    } else if (Way == "close with No") {
        Answer(QMessageBox::No);
        QVERIFY(Window->close());
    } else {
        Answer(QMessageBox::Yes);
        QVERIFY(Window->close());
        QCOMPARE(ReadBytes(File), "a\r\nmore\r\n");
    }
    QCOMPARE(Catcher->Pending(), 0);
    QCOMPARE(Copies(), QStringList());
    // And no timer brings it back.
    QTest::qWait(1300);
    QCOMPARE(Copies(), QStringList());
}

void tst_recovery::unwritableStateFolderIsToldOnce_data() {
    QTest::addColumn<bool>("ReadOnly");
    QTest::newRow("a read-only folder") << true;
    QTest::newRow("a file in its place") << false;
}

// Typing and saving go on; the user is told once that unsaved text cannot
// be kept, and nothing of the file in the folder's place is touched. The
// read-only folder is made by another user than root, in a child.
void tst_recovery::unwritableStateFolderIsToldOnce() {
    QFETCH(bool, ReadOnly);
    const QString Folder = State->filePath("scrivlo");
    // Shown only in the test itself: a child cannot paint, as the fork
    // leaves the painting thread behind.
    auto TypeAndCheck = [this, ReadOnly] {
        Window = std::make_unique<fTextEdit>();
        Window->KeepUnsavedText();
        if (!ReadOnly)
            Window->show();
        Catcher->Expect(DialogCatcher::Press(QMessageBox::Ok));
        QTest::keyClicks(Window->txtText, QStringLiteral("first"));
        QTRY_COMPARE_WITH_TIMEOUT(Catcher->Dialogs.size(), 1, 2000);
        QCOMPARE(Catcher->Dialogs[0].Icon, QMessageBox::Critical);
        const QString Where = QFile::decodeName(qgetenv("XDG_STATE_HOME")) + "/scrivlo";
        QVERIFY2(
            Catcher->Dialogs[0].Text.startsWith("Unsaved text cannot be kept in " + Where + " ("),
            qPrintable(Catcher->Dialogs[0].Text));
        QTest::keyClicks(Window->txtText, QStringLiteral(" second"));
        QTest::qWait(1300);
        QCOMPARE(Catcher->Dialogs.size(), 1);
        QCOMPARE(Window->txtText->Text(), "first second");
        QCOMPARE(Catcher->Unexpected, 0);
    };
    if (ReadOnly) {
        RUN_IN_CHILD([&] {
            QVERIFY(ChildProcess::BecomeNobody());
            const QString Own = QFile::decodeName(qgetenv("XDG_STATE_HOME")) + "/scrivlo";
            QVERIFY(QDir().mkpath(Own));
            QVERIFY(::chmod(QFile::encodeName(Own).constData(), 0500) == 0);
            TypeAndCheck();
        });
        return;
    }
    QVERIFY(WriteBytes(Folder, "mine"));
    TypeAndCheck();
    const QString Saved = Docs->filePath("kept.txt");
    Catcher->Expect(DialogCatcher::Type(Saved));
    Window->SaveFile(false);
    QCOMPARE(ReadBytes(Saved), "first second\r\n");
    QCOMPARE(ReadBytes(Folder), "mine");
}

// A session manager's request to end the program reaches the window as
// Qt's quit: the changed text is asked about as closing the window asks.
void tst_recovery::quitAsksAsClosingDoes() {
    Window = std::make_unique<fTextEdit>();
    Window->KeepUnsavedText();
    Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(Window.get()));
    QTest::keyClicks(Window->txtText, QStringLiteral("unsaved"));
    Catcher->Expect(DialogCatcher::Cancel());
    QEvent Quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &Quit);
    QCOMPARE(Catcher->Dialogs.size(), 1);
    QCOMPARE(Catcher->Dialogs[0].Text,
             "File 'New document' was changed.\nDo you want to save it ?");
    QVERIFY(Window->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(Copies().size(), 1, 2000);
}

// Qt's Wayland client ends the program from its reader thread with
// _exit(1), right after its warning; the text typed up to then is kept.
// In a child, which is not shown, as the fork leaves the painting thread
// behind.
void tst_recovery::lostWaylandConnectionKeepsAll() {
    const ChildProcess::Outcome Child = ChildProcess::Run([this] {
        Window = std::make_unique<fTextEdit>();
        Window->KeepUnsavedText();
        platform::CatchStops(Window.get(), [this] { Window->UpdateUnsavedCopy(true); });
        QTest::keyClicks(Window->txtText, QStringLiteral("typed a moment ago"));
        std::thread Reader([] {
            qWarning("The Wayland connection broke. Did the Wayland compositor die?");
            ::_exit(1);
        });
        Reader.detach();
        QTest::qWait(5000);
    });
    QVERIFY2(Child.ExitCode == 1, qPrintable(Child.Output));
    std::vector<platform::LeftUnsaved> Left = platform::FindLeftUnsaved();
    QCOMPARE(Left.size(), size_t(1));
    QCOMPARE(Left[0].Copy.Text, "typed a moment ago");
}

SCRIVLO_TEST_MAIN(tst_recovery)
#include "tst_recovery.moc"
