#include "fTextEdit.h"

bool fTextEdit::LoadText(const QString &) {
    return false;
}

bool fTextEdit::SaveText(const QString &) {
    return false;
}
