#include "platform/controls/textbox.h"

#include "platform/controls/filedrop.h"
#include "platform/controls/fonts.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace platform {

namespace {

int ShiftState(Qt::KeyboardModifiers Modifiers) {
    int Shift = 0;
    if (Modifiers & Qt::ShiftModifier)
        Shift |= 1;
    if (Modifiers & Qt::ControlModifier)
        Shift |= 2;
    if (Modifiers & Qt::AltModifier)
        Shift |= 4;
    return Shift;
}

int ButtonCode(Qt::MouseButton Button) {
    switch (Button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// The two marks the text document reads as paragraph breaks wherever text
// is put into it, as it does CR, LF and U+2029.
constexpr char16_t FrameStart = 0xFDD0;
constexpr char16_t FrameEnd = 0xFDD1;

// Every line break the user can make becomes a plain paragraph break, so
// that the document's blocks are exactly the text's lines and every break
// is counted as the CR LF it is saved as.
QString ToParagraphs(const QString &Text) {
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

// The plain text layout with each line's shaping kept from one layout and
// paint to the next: Qt's own layouts shape a line again for every paint,
// and with the text area repainting its line on every key that is most of
// what a key stroke costs. A line is shaped again only once it changes.
class ShapingKeptLayout : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

protected:
    // Lines made by the change (a break splits one in two) get layouts of
    // their own here, before they are laid out for the first time.
    void documentChanged(int From, int CharsRemoved, int CharsAdded) override {
        const QTextDocument *Document = document();
        const QTextBlock Last = Document->findBlock(From + CharsAdded);
        for (QTextBlock Block = Document->findBlock(From); Block.isValid(); Block = Block.next()) {
            Block.layout()->setCacheEnabled(true);
            if (Block == Last)
                break;
        }
        QPlainTextDocumentLayout::documentChanged(From, CharsRemoved, CharsAdded);
    }
};

} // namespace

TextBox::TextBox(QWidget *Parent) : TwipsGeometry<QPlainTextEdit>(Parent) {
    auto *Document = new QTextDocument(this);
    Document->setDocumentLayout(new ShapingKeptLayout(Document));
    setDocument(Document);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The first text column starts at the control's left edge, where the
    // column ruler expects it.
    document()->setDocumentMargin(0);
    connect(this, &QPlainTextEdit::textChanged, this, &TextBox::Change);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { Known.Position = -1; });

    QScrollBar *Bar = horizontalScrollBar();
    Bar->setSingleStep(ScrollColumn);
    connect(Bar, &QScrollBar::rangeChanged, this, &TextBox::SnapScrollRange);
    connect(Bar, &QScrollBar::valueChanged, this, &TextBox::HScrollChanged);
}

QString TextBox::Text() const {
    // toPlainText() would turn no-break spaces into plain ones.
    QString Raw = document()->toRawText();
    // Each paragraph ends in a separator but the last; each becomes CR LF,
    // and so does any line separator within a paragraph.
    qsizetype Breaks = document()->blockCount() - 1;
    if (Raw.contains(QChar::LineSeparator)) {
        Breaks += Raw.count(QChar::LineSeparator);
        Raw.replace(QChar::LineSeparator, QChar::ParagraphSeparator);
    }
    QString Result(Raw.size() + Breaks, Qt::Uninitialized);
    QChar *Out = Result.data();
    qsizetype From = 0;
    for (;;) {
        const qsizetype At = Raw.indexOf(QChar::ParagraphSeparator, From);
        const qsizetype Length = (At < 0 ? Raw.size() : At) - From;
        std::copy_n(Raw.constData() + From, Length, Out);
        Out += Length;
        if (At < 0)
            break;
        *Out++ = u'\r';
        *Out++ = u'\n';
        From = At + 1;
    }
    Result.truncate(Out - Result.constData());
    return Result;
}

void TextBox::SetText(const QString &Text) {
    setPlainText(ToParagraphs(Text));
}

void TextBox::SetFont(const QString &Name, double Size) {
    setFont(MakeFont(Name, Size));
}

qint32 TextBox::IndexOf(int DocumentPos) const {
    // Each block break before the position is CR LF, one character more
    // than the document's single separator.
    return DocumentPos + document()->findBlock(DocumentPos).blockNumber();
}

const TextBox::CaretLine &TextBox::Caret() const {
    const int Position = textCursor().position();
    if (Position != Known.Position) {
        const QTextBlock Block = document()->findBlock(Position);
        Known.Position = Position;
        Known.Number = Block.blockNumber();
        Known.Start = Block.position() + Known.Number;
        Known.Length = Block.length();
        Known.Last = !Block.next().isValid();
    }
    return Known;
}

qint32 TextBox::LineFromChar(qint32 CharIndex) const {
    if (CharIndex < 0)
        return document()->findBlock(textCursor().selectionStart()).blockNumber();
    // Most often the character asked for is the caret's, on every key down
    // and key up: its line is the caret's own, found without a search. A
    // line's characters run up to the next line's first one, its CR LF
    // included; the last line takes everything after its start.
    const CaretLine &Line = Caret();
    if (CharIndex >= Line.Start && (Line.Last || CharIndex < Line.Start + Line.Length + 1))
        return Line.Number;
    // The last line whose first character is at or before CharIndex.
    qint32 Low = 0;
    qint32 High = document()->blockCount() - 1;
    while (Low < High) {
        const qint32 Mid = (Low + High + 1) / 2;
        if (LineIndex(Mid) <= CharIndex)
            Low = Mid;
        else
            High = Mid - 1;
    }
    return Low;
}

void TextBox::GetSel(qint32 &Start, qint32 &End) const {
    const QTextCursor Cursor = textCursor();
    Start = IndexOf(Cursor.selectionStart());
    End = IndexOf(Cursor.selectionEnd());
}

qint32 TextBox::LineIndex(qint32 Line) const {
    if (Line < 0)
        return Caret().Start;
    const QTextBlock Block = document()->findBlockByNumber(Line);
    if (!Block.isValid())
        return -1;
    return Block.position() + Block.blockNumber();
}

qint32 TextBox::CaretPos() const {
    const CaretLine &Line = Caret();
    return Line.Position + Line.Number;
}

qint32 TextBox::HScrollPos() const {
    return horizontalScrollBar()->value();
}

// The nearest whole column within the scroll bar's range, whose ends stand
// on whole columns themselves.
int TextBox::OnColumn(int Pos) const {
    const QScrollBar *Bar = horizontalScrollBar();
    const int Nearest = (Pos + ScrollColumn / 2) / ScrollColumn * ScrollColumn;
    return std::clamp(Nearest, Bar->minimum(), Bar->maximum());
}

// Fully right must still show the last column, so the range ends on the
// next whole column past the text's width.
void TextBox::SnapScrollRange(int Min, int Max) {
    const int Spare = Max % ScrollColumn;
    if (Spare != 0)
        horizontalScrollBar()->setRange(Min, Max + ScrollColumn - Spare);
}

// A drag of the slider, the wheel, or the caret after a glyph of another
// width may set a position between two columns: it moves on to the nearest
// one at once, and only a position on a whole column is reported. Arrow
// and page clicks step by whole columns already.
void TextBox::HScrollChanged(int Pos) {
    const int Column = OnColumn(Pos);
    if (Column != Pos) {
        horizontalScrollBar()->setValue(Column);
        return;
    }
    emit Scroll();
}

// A viewport of whole columns makes every position the caret scrolls to,
// its right edge against the viewport's, a whole column too.
void TextBox::resizeEvent(QResizeEvent *Event) {
    QPlainTextEdit::resizeEvent(Event);
    const int Right = viewportMargins().right();
    const int Spare = std::max(viewport()->width() + Right, 0) % ScrollColumn;
    if (Spare != Right)
        setViewportMargins(0, 0, Spare, 0);
}

// The pixels left over beside the vertical scroll bar look like the text's
// own blank background, not like the window behind it.
bool TextBox::event(QEvent *Event) {
    const bool Result = QPlainTextEdit::event(Event);
    if (Event->type() == QEvent::Paint && viewportMargins().right() > 0) {
        const QRect Text = viewport()->geometry();
        QPainter Painter(this);
        Painter.fillRect(Text.right() + 1, Text.top(), viewportMargins().right(), Text.height(),
                         palette().base());
    }
    return Result;
}

void TextBox::keyPressEvent(QKeyEvent *Event) {
    emit KeyDown(Event->key(), ShiftState(Event->modifiers()));
    const bool Tab = Event->key() == Qt::Key_Tab || Event->key() == Qt::Key_Backtab;
    if (Tab && (Event->modifiers() & Qt::ControlModifier)) {
        // Tab is typed into the text; Ctrl+Tab moves on to the window's
        // other controls, as in any Qt widget that takes Tab.
        const bool Back =
            Event->key() == Qt::Key_Backtab || (Event->modifiers() & Qt::ShiftModifier);
        // The text edit refuses to pass the focus on while it takes Tab.
        QWidget::focusNextPrevChild(!Back);
        return;
    }
    const QString Inserted = KeyInsertion(Event);
    if (!Inserted.isEmpty()) {
        const QTextCursor Cursor = textCursor();
        if (!Admits(SizeAfter(Cursor.selectionStart(), Cursor.selectionEnd(), Inserted))) {
            Event->accept();
            return;
        }
    }
    // Shift+Enter, and a line separator typed, would put a line break
    // inside the paragraph; in a plain text file every break is the same
    // CR LF, and a paragraph break here.
    const bool Return = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    const bool ShiftReturn = Return && (Event->modifiers() & Qt::ShiftModifier);
    if (ShiftReturn || Event->text().contains(QChar::LineSeparator)) {
        const Qt::KeyboardModifiers Modifiers =
            ShiftReturn ? Event->modifiers() & ~Qt::ShiftModifier : Event->modifiers();
        QKeyEvent Plain(
            Event->type(), Event->key(), Modifiers,
            QString(Event->text()).replace(QChar::LineSeparator, QChar::ParagraphSeparator),
            Event->isAutoRepeat(), Event->count());
        QPlainTextEdit::keyPressEvent(&Plain);
        Event->setAccepted(Plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(Event);
}

void TextBox::keyReleaseEvent(QKeyEvent *Event) {
    QPlainTextEdit::keyReleaseEvent(Event);
    emit KeyUp(Event->key(), ShiftState(Event->modifiers()));
}

void TextBox::mouseReleaseEvent(QMouseEvent *Event) {
    QPlainTextEdit::mouseReleaseEvent(Event);
    emit MouseUp(ButtonCode(Event->button()), ShiftState(Event->modifiers()),
                 float(PixelsToTwips(Event->position().x())),
                 float(PixelsToTwips(Event->position().y())));
}

void TextBox::contextMenuEvent(QContextMenuEvent *Event) {
    // The context menu takes the right button's release; its end, once the
    // item chosen (Paste, Delete …) has done its edit, is where that click
    // ends, whether the mouse or the menu key opened it. The menu stays open
    // after this event has returned.
    QMenu *Menu = createStandardContextMenu(Event->pos());
    Menu->setAttribute(Qt::WA_DeleteOnClose);
    const int Shift = ShiftState(Event->modifiers());
    const float X = float(PixelsToTwips(Event->pos().x()));
    const float Y = float(PixelsToTwips(Event->pos().y()));
    connect(Menu, &QObject::destroyed, this, [this, Shift, X, Y] { emit MouseUp(2, Shift, X, Y); });
    Menu->popup(Event->globalPos());
    Event->accept();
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

void TextBox::SetSizeLimit(qint32 Limit) {
    SizeLimit = Limit;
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
    // A text that is already as large (it was set so) may still shrink.
    if (Size <= SizeAfter(0, 0, QString()))
        return true;
    QApplication::beep();
    return false;
}

// A drag of addresses is offered as a copy; its drop opens a local file
// and, were it a web address, inserts it as text.
void TextBox::dragEnterEvent(QDragEnterEvent *Event) {
    QPlainTextEdit::dragEnterEvent(Event);
    TakeFileDrag(Event);
}

void TextBox::dragMoveEvent(QDragMoveEvent *Event) {
    QPlainTextEdit::dragMoveEvent(Event);
    TakeFileDrag(Event);
}

void TextBox::dropEvent(QDropEvent *Event) {
    const QString File = TakeFileDrop(Event);
    if (!File.isEmpty()) {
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
