#include "textbox.h"

#include "fonts.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>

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

// Every line break the user can make becomes a plain paragraph break, so
// that the document's blocks are exactly the text's lines.
QString ToParagraphs(const QString &Text) {
    QString Result(Text.size(), Qt::Uninitialized);
    QChar *Out = Result.data();
    const QChar *In = Text.constData();
    const QChar *End = In + Text.size();
    while (In < End) {
        const QChar Ch = *In++;
        if (Ch == u'\r' || Ch == QChar::LineSeparator || Ch == QChar::ParagraphSeparator) {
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

} // namespace

TextBox::TextBox(QWidget *Parent) : TwipsGeometry<QPlainTextEdit>(Parent) {
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The first text column starts at the control's left edge, where the
    // column ruler expects it.
    document()->setDocumentMargin(0);
    connect(this, &QPlainTextEdit::textChanged, this, &TextBox::Change);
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

qint32 TextBox::LineFromChar(qint32 CharIndex) const {
    if (CharIndex < 0)
        return document()->findBlock(textCursor().selectionStart()).blockNumber();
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
    const QTextBlock Block = Line < 0 ? textCursor().block() : document()->findBlockByNumber(Line);
    if (!Block.isValid())
        return -1;
    return Block.position() + Block.blockNumber();
}

qint32 TextBox::CaretPos() const {
    return IndexOf(textCursor().position());
}

qint32 TextBox::HScrollPos() const {
    return horizontalScrollBar()->value();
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
    const bool Return = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    if (Return && (Event->modifiers() & Qt::ShiftModifier)) {
        // Shift+Enter would put a line separator inside the paragraph; in a
        // plain text file every break is the same CR LF.
        QKeyEvent Plain(Event->type(), Event->key(), Event->modifiers() & ~Qt::ShiftModifier,
                        Event->text(), Event->isAutoRepeat(), Event->count());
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
    // The context menu takes the right button's release; its closing is
    // where that click ends.
    QPlainTextEdit::contextMenuEvent(Event);
    if (Event->reason() == QContextMenuEvent::Mouse)
        emit MouseUp(2, ShiftState(Event->modifiers()), float(PixelsToTwips(Event->pos().x())),
                     float(PixelsToTwips(Event->pos().y())));
}

void TextBox::insertFromMimeData(const QMimeData *Source) {
    if (!Source->hasText()) {
        QPlainTextEdit::insertFromMimeData(Source);
        return;
    }
    textCursor().insertText(ToParagraphs(Source->text()));
    ensureCursorVisible();
}

} // namespace platform
