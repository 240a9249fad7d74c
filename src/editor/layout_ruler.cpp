#include "fTextEdit.h"

void fTextEdit::resizeEvent(QResizeEvent *) {
    Form_Resize();
}

void fTextEdit::Form_Resize() {}

void fTextEdit::picRuler_Paint() {}

void fTextEdit::ScrollRuler(qint32 &) {}

void fTextEdit::DrawRuler(const qint32 &) {}
