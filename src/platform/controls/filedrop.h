#pragma once

#include <QString>

class QDropEvent;

namespace platform {

// Takes a drag entering or moving over a control when it may carry a file:
// accepted as a copy, so that a file manager keeps the file. Only the kinds
// of data a drag carries are known before the drop: a program that starts
// a drag need not hand out the data itself until then.
bool TakeFileDrag(QDropEvent *Event);

// Takes a drop that carries a file, as a copy, and returns the file: the
// first of the drag's addresses when that is a local file; the empty text
// for a drop the control handles as its own (a drag of text, or of a web
// address, which is dropped as text).
QString TakeFileDrop(QDropEvent *Event);

} // namespace platform
