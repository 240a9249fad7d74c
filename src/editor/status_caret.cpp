#include "fTextEdit.h"

#include "misc/modMisc.h"

void fTextEdit::SetChanged(const bool &Changed) {
    bChanged = Changed;
    Status->Panel(QStringLiteral("modified"))
        .SetText(Changed ? QStringLiteral("Modified") : QString());
}

void fTextEdit::txtText_Change() {
    SetChanged(true);
}

// The text area reports a key down once the key has moved the caret, so
// the panels show the new row and column with the new character, in one
// paint, and never lag behind a key held down; the key up that follows
// finds them as they are and writes nothing.
void fTextEdit::txtText_KeyDown(int, int) {
    ShowCaretPos();
}

void fTextEdit::txtText_KeyUp(int, int) {
    ShowCaretPos();
}

void fTextEdit::txtText_MouseUp(int, int, float, float) {
    ShowCaretPos();
}

// The scroll bar and the wheel move the text without a key or a mouse-up in
// it; the ruler must follow them too, or it numbers columns that are not
// shown. The row and column panels wait for the next key or mouse-up.
void fTextEdit::txtText_Scroll() {
    qint32 Pos = txtText->HScrollPos();
    ScrollRuler(Pos);
}

void fTextEdit::ShowCaretPos() {
    float Col = 0;
    float Row = 0;
    modMisc::GetRowCol(txtText, Col, Row);
    qint32 Pos = txtText->HScrollPos();
    ScrollRuler(Pos);
    Status->Panel(QStringLiteral("row")).SetText(QString::number(static_cast<qint32>(Row)));
    Status->Panel(QStringLiteral("col")).SetText(QString::number(static_cast<qint32>(Col)));
}
