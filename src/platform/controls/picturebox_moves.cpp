#include "platform/controls/picturebox_moves.h"

#include "platform/controls/picturebox.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Whether print i of Now is print j of Before moved Move pixels sideways (to
// the right when positive): the same text in the same colour on the same
// line.
bool Matches(InkedPrints Now, qsizetype i, InkedPrints Before, qsizetype j, int Move) {
    const PrintedText &A = Now.Prints[i];
    const PrintedText &B = Before.Prints[j];
    return Now.Spans[i].X == Before.Spans[j].X + Move && A.Y == B.Y && A.Text == B.Text &&
           A.Color == B.Color;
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
        if (!Matches(Now, i, Shown, j, Move))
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
        if (InNow && InShown && Matches(Now, i, Shown, j, Move))
            continue;
        if (Move < 0)
            return std::min(InNow ? Now.Spans[i].From : To,
                            InShown ? Shown.Spans[j].From + Move : To);
        return std::max(InNow ? Now.Spans[i].To : From, InShown ? Shown.Spans[j].To + Move : From);
    }
}

// Whether a move of By keeps at least half the pixels, and what it leaves to
// paint.
std::optional<SideMove> TryMove(InkedPrints Now, InkedPrints Shown, int Width, int By) {
    const int Kept = KeptUpTo(Now, Shown, Width, By);
    const int From = By < 0 ? 0 : Kept;
    const int To = By < 0 ? Kept : Width;
    if (2 * (To - From) >= Width && SameAfterMove(Now, Shown, By, From, To))
        return By < 0 ? SideMove{By, To, Width} : SideMove{By, 0, From};
    return std::nullopt;
}

// Qt moves device pixels: a move of logical pixels that is no whole number
// of them cannot be moved.
bool Movable(int By, int Width, qreal Ratio) {
    return By != 0 && std::abs(By) < Width && By * Ratio == std::floor(By * Ratio);
}

} // namespace

// The move tried first is the one asked for: the last move, which typing or
// scrolling on repeats. Otherwise the first print fully in view is one shown
// before, moved; each print shown before like it gives a move to try, the
// nearest first; a move that would keep less than half the pixels is no
// cheaper than a paint of them all.
std::optional<SideMove> FindSideMove(InkedPrints Now, InkedPrints Shown, int Width, qreal Ratio,
                                     int Likely) {
    if (Movable(Likely, Width, Ratio))
        if (const std::optional<SideMove> Move = TryMove(Now, Shown, Width, Likely))
            return Move;
    qsizetype First = 0;
    while (First < Now.Prints.size() && (Now.Spans[First].From < 0 || Now.Spans[First].To > Width))
        ++First;
    if (First == Now.Prints.size())
        return std::nullopt;
    const PrintedText &Lead = Now.Prints[First];
    const int X = Now.Spans[First].X;
    QList<int> Tries;
    for (qsizetype j = 0; j < Shown.Prints.size(); ++j) {
        const PrintedText &Before = Shown.Prints[j];
        const int By = X - Shown.Spans[j].X;
        if (By != Likely && Movable(By, Width, Ratio) && Before.Y == Lead.Y &&
            Before.Text == Lead.Text && Before.Color == Lead.Color)
            Tries.append(By);
    }
    std::sort(Tries.begin(), Tries.end(), [](int A, int B) { return std::abs(A) < std::abs(B); });
    for (const int By : std::as_const(Tries))
        if (const std::optional<SideMove> Move = TryMove(Now, Shown, Width, By))
            return Move;
    return std::nullopt;
}

} // namespace platform
