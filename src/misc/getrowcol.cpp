#include "modMisc.h"

#include "platform/textbox.h"

void modMisc::GetRowCol(const platform::TextBox *, float &Col, float &Row) {
    Col = 0;
    Row = 0;
}
