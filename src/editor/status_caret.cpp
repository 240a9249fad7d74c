#include "fTextEdit.h"

void fTextEdit::SetChanged(const bool &Changed) {
    bChanged = Changed;
}

void fTextEdit::txtText_Change() {}

void fTextEdit::txtText_KeyDown(int, int) {}

void fTextEdit::txtText_KeyUp(int, int) {}

void fTextEdit::txtText_MouseUp(int, int, float, float) {}

void fTextEdit::ShowCaretPos() {}
