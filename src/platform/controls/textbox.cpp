#include "platform/controls/textbox.h"

#include "platform/controls/filedrop.h"
#include "platform/controls/fonts.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScopeGuard>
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

    QScrollBar *Bar = horizontalScrollBar();
    Bar->setSingleStep(ScrollColumn);
    connect(Bar, &QScrollBar::rangeChanged, this, &TextBox::SnapScrollRange);
    connect(Bar, &QScrollBar::valueChanged, this, &TextBox::HScrollChanged);
}

QString TextBox::Text() const {
    // toPlainText() would turn no-break spaces into plain ones.
    QString Raw = document()->toRawText();
    // Each paragraph ends in a separator but the last; each becomes CR LF,
    // and so does any line separator within a paragraph. Copied a line at
    // a time: QString::replace takes 0.12M instructions more for a text of
    // 29,997 characters, where the whole save takes 0.41M.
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
    setPlainText(EditFilter::ToParagraphs(Text));
}

void TextBox::SetSizeLimit(qint32 Limit) {
    Edits.SetLimit(Limit);
}

void TextBox::SetFont(const QString &Name, double Size) {
    setFont(MakeFont(Name, Size));
}

qint32 TextBox::IndexOf(int DocumentPos) const {
    // Each block break before the position is CR LF, one character more
    // than the document's single separator.
    return DocumentPos + document()->findBlock(DocumentPos).blockNumber();
}

QTextBlock TextBox::CaretBlock() const {
    return document()->findBlock(textCursor().position());
}

qint32 TextBox::CaretLine() const {
    return CaretBlock().blockNumber();
}

qint32 TextBox::LineIndex() const {
    const QTextBlock Block = CaretBlock();
    return Block.position() + Block.blockNumber();
}

qint32 TextBox::CaretPos() const {
    return IndexOf(textCursor().position());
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
    // Key down is reported once the key has taken effect, on every way out:
    // the row and column then change in the same paint as the text, and
    // keep up with every repeat of a key held down.
    const auto ReportKeyDown =
        qScopeGuard([this, Event] { emit KeyDown(Event->key(), ShiftState(Event->modifiers())); });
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
    if (!Edits.AdmitsKey(*Event)) {
        Event->accept();
        return;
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
        KeepCaretInText();
        return;
    }
    QPlainTextEdit::keyPressEvent(Event);
    KeepCaretInText();
}

// Right after a typed character replaced a selection of many lines, Qt's
// text control can move the caret with Shift+Down past the end of the
// text, and the next key typed there crashes inside Qt: the caret and the
// selection's other end are put back inside the text.
void TextBox::KeepCaretInText() {
    QTextCursor Cursor = textCursor();
    const int End = document()->characterCount() - 1;
    if (Cursor.position() <= End && Cursor.anchor() <= End)
        return;
    const int Position = std::min(Cursor.position(), End);
    Cursor.setPosition(std::min(Cursor.anchor(), End));
    Cursor.setPosition(Position, QTextCursor::KeepAnchor);
    setTextCursor(Cursor);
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

void TextBox::insertFromMimeData(const QMimeData *Source) {
    if (!Source->hasText()) {
        QPlainTextEdit::insertFromMimeData(Source);
        return;
    }
    const QString Text = EditFilter::ToParagraphs(Source->text());
    if (!Dropping && !Edits.AdmitsInsertion(Text))
        return;
    textCursor().insertText(Text);
    ensureCursorVisible();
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
    const bool Fits = Move ? Edits.AdmitsMove(To)
                           : Edits.AdmitsDrop(To, EditFilter::ToParagraphs(Source->text()));
    if (!Fits) {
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
    const QString Lines = EditFilter::ToParagraphs(Commit);
    if (!Commit.isEmpty() && !isReadOnly() && !Edits.AdmitsCommit(*Event, Lines)) {
        // A composition shown in the text ends as the input method asks,
        // with nothing put into the text.
        const QTextLayout *Layout = textCursor().block().layout();
        if (Layout != nullptr && Layout->preeditAreaText() != Event->preeditString()) {
            QInputMethodEvent Refused(Event->preeditString(), Event->attributes());
            QPlainTextEdit::inputMethodEvent(&Refused);
        }
        Event->accept();
        return;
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
