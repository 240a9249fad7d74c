#include "modMisc.h"

#include "platform/controls/textbox.h"

// Row and column are both the caret's, the end of a selection the user
// moves, so a selection made either way shows one place.
void modMisc::GetRowCol(const platform::TextBox *Txt, float &Col, float &Row) {
    const qint32 Caret = Txt->CaretPos();
    const qint32 L = Txt->CaretLine();
    const qint32 B = Txt->LineIndex();
    Row = static_cast<float>(L + 1);
    Col = static_cast<float>(Caret - B + 1);
}
