#include "platform/controls/editfilter.h"

#include <memory>

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace platform {

namespace {

// The two marks the text document reads as paragraph breaks wherever text
// is put into it, as it does CR, LF and U+2029.
constexpr char16_t FrameStart = 0xFDD0;
constexpr char16_t FrameEnd = 0xFDD1;

} // namespace

QString EditFilter::ToParagraphs(const QString &Text) {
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

bool EditFilter::AdmitsKey(const QKeyEvent &Event) const {
    const QString Inserted = KeyInsertion(Event);
    return Inserted.isEmpty() || AdmitsInsertion(Inserted);
}

bool EditFilter::AdmitsInsertion(const QString &Lines) const {
    const QTextCursor Cursor = Text.textCursor();
    return Admits(SizeAfter(Cursor.selectionStart(), Cursor.selectionEnd(), Lines));
}

bool EditFilter::AdmitsDrop(int To, const QString &Lines) const {
    return Admits(SizeAfter(To, To, Lines));
}

bool EditFilter::AdmitsMove(int To) const {
    return Admits(SizeAfterMove(To));
}

// The commit takes the place of the selection and of the text the input
// method asks to replace around the caret, most often none.
bool EditFilter::AdmitsCommit(const QInputMethodEvent &Event, const QString &Lines) const {
    const bool Replacing = Event.replacementStart() != 0 || Event.replacementLength() != 0;
    if (!Replacing)
        return AdmitsInsertion(Lines);
    return Admits(SizeAfterCommit(Event.replacementStart(), Event.replacementLength(), Lines));
}

// The text a key press inserts in place of the selection, as the document
// holds it; empty for a key that inserts nothing or that pastes, which is
// checked where the paste inserts.
QString EditFilter::KeyInsertion(const QKeyEvent &Event) const {
    if (Text.isReadOnly())
        return QString();
    // The desktop's key bindings put a line break on Return and Enter alone;
    // asking them for every letter typed would look them all up each time.
    const bool Break = Event.key() == Qt::Key_Return || Event.key() == Qt::Key_Enter;
    if (Break && (Event.matches(QKeySequence::InsertParagraphSeparator) ||
                  Event.matches(QKeySequence::InsertLineSeparator)))
        return QStringLiteral("\n");
    const QString Typed = Event.text();
    if (Typed.isEmpty())
        return QString();
    // The keys the text control takes as typing: printable characters and
    // Tab, and none typed with Ctrl (Ctrl+Alt is AltGr).
    const QChar First = Typed.front();
    if (First.category() == QChar::Other_Format)
        return Typed;
    const Qt::KeyboardModifiers Modifiers = Event.modifiers();
    if (Modifiers == Qt::ControlModifier || Modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return QString();
    if (First.isPrint() || First.category() == QChar::Other_PrivateUse || First.isSurrogate() ||
        First == u'\t')
        return ToParagraphs(Typed);
    return QString();
}

// The text's size as loading counts it once saved, after Inserted (line
// breaks as '\n') took the place of the document positions From to To.
// The saved file ends in one CR LF: a text that does not end with a line
// break gets one more.
qint64 EditFilter::SizeAfter(int From, int To, const QString &Inserted) const {
    const QTextDocument *Document = Text.document();
    const int End = Document->characterCount() - 1;
    const qint64 Size = End + Document->blockCount() - 1;
    // Each line break removed is a CR LF, one character more than the
    // document's single separator.
    const qint64 Removed =
        To - From + Document->findBlock(To).blockNumber() - Document->findBlock(From).blockNumber();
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
qint64 EditFilter::SizeAfterMove(int To) const {
    const std::unique_ptr<QTextDocument> Trial(Text.document()->clone());
    QTextCursor Moved(Trial.get());
    Moved.setPosition(Text.textCursor().selectionStart());
    Moved.setPosition(Text.textCursor().selectionEnd(), QTextCursor::KeepAnchor);
    QTextCursor At(Trial.get());
    At.setPosition(To);
    const QString Lines = ToParagraphs(Moved.selectedText());
    Moved.removeSelectedText();
    At.insertText(Lines);
    return SizeOf(*Trial);
}

// The size after an input method's commit of Inserted, which takes the
// place of the selection and then of Length characters from Start on,
// counted from where the selection was; a position outside the text moves
// nothing, as the text control has it. The two ranges may lie apart, so
// the commit is made on a copy of the document.
qint64 EditFilter::SizeAfterCommit(int Start, int Length, const QString &Inserted) const {
    const std::unique_ptr<QTextDocument> Trial(Text.document()->clone());
    QTextCursor At(Trial.get());
    At.setPosition(Text.textCursor().selectionStart());
    At.setPosition(Text.textCursor().selectionEnd(), QTextCursor::KeepAnchor);
    At.removeSelectedText();
    const int End = Trial->characterCount() - 1;
    if (const int From = At.position() + Start; From >= 0 && From <= End)
        At.setPosition(From);
    if (const int To = At.position() + Length; To >= 0 && To <= End)
        At.setPosition(To, QTextCursor::KeepAnchor);
    At.insertText(Inserted);
    return SizeOf(*Trial);
}

qint64 EditFilter::SizeOf(const QTextDocument &Document) {
    const qint64 Size = Document.characterCount() - 1 + Document.blockCount() - 1;
    const bool EndsWithBreak = Document.blockCount() > 1 && Document.lastBlock().length() == 1;
    return Size + (EndsWithBreak ? 0 : 2);
}

bool EditFilter::Admits(qint64 Size) const {
    if (SizeLimit <= 0 || Size < SizeLimit)
        return true;
    QApplication::beep();
    return false;
}

} // namespace platform
