#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace platform {

struct PrintedText;

// Where one print stands in the widget, in pixels, and the pixel columns it
// may colour, From to To - 1.
struct InkSpan {
    int X;
    int From;
    int To;
};

// The prints a surface shows or is to show, each with its ink.
struct InkedPrints {
    const QList<PrintedText> &Prints;
    const QList<InkSpan> &Spans;
};

// A sideways move of the pixels shown, and the pixel columns From to To - 1
// that must be painted after it.
struct SideMove {
    int By;
    int From;
    int To;
};

// The move of whole pixels that makes the prints shown on a surface Width
// pixels wide, at Ratio device pixels a pixel, into the prints now there,
// keeping at least half the pixels; none when there is no such move. Likely
// is the move to try first; 0 for none.
std::optional<SideMove> FindSideMove(InkedPrints Now, InkedPrints Shown, int Width, qreal Ratio,
                                     int Likely = 0);

} // namespace platform
