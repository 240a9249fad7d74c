#pragma once

#include "platform/controls/editfilter.h"
#include "platform/controls/twips.h"

#include <QPlainTextEdit>

namespace platform {

// The multi-line text area. The editor sees its content as one text with
// CR LF line breaks, and character positions as 0-based indexes into that
// text in which CR and LF count one each.
class TextBox : public TwipsGeometry<QPlainTextEdit> {
    Q_OBJECT

public:
    explicit TextBox(QWidget *Parent = nullptr);

    QString Text() const;
    void SetText(const QString &Text);
    // Gives the text area the keyboard focus, at once or, in a window not
    // shown yet, as the window opens.
    void SetFocus() { setFocus(Qt::OtherFocusReason); }

    QString FontName() const { return font().family(); }
    double FontSize() const { return font().pointSizeF(); }
    void SetFont(const QString &Name, double Size);

    // The caret: the end of the selection the user moves.
    qint32 CaretPos() const;
    // The 0-based number of the caret's line.
    qint32 CaretLine() const;
    // Index of the first character of the caret's line.
    qint32 LineIndex() const;
    // Horizontal scroll offset of the content, in pixels. It only ever
    // stands on a whole number of columns of ScrollColumn pixels.
    qint32 HScrollPos() const;

    // The column ruler takes every 8 pixels of horizontal scroll for one
    // character column, and the text's glyphs advance exactly that much.
    static constexpr int ScrollColumn = 8;

    // Refuses as a whole, with a beep, every edit of the user's that would
    // make the text reach Limit characters as loading counts them once it
    // is saved: every line with its CR LF. SetText is not limited: the
    // editor sets only texts under the limit.
    void SetSizeLimit(qint32 Limit);

signals:
    void Change();
    void KeyDown(int KeyCode, int Shift);
    void KeyUp(int KeyCode, int Shift);
    void MouseUp(int Button, int Shift, float X, float Y);
    // The horizontal scroll position changed, whatever moved it.
    void Scroll();
    // A file was dropped on the text: it is not inserted, but handed on.
    void FileDrop(const QString &FileName);

protected:
    bool event(QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void keyReleaseEvent(QKeyEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;
    void insertFromMimeData(const QMimeData *Source) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dragMoveEvent(QDragMoveEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;
    void inputMethodEvent(QInputMethodEvent *Event) override;

private:
    void KeepCaretInText();
    qint32 IndexOf(int DocumentPos) const;
    // The line the caret stands in, looked up for each question.
    QTextBlock CaretBlock() const;
    int OnColumn(int Pos) const;
    void SnapScrollRange(int Min, int Max);
    void HScrollChanged(int Pos);

    // Asked before every edit of the user's.
    EditFilter Edits{*this};
    // A drop already let in; its text is inserted as a paste would be.
    bool Dropping = false;
};

} // namespace platform
