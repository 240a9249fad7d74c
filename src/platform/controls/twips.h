#pragma once

#include <QRect>
#include <QtGlobal>

#include <cmath>

namespace platform {

// The window's geometry is kept in twips, as the program was laid out; Qt
// places widgets in logical pixels. At the 96 dpi a logical pixel stands
// for, one pixel is 15 twips. This is the one place that knows it.
inline constexpr int TwipsPerPixel = 15;

// A half rounds away from zero.
inline int TwipsToPixels(double Twips) {
    return static_cast<int>(std::lround(Twips / TwipsPerPixel));
}
inline double PixelsToTwips(double Pixels) {
    return Pixels * TwipsPerPixel;
}

inline QRect TwipsToRect(double Left, double Top, double Width, double Height) {
    const int x = TwipsToPixels(Left);
    const int y = TwipsToPixels(Top);
    return QRect(x, y, TwipsToPixels(Left + Width) - x, TwipsToPixels(Top + Height) - y);
}

} // namespace platform

namespace platform {

// Geometry of a placed control in twips. Values round to whole pixels on
// the way in, so reading one back gives what the screen shows.
template <class Widget> class TwipsGeometry : public Widget {
public:
    using Widget::Widget;

    double Left() const { return PixelsToTwips(this->x()); }
    double Top() const { return PixelsToTwips(this->y()); }
    double Width() const { return PixelsToTwips(this->width()); }
    double Height() const { return PixelsToTwips(this->height()); }

    void Move(double Left, double Top, double Width, double Height) {
        this->setGeometry(TwipsToRect(Left, Top, Width, Height));
    }
    void SetLeft(double Left) { Move(Left, this->Top(), this->Width(), this->Height()); }
    void SetTop(double Top) { Move(this->Left(), Top, this->Width(), this->Height()); }
    void SetWidth(double Width) { Move(this->Left(), this->Top(), Width, this->Height()); }
    void SetHeight(double Height) { Move(this->Left(), this->Top(), this->Width(), Height); }
};

} // namespace platform
