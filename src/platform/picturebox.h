/*
 * A text surface that stores only its text colour itself: the font is the widget's, so the getters
 * report whichever font is in force.
 */
#pragma once

#include "twips.h"

#include <QColor>
#include <QWidget>

namespace platform {

// A drawing surface for text output.
class PictureBox : public TwipsGeometry<QWidget> {
    Q_OBJECT

public:
    explicit PictureBox(QWidget *Parent = nullptr);

    void SetBackColor(QColor Color);
    void SetForeColor(QColor Color);
    QString FontName() const { return font().family(); }
    // Gives -1 where the font's size was set in pixels.
    double FontSize() const { return font().pointSizeF(); }
    void SetFont(const QString &Name, double Size);

signals:
    void Paint();

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    QColor ForeColor;
};

} // namespace platform
