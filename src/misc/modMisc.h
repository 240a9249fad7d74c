#pragma once

#include <QString>

namespace platform {
class CommonDialog;
class TextBox;
} // namespace platform

// Helpers that serve any window: each acts on the component or path it is
// handed and keeps no state.
namespace modMisc {

// getrowcol.cpp: the caret's row and column in Txt, counted from 1.
void GetRowCol(const platform::TextBox *Txt, float &Col, float &Row);

// filedialog.cpp: the path the user chose in Dlg, or the empty text.
QString FileDialog(platform::CommonDialog *Dlg, const qint16 &Action, const QString &FileName,
                   const QString &Title, const QString &Filter, const QString &DefaultExt,
                   const QString &InitDir);

} // namespace modMisc
