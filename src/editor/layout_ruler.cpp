#include "fTextEdit.h"

#include <cmath>

namespace {

// The nearest whole number, a half to the even one.
qint32 Nearest(double X) {
    return static_cast<qint32>(std::nearbyint(X));
}

} // namespace

void fTextEdit::Form_Resize() {
    if (WindowState() == platform::vbMinimized)
        return;
    const qint32 W = Nearest(ScaleWidth() - txtText->Left());
    // The ruler decides where the text area's top is; sizing the text area
    // after it lets the text area's bottom meet the status bar from the
    // first show on.
    DrawRuler(W);
    txtText->Move(txtText->Left(), txtText->Top(), W,
                  ScaleHeight() - txtText->Top() - Status->Height());
}

void fTextEdit::picRuler_Paint() {
    if (WindowState() != platform::vbMinimized)
        DrawRuler(-1);
}

void fTextEdit::ScrollRuler(qint32 &Pos) {
    if (Pos < 0)
        Pos = 0;
    if (Pos == lHScrollPos)
        return;
    lHScrollPos = Pos;
    DrawRuler(-1);
}

void fTextEdit::DrawRuler(const qint32 &Width) {
    picRuler->SetFont(txtText->FontName(), txtText->FontSize());
    if (Width <= 0)
        picRuler->SetWidth(txtText->Width() + lCharWidth);
    else
        picRuler->SetWidth(Width);
    lCharWidth = Nearest(picRuler->TextWidth(QStringLiteral("A")));
    const qint32 N = Nearest(picRuler->InnerWidth() / lCharWidth);
    picRuler->SetHeight(2 * picRuler->TextHeight(QStringLiteral("A")));
    // Glyphs sit centred in their cells: starting half a cell left of the
    // text puts each first-line mark on the boundary between two columns.
    picRuler->SetLeft(txtText->Left() - lCharWidth / 2.0);
    txtText->SetTop(picRuler->Height() + picRuler->Top());
    picRuler->Cls();
    // Eight pixels of horizontal scroll make one character column.
    const qint32 F = lHScrollPos / 8;
    const qint32 Last = F + N - 1;
    for (qint32 i = F; i <= Last; ++i) {
        picRuler->SetCurrentY(0);
        picRuler->SetCurrentX((i - F - 2) * lCharWidth);
        picRuler->Print(QStringLiteral("|"));
        if (i % 10 == 0) {
            picRuler->SetCurrentX((i - F - 2) * lCharWidth);
            // The leading blank takes one cell, so the digit stands where
            // the second-line mark of a fifth column would.
            picRuler->Print(QStringLiteral(" ") + QString::number(i / 10));
        } else if (i % 5 == 0) {
            picRuler->SetCurrentX((i - F - 1) * lCharWidth);
            picRuler->Print(QStringLiteral("|"));
        }
    }
}
