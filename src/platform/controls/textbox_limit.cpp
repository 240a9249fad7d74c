#include "platform/controls/textbox.h"

#include "platform/controls/filedrop.h"

#include <memory>

#include <QApplication>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

// Where the user's edits enter the text: every line break they carry made
// the one paragraph break the document knows, and the size each edit
// leaves checked against the limit before the edit is made.

namespace platform {

namespace {

// The two marks the text document reads as paragraph breaks wherever text
// is put into it, as it does CR, LF and U+2029.
constexpr char16_t FrameStart = 0xFDD0;
constexpr char16_t FrameEnd = 0xFDD1;

} // namespace

// Every line break the user can make becomes a plain paragraph break, so
// that the document's blocks are exactly the text's lines and every break
// is counted as the CR LF it is saved as.
QString TextBox::ToParagraphs(const QString &Text) {
    QString Result(Text.size(), Qt::Uninitialized);
    QChar *Out = Result.data();
    const QChar *In = Text.constData();
    const QChar *End = In + Text.size();
    while (In < End) {
        const QChar Ch = *In++;
        if (Ch == u'\r' || Ch == QChar::LineSeparator || Ch == QChar::ParagraphSeparator ||
            Ch == FrameStart || Ch == FrameEnd) {
            if (Ch == u'\r' && In < End && *In == u'\n')
                ++In;
            *Out++ = u'\n';
        } else {
            *Out++ = Ch;
        }
    }
    Result.truncate(Out - Result.constData());
    return Result;
}

void TextBox::SetSizeLimit(qint32 Limit) {
    SizeLimit = Limit;
}

void TextBox::insertFromMimeData(const QMimeData *Source) {
    if (!Source->hasText()) {
        QPlainTextEdit::insertFromMimeData(Source);
        return;
    }
    const QString Text = ToParagraphs(Source->text());
    QTextCursor Cursor = textCursor();
    if (!Dropping && !Admits(SizeAfter(Cursor.selectionStart(), Cursor.selectionEnd(), Text)))
        return;
    Cursor.insertText(Text);
    ensureCursorVisible();
}

// The text a key press inserts in place of the selection, as the document
// holds it; empty for a key that inserts nothing or that pastes, which is
// checked where the paste inserts.
QString TextBox::KeyInsertion(const QKeyEvent *Event) const {
    if (isReadOnly())
        return QString();
    // The desktop's key bindings put a line break on Return and Enter alone;
    // asking them for every letter typed would look them all up each time.
    const bool Break = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    if (Break && (Event->matches(QKeySequence::InsertParagraphSeparator) ||
                  Event->matches(QKeySequence::InsertLineSeparator)))
        return QStringLiteral("\n");
    const QString Text = Event->text();
    if (Text.isEmpty())
        return QString();
    // The keys the text control takes as typing: printable characters and
    // Tab, and none typed with Ctrl (Ctrl+Alt is AltGr).
    const QChar First = Text.front();
    if (First.category() == QChar::Other_Format)
        return Text;
    const Qt::KeyboardModifiers Modifiers = Event->modifiers();
    if (Modifiers == Qt::ControlModifier || Modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return QString();
    if (First.isPrint() || First.category() == QChar::Other_PrivateUse || First.isSurrogate() ||
        First == u'\t')
        return ToParagraphs(Text);
    return QString();
}

// The text's size as loading counts it once saved, after Inserted (line
// breaks as '\n') took the place of the document positions From to To.
// The saved file ends in one CR LF: a text that does not end with a line
// break gets one more.
qint64 TextBox::SizeAfter(int From, int To, const QString &Inserted) const {
    const QTextDocument *Document = document();
    const int End = Document->characterCount() - 1;
    const qint64 Size = End + Document->blockCount() - 1;
    const qint64 Removed = IndexOf(To) - IndexOf(From);
    const qint64 Added = Inserted.size() + Inserted.count(u'\n');
    bool EndsWithBreak = false;
    if (To < End)
        EndsWithBreak = Document->blockCount() > 1 && Document->lastBlock().length() == 1;
    else if (!Inserted.isEmpty())
        EndsWithBreak = Inserted.endsWith(u'\n');
    else
        EndsWithBreak = From > 0 && Document->findBlock(From).position() == From;
    return Size - Removed + Added + (EndsWithBreak ? 0 : 2);
}

// The size after the selection is dragged to the document position To: a
// move keeps every character but may change how the text ends.
qint64 TextBox::SizeAfterMove(int To) const {
    const std::unique_ptr<QTextDocument> Trial(document()->clone());
    QTextCursor Moved(Trial.get());
    Moved.setPosition(textCursor().selectionStart());
    Moved.setPosition(textCursor().selectionEnd(), QTextCursor::KeepAnchor);
    QTextCursor At(Trial.get());
    At.setPosition(To);
    const QString Text = ToParagraphs(Moved.selectedText());
    Moved.removeSelectedText();
    At.insertText(Text);
    return SizeOf(*Trial);
}

// The size after an input method's commit of Inserted, which takes the
// place of the selection and then of Length characters from Start on,
// counted from where the selection was; a position outside the text moves
// nothing, as the text control has it. The two ranges may lie apart, so
// the commit is made on a copy of the document.
qint64 TextBox::SizeAfterCommit(int Start, int Length, const QString &Inserted) const {
    const std::unique_ptr<QTextDocument> Trial(document()->clone());
    QTextCursor At(Trial.get());
    At.setPosition(textCursor().selectionStart());
    At.setPosition(textCursor().selectionEnd(), QTextCursor::KeepAnchor);
    At.removeSelectedText();
    const int End = Trial->characterCount() - 1;
    if (const int From = At.position() + Start; From >= 0 && From <= End)
        At.setPosition(From);
    if (const int To = At.position() + Length; To >= 0 && To <= End)
        At.setPosition(To, QTextCursor::KeepAnchor);
    At.insertText(Inserted);
    return SizeOf(*Trial);
}

qint64 TextBox::SizeOf(const QTextDocument &Document) {
    const qint64 Size = Document.characterCount() - 1 + Document.blockCount() - 1;
    const bool EndsWithBreak = Document.blockCount() > 1 && Document.lastBlock().length() == 1;
    return Size + (EndsWithBreak ? 0 : 2);
}

bool TextBox::Admits(qint64 Size) const {
    if (SizeLimit <= 0 || Size < SizeLimit)
        return true;
    QApplication::beep();
    return false;
}

void TextBox::dropEvent(QDropEvent *Event) {
    const QString File = TakeFileDrop(Event);
    if (!File.isEmpty()) {
        // The drag's text, which Qt offered to take, is not inserted: the
        // drop caret Qt drew where the drag went goes, as at a drag's leave.
        QDragLeaveEvent Leave;
        QPlainTextEdit::dragLeaveEvent(&Leave);
        emit FileDrop(File);
        return;
    }
    const QMimeData *Source = Event->mimeData();
    if (isReadOnly() || Source == nullptr || !Source->hasText()) {
        QPlainTextEdit::dropEvent(Event);
        return;
    }
    const int To = cursorForPosition(Event->position().toPoint()).position();
    const bool Move = Event->dropAction() == Qt::MoveAction &&
                      (Event->source() == viewport() || Event->source() == this);
    const qint64 Size = Move ? SizeAfterMove(To) : SizeAfter(To, To, ToParagraphs(Source->text()));
    if (!Admits(Size)) {
        // Refused, a move from elsewhere keeps its text where it was.
        Event->setDropAction(Qt::IgnoreAction);
        Event->accept();
        return;
    }
    Dropping = true;
    QPlainTextEdit::dropEvent(Event);
    Dropping = false;
}

void TextBox::inputMethodEvent(QInputMethodEvent *Event) {
    const QString Commit = Event->commitString();
    const QString Lines = ToParagraphs(Commit);
    if (!Commit.isEmpty() && !isReadOnly()) {
        // The commit takes the place of the selection and of the text the
        // input method asks to replace around the caret, most often none.
        const QTextCursor Cursor = textCursor();
        const bool Replacing = Event->replacementStart() != 0 || Event->replacementLength() != 0;
        const qint64 Size =
            Replacing
                ? SizeAfterCommit(Event->replacementStart(), Event->replacementLength(), Lines)
                : SizeAfter(Cursor.selectionStart(), Cursor.selectionEnd(), Lines);
        if (!Admits(Size)) {
            // A composition shown in the text ends as the input method
            // asks, with nothing put into the text.
            const QTextLayout *Layout = Cursor.block().layout();
            if (Layout != nullptr && Layout->preeditAreaText() != Event->preeditString()) {
                QInputMethodEvent Refused(Event->preeditString(), Event->attributes());
                QPlainTextEdit::inputMethodEvent(&Refused);
            }
            Event->accept();
            return;
        }
    }
    if (Lines != Commit) {
        // A line separator committed would stay inside its paragraph.
        QInputMethodEvent Plain(Event->preeditString(), Event->attributes());
        Plain.setCommitString(Lines, Event->replacementStart(), Event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&Plain);
        Event->setAccepted(Plain.isAccepted());
        return;
    }
    QPlainTextEdit::inputMethodEvent(Event);
}

} // namespace platform
