// Any sequence of a user's edits in the real window's text area, from a
// text just under the size limit: keys typed (letters, Cyrillic, AltGr
// letters, Tab, Return, Enter, line and paragraph separators), Backspace,
// Delete and the caret keys, pastes through the clipboard, drops, input
// method commits and compositions, undo and redo. After every step the
// text, counted as loading counts it, is under the limit, and once it
// changed it is saved to a file through the real save, which must open
// again through the real load as the same text: every edit the text area
// let in was counted as the file holds it.
//
// The limit follows the text down: after every step it is set as far above
// the text as it was at the start, never above the window's own, so that an
// edit miscounted by a character or two shows wherever the steps have taken
// the text, not only while it is next to the window's limit. Undo and redo
// are not limited: they give back a text the limit let in before, and must
// give back one of a size the text had.
//
// An input is read as a start and a list of steps:
//   byte 0    the start: bits 0-3 how far under the limit (0 to 15); bit 4
//             whether the last line ends without its line break
//   bytes 1-2 the caret's first position in the document
//   then      steps, each an action byte (its value modulo the number of
//             actions) and the bytes that action reads; bytes missing at
//             the end read as 0.
// A character is one byte: most values pick one from a list of the
// characters a user types or pastes, the highest take the next two bytes as
// any UTF-16 unit instead.
#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "platform/files/codepage.h"
#include "startup.h"
#include "textpath.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <vector>

namespace {

struct Harness {
    QTemporaryDir Dir;
    QString Path;
    // The window edited, and the one each saved file is opened in.
    fTextEdit Window;
    fTextEdit Reader;
    DialogCatcher Catcher;
    // Whether the code page has a byte for each UTF-16 unit: a text with
    // any other is not saved at all, and is told from the others without
    // the code page's own search for the character to name.
    std::vector<bool> Encodable = std::vector<bool>(0x10000, false);
    // The last text that was saved and opened again.
    QString Checked;
    // How far under the limit the text started, and the limit in force.
    int Gap = 0;
    qsizetype Limit = fTextEdit::MaxText;
    // Every size the text had since the start.
    QSet<qsizetype> Sizes;
};
Harness *State = nullptr;

const QString CrLf = QStringLiteral("\r\n");

// Reads the input byte by byte; past its end every byte is 0.
struct Input {
    const uint8_t *Data;
    size_t Size;
    size_t At = 0;

    bool AtEnd() const { return At >= Size; }
    uint8_t Byte() { return At < Size ? Data[At++] : 0; }
    int Word() { return Byte() << 8 | Byte(); }
};

// What a user types, pastes, drops or composes: letters, Cyrillic, Tab,
// every kind of line break the text document knows (CR, LF, CR LF, U+2028,
// U+2029 and its frame marks U+FDD0 and U+FDD1), a few characters of the
// code page beyond those, and control characters and letters it lacks.
const std::array<QStringView, 26> Characters = {
    u"a",      u"Z",      u" ",      u"\t",     u"\u0416", u"\u044F", u"\u0401",
    u"\u20AC", u"\u00A0", u"\u2028", u"\u2029", u"\r",     u"\n",     u"\r\n",
    u"\u2116", u"\u2013", u"0",      u"\u00AB", u"\u0000", u"\u0085", u"\u000B",
    u"\u000C", u"\u00E9", u"\u0142", u"\uFDD0", u"\uFDD1",
};

// The values from this one on stand for any UTF-16 unit.
constexpr uint8_t AnyUnit = 250;

QString CharacterOf(Input &In) {
    const uint8_t Index = In.Byte();
    if (Index < AnyUnit)
        return Characters[Index % Characters.size()].toString();
    return QString(QChar(char16_t(In.Word())));
}

QString TextOf(Input &In) {
    QString Text;
    for (int Count = In.Byte() % 6 + 1; Count > 0; --Count)
        Text += CharacterOf(In);
    return Text;
}

void Key(int Code, Qt::KeyboardModifiers Modifiers, const QString &Text = QString()) {
    QWidget *Area = State->Window.txtText;
    QKeyEvent Press(QEvent::KeyPress, Code, Modifiers, Text);
    QCoreApplication::sendEvent(Area, &Press);
    QKeyEvent Release(QEvent::KeyRelease, Code, Modifiers, Text);
    QCoreApplication::sendEvent(Area, &Release);
}

struct NamedKey {
    int Code;
    Qt::KeyboardModifiers Modifiers;
};

const std::array<NamedKey, 26> Keys = {{
    {Qt::Key_Return, Qt::NoModifier},
    {Qt::Key_Enter, Qt::KeypadModifier},
    {Qt::Key_Return, Qt::ShiftModifier},
    {Qt::Key_Tab, Qt::NoModifier},
    {Qt::Key_Backspace, Qt::NoModifier},
    {Qt::Key_Delete, Qt::NoModifier},
    {Qt::Key_Backspace, Qt::ControlModifier},
    {Qt::Key_Delete, Qt::ControlModifier},
    {Qt::Key_Left, Qt::NoModifier},
    {Qt::Key_Right, Qt::NoModifier},
    {Qt::Key_Up, Qt::NoModifier},
    {Qt::Key_Down, Qt::NoModifier},
    {Qt::Key_Left, Qt::ShiftModifier},
    {Qt::Key_Right, Qt::ShiftModifier},
    {Qt::Key_Up, Qt::ShiftModifier},
    {Qt::Key_Down, Qt::ShiftModifier},
    {Qt::Key_Home, Qt::NoModifier},
    {Qt::Key_End, Qt::NoModifier},
    {Qt::Key_End, Qt::ShiftModifier},
    {Qt::Key_Home, Qt::ControlModifier},
    {Qt::Key_End, Qt::ControlModifier},
    {Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier},
    {Qt::Key_A, Qt::ControlModifier},
    {Qt::Key_X, Qt::ControlModifier},
    {Qt::Key_C, Qt::ControlModifier},
    {Qt::Key_V, Qt::ControlModifier},
}};

// A point in the text area's visible part.
QPoint PointOf(Input &In) {
    const QSize Size = State->Window.txtText->viewport()->size();
    return QPoint(In.Byte() % std::max(Size.width(), 1), In.Byte() % std::max(Size.height(), 1));
}

void Drop(const QPoint &At, const QString &Text) {
    QWidget *Viewport = State->Window.txtText->viewport();
    QMimeData Data;
    Data.setText(Text);
    QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Viewport, &Enter);
    QDragMoveEvent Move(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Viewport, &Move);
    QDropEvent Dropped(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Viewport, &Dropped);
}

void Compose(const QString &Preedit, const QString &Commit, int From, int Length) {
    QInputMethodEvent Event(Preedit, {});
    if (!Commit.isEmpty())
        Event.setCommitString(Commit, From, Length);
    QCoreApplication::sendEvent(State->Window.txtText, &Event);
}

void PlaceCaret(int Anchor, int Position) {
    platform::TextBox *Text = State->Window.txtText;
    const int End = Text->document()->characterCount() - 1;
    QTextCursor Caret = Text->textCursor();
    Caret.setPosition(Anchor % (End + 1));
    Caret.setPosition(Position % (End + 1), QTextCursor::KeepAnchor);
    Text->setTextCursor(Caret);
}

// One step of the user's, read from the input; true for an undo or a redo.
bool Step(Input &In) {
    switch (In.Byte() % 11) {
    case 0: // a character typed
    case 1:
        Key(Qt::Key_unknown, Qt::NoModifier, CharacterOf(In));
        break;
    case 2: { // with AltGr, as X11 or as Windows reports it
        const bool CtrlAlt = In.Byte() & 1;
        Key(Qt::Key_unknown,
            CtrlAlt ? Qt::ControlModifier | Qt::AltModifier : Qt::GroupSwitchModifier,
            CharacterOf(In));
        break;
    }
    case 3:
    case 4: {
        const NamedKey &K = Keys[In.Byte() % Keys.size()];
        Key(K.Code, K.Modifiers);
        break;
    }
    case 5:
        QGuiApplication::clipboard()->setText(TextOf(In));
        Key(Qt::Key_V, Qt::ControlModifier);
        break;
    case 6: {
        const QPoint At = PointOf(In);
        Drop(At, TextOf(In));
        break;
    }
    case 7: { // a commit, maybe replacing text around the caret
        const int From = int(In.Byte() % 4) - 2;
        const int Length = In.Byte() % 3;
        Compose(QString(), TextOf(In), From, Length);
        break;
    }
    case 8: // a composition shown in the text, not yet committed
        Compose(TextOf(In), QString(), 0, 0);
        break;
    case 9:
        Key(Qt::Key_Z,
            In.Byte() & 1 ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        return true;
    case 10: { // a click or a drag of the mouse puts the caret
        const int Anchor = In.Word();
        PlaceCaret(Anchor, In.Byte() & 1 ? In.Word() : Anchor);
        break;
    }
    }
    return false;
}

SCRIVLO_ORACLE bool Encodable(const QString &Text) {
    for (const QChar Ch : Text)
        if (!State->Encodable[Ch.unicode()])
            return false;
    return true;
}

// The text saved through the real save and opened again through the real
// load: the same text, the file ending in one line break. A text the code
// page cannot hold is not saved at all.
void CheckSaved(const QString &Text) {
    if (Text == State->Checked || !Encodable(Text))
        return;
    State->Checked = Text;
    // Every save writes the file anew, as the first save of a document does.
    QFile::remove(State->Path);
    Check(State->Window.SaveText(State->Path), "the text saves");
    Check(State->Reader.LoadText(State->Path), "what was saved opens again");
    Check(State->Catcher.Dialogs.isEmpty(), "saving and opening show nothing");
    Check(State->Reader.txtText->Text() == (Text.endsWith(CrLf) ? Text : Text + CrLf),
          "what was saved opens as the same text");
}

// After a step: under the limit; after an undo or a redo, which are not
// limited, of a size the text had before, when that limit was in force.
void CheckStep(bool Restored) {
    const QString Text = State->Window.txtText->Text();
    const qsizetype Size = Text.size() + (Text.endsWith(CrLf) ? 0 : 2);
    if (Restored)
        Check(State->Sizes.contains(Size), "undo and redo give back a size the text had");
    else
        Check(Size < State->Limit, "the text stays under the limit");
    State->Sizes.insert(Size);
    CheckSaved(Text);
    State->Limit = std::min<qsizetype>(fTextEdit::MaxText, Size + State->Gap + 1);
    State->Window.txtText->SetSizeLimit(qint32(State->Limit));
}

// A text of Size as loading counts it: lines of 298 characters and a
// shorter last one. Replaying a corpus took the least time with lines of
// this length: a tenth more with 600 lines of 48, twice as long with 9 of
// 3300, each laid out whole.
QString StartText(int Size, bool Unended) {
    constexpr int Lines = 99;
    QString Text;
    Text.reserve(Size);
    for (int Line = 0; Line < Lines; ++Line)
        Text += QString(298, QChar(u'a' + Line % 26)) + CrLf;
    Text += QString(Size - Text.size() - 2, u'z');
    if (!Unended)
        Text += CrLf;
    return Text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static int Argc = 1;
    static char Name[] = "fuzz_textedits";
    static char *Argv[] = {Name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(Argc, Argv);
    StartUp();
    State = new Harness;
    Check(State->Dir.isValid(), "temporary folder");
    State->Path = State->Dir.filePath(QStringLiteral("saved.txt"));
    QByteArray AllBytes(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        AllBytes[i] = char(i);
    const platform::CodePage Ansi;
    for (const QChar Ch : Ansi.ToUnicode(AllBytes))
        State->Encodable[Ch.unicode()] = true;
    State->Window.show();
    Check(QTest::qWaitForWindowExposed(&State->Window), "the window is shown");
    State->Window.txtText->setFocus();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
    Input In{Data, Size};
    const uint8_t Start = In.Byte();
    State->Gap = Start & 15;
    State->Limit = fTextEdit::MaxText;
    State->Window.txtText->SetSizeLimit(fTextEdit::MaxText);
    State->Window.txtText->SetText(StartText(fTextEdit::MaxText - 1 - State->Gap, Start & 16));
    State->Checked.clear();
    State->Sizes.clear();
    const int Caret = In.Word();
    PlaceCaret(Caret, Caret);
    CheckStep(false);
    while (!In.AtEnd())
        CheckStep(Step(In));
    State->Catcher.Dialogs.clear();
    return 0;
}
