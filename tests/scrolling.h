#pragma once

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

// The ways a user scrolls a text area sideways without the keyboard: the
// scroll bar's arrows, page areas and slider, and the mouse wheel, each
// driven by the mouse events the user's hand makes.
namespace Scrolling {

// Where the style draws one part of the scroll bar, in its own coordinates.
inline QRect PartOf(const QScrollBar *Bar, QStyle::SubControl Part) {
    QStyleOptionSlider Option;
    Option.initFrom(Bar);
    Option.subControls = QStyle::SC_All;
    Option.orientation = Bar->orientation();
    Option.minimum = Bar->minimum();
    Option.maximum = Bar->maximum();
    Option.sliderPosition = Bar->sliderPosition();
    Option.sliderValue = Bar->value();
    Option.singleStep = Bar->singleStep();
    Option.pageStep = Bar->pageStep();
    Option.upsideDown = Bar->invertedAppearance();
    return Bar->style()->subControlRect(QStyle::CC_ScrollBar, &Option, Part, Bar);
}

inline void Click(QScrollBar *Bar, QStyle::SubControl Part) {
    QTest::mouseClick(Bar, Qt::LeftButton, {}, PartOf(Bar, Part).center());
}

// The position the scroll bar itself makes of a slider dragged By pixels,
// before anything rounds it.
inline int DraggedTo(const QScrollBar *Bar, int By) {
    const QRect Groove = PartOf(Bar, QStyle::SC_ScrollBarGroove);
    const QRect Slider = PartOf(Bar, QStyle::SC_ScrollBarSlider);
    return QStyle::sliderValueFromPosition(Bar->minimum(), Bar->maximum(),
                                           Slider.x() - Groove.x() + By,
                                           Groove.width() - Slider.width());
}

// Presses on the slider, moves the mouse By pixels sideways and lets go.
inline void Drag(QScrollBar *Bar, int By) {
    const QPoint From = PartOf(Bar, QStyle::SC_ScrollBarSlider).center();
    const QPoint To = From + QPoint(By, 0);
    QTest::mousePress(Bar, Qt::LeftButton, {}, From);
    QMouseEvent Move(QEvent::MouseMove, To, Bar->mapToGlobal(To), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(Bar, &Move);
    QTest::mouseRelease(Bar, Qt::LeftButton, {}, To);
}

// Turns a sideways wheel Steps times over Target; a notch is 120 eighths
// of a degree, finer wheels send less. To the right is negative.
inline void Wheel(QWidget *Target, int Steps, int Delta = 120) {
    const QPoint At = Target->rect().center();
    for (int k = 0; k < Steps; ++k) {
        QWheelEvent Event(At, Target->mapToGlobal(At), QPoint(), QPoint(-Delta, 0), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Target, &Event);
    }
}

} // namespace Scrolling
