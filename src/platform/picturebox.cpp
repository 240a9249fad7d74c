#include "picturebox.h"

namespace platform {

PictureBox::PictureBox(QWidget *Parent) : TwipsGeometry<QWidget>(Parent) {
    setAutoFillBackground(true);
}

void PictureBox::SetBackColor(QColor Color) {
    QPalette Palette = palette();
    Palette.setColor(QPalette::Window, Color);
    setPalette(Palette);
}

void PictureBox::SetForeColor(QColor Color) {
    ForeColor = Color;
}

void PictureBox::SetFont(const QString &Name, double Size) {
    QFont Font(Name);
    Font.setPointSizeF(Size);
    Font.setHintingPreference(QFont::PreferFullHinting);
    setFont(Font);
}

void PictureBox::paintEvent(QPaintEvent *) {
    emit Paint();
}

} // namespace platform
