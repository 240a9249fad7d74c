#include "platform/controls/picturebox_moves.h"

#include "platform/controls/picturebox.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Whether Now is Before moved Move pixels sideways (to the right when
// positive): the same text in the same colour on the same line.
bool Matches(const PrintedText &Now, const PrintedText &Before, int Move) {
    return Now.Y == Before.Y && Now.Text == Before.Text && Now.Color == Before.Color &&
           TwipsToPixels(Now.X) == TwipsToPixels(Before.X) + Move;
}

// Whether the prints that may colour the pixels From to To - 1 are, in
// order, the ones shown there before, moved Move pixels: then those pixels
// are right once moved, glyphs drawn whole pixels further along colouring
// the same pixels further along.
bool SameAfterMove(InkedPrints Now, InkedPrints Shown, int Move, int From, int To) {
    auto Outside = [From, To](const InkSpan &Ink, int By) {
        return Ink.To + By <= From || Ink.From + By >= To;
    };
    qsizetype i = 0;
    qsizetype j = 0;
    for (;;) {
        while (i < Now.Prints.size() && Outside(Now.Spans[i], 0))
            ++i;
        while (j < Shown.Prints.size() && Outside(Shown.Spans[j], Move))
            ++j;
        if (i == Now.Prints.size() || j == Shown.Prints.size())
            return i == Now.Prints.size() && j == Shown.Prints.size();
        if (!Matches(Now.Prints[i], Shown.Prints[j], Move))
            return false;
        ++i;
        ++j;
    }
}

// The pixels a move of Move keeps, up to where the prints there first differ
// from the ones shown, moved: coming from the side the move keeps, the
// first print that differs and every print after it are drawn again. The
// ruler's marks do differ there, its last cells carrying none.
int KeptUpTo(InkedPrints Now, InkedPrints Shown, int Width, int Move) {
    qsizetype i = Move < 0 ? 0 : Now.Prints.size() - 1;
    qsizetype j = Move < 0 ? 0 : Shown.Prints.size() - 1;
    const qsizetype Step = Move < 0 ? 1 : -1;
    const int From = std::max(Move, 0);
    const int To = Width + std::min(Move, 0);
    auto Outside = [From, To](const InkSpan &Ink, int By) {
        return Ink.To + By <= From || Ink.From + By >= To;
    };
    auto Valid = [Step](qsizetype k, qsizetype Size) { return Step > 0 ? k < Size : k >= 0; };
    for (;; i += Step, j += Step) {
        while (Valid(i, Now.Prints.size()) && Outside(Now.Spans[i], 0))
            i += Step;
        while (Valid(j, Shown.Prints.size()) && Outside(Shown.Spans[j], Move))
            j += Step;
        const bool InNow = Valid(i, Now.Prints.size());
        const bool InShown = Valid(j, Shown.Prints.size());
        if (!InNow && !InShown)
            return Move < 0 ? To : From;
        if (InNow && InShown && Matches(Now.Prints[i], Shown.Prints[j], Move))
            continue;
        if (Move < 0)
            return std::min(InNow ? Now.Spans[i].From : To,
                            InShown ? Shown.Spans[j].From + Move : To);
        return std::max(InNow ? Now.Spans[i].To : From, InShown ? Shown.Spans[j].To + Move : From);
    }
}

} // namespace

// The first print fully in view is one shown before, moved; each print
// shown before like it gives a move to try, the nearest first; a move that
// would keep less than half the pixels is no cheaper than a paint of them
// all.
std::optional<SideMove> FindSideMove(InkedPrints Now, InkedPrints Shown, int Width, qreal Ratio) {
    qsizetype First = 0;
    while (First < Now.Prints.size() && (Now.Spans[First].From < 0 || Now.Spans[First].To > Width))
        ++First;
    if (First == Now.Prints.size())
        return std::nullopt;
    const PrintedText &Lead = Now.Prints[First];
    const int X = TwipsToPixels(Lead.X);
    QList<int> Tries;
    for (const PrintedText &Before : Shown.Prints) {
        const int By = X - TwipsToPixels(Before.X);
        // Qt moves device pixels: a move of logical pixels that is no whole
        // number of them cannot be moved.
        if (By != 0 && std::abs(By) < Width && Before.Y == Lead.Y && Before.Text == Lead.Text &&
            Before.Color == Lead.Color && By * Ratio == std::floor(By * Ratio))
            Tries.append(By);
    }
    std::sort(Tries.begin(), Tries.end(), [](int A, int B) { return std::abs(A) < std::abs(B); });
    for (const int By : std::as_const(Tries)) {
        const int Kept = KeptUpTo(Now, Shown, Width, By);
        const int From = By < 0 ? 0 : Kept;
        const int To = By < 0 ? Kept : Width;
        if (2 * (To - From) >= Width && SameAfterMove(Now, Shown, By, From, To))
            return By < 0 ? SideMove{By, To, Width} : SideMove{By, 0, From};
    }
    return std::nullopt;
}

} // namespace platform
