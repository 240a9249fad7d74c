#include "fTextEdit.h"

#include <QCloseEvent>

void fTextEdit::Toolbar_ButtonClick(const platform::Button &) {}

void fTextEdit::NewFile() {}

void fTextEdit::OpenFile() {}

void fTextEdit::SaveFile(const bool &) {}

void fTextEdit::PrintFile() {}

void fTextEdit::closeEvent(QCloseEvent *Event) {
    Event->accept();
}
