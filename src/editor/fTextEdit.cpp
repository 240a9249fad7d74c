#include "fTextEdit.h"

namespace {
const QColor ButtonFace(0xC0, 0xC0, 0xC0);
}

const QString fTextEdit::NoFile = QStringLiteral("New document");

fTextEdit::fTextEdit() {
    SetCaption(QStringLiteral("Scrivlo"));
    SetIcon(QStringLiteral("scrivlo"));
    SetClientSize(7575, 4605);
    SetBackColor(ButtonFace);
    SetFont(QStringLiteral("MS Sans Serif"), 8.25, true, 204);

    CreateToolbar();
    Toolbar->setAccessibleName(QStringLiteral("Commands"));
    // The window is the dialog's QObject parent and deletes it, so nothing here has to.
    CMD = new platform::CommonDialog(this);
    CreateStatus();

    // Made after the tool bar, the ruler stands in front of it: it starts
    // half a cell left of the text, over the bar's margin, which shows only
    // the window's grey, and its first mark, on the text's left edge, shows
    // whole.
    picRuler = new platform::PictureBox(this);
    picRuler->setAccessibleName(QStringLiteral("Column ruler"));
    picRuler->setAccessibleDescription(
        QStringLiteral("A mark for every character column of the text, a mark every fifth and "
                       "the tens of the column number every tenth; it follows the text when it "
                       "scrolls sideways."));
    // Only the top, 30, lasts: DrawRuler works out the left, width and height anew and copies the
    // text area's font over the one set below.
    picRuler->Move(90, 30, 7395, 315);
    picRuler->SetBackColor(ButtonFace);
    picRuler->SetForeColor(Qt::black);
    picRuler->SetFont(QStringLiteral("MS Sans Serif"), 8.25);

    txtText = new platform::TextBox(this);
    txtText->setAccessibleName(QStringLiteral("Text"));
    // The left edge lasts, and both the ruler's place and the text width are reckoned from it. The
    // top is replaced by the ruler's bottom edge in DrawRuler.
    txtText->Move(390, 390, 7125, 3885);
    // DrawRuler takes the width of one "A" for every column, so the marks meet the text only with
    // a fixed-pitch font.
    txtText->SetFont(QStringLiteral("Courier"), 9.75);
    txtText->SetSizeLimit(MaxText);

    CreateImages();
    Toolbar->SetImageList(Images);
    Toolbar->SetReturnFocus(txtText);
    // The window can be made no smaller than shows every button and every
    // panel whole: "Modified", and the row and column as long as the size
    // limit lets them grow.
    const QString Widest = QString::number(MaxText);
    // One text for each panel, in the order CreateStatus adds them; Widest is "30000", five
    // digits. A panel added there needs its widest text here.
    SetMinClientSize(Status->WidthFor({QString(), QStringLiteral("Modified"), QStringLiteral("Row"),
                                       Widest, QStringLiteral("Col"), Widest}),
                     Toolbar->FullHeight() + Status->Height());

    connect(Toolbar, &platform::ToolBar::ButtonClick, this, &fTextEdit::Toolbar_ButtonClick);
    connect(picRuler, &platform::PictureBox::Paint, this, &fTextEdit::picRuler_Paint);
    connect(txtText, &platform::TextBox::Change, this, &fTextEdit::txtText_Change);
    connect(txtText, &platform::TextBox::KeyDown, this, &fTextEdit::txtText_KeyDown);
    connect(txtText, &platform::TextBox::KeyUp, this, &fTextEdit::txtText_KeyUp);
    connect(txtText, &platform::TextBox::MouseUp, this, &fTextEdit::txtText_MouseUp);
    connect(txtText, &platform::TextBox::Scroll, this, &fTextEdit::txtText_Scroll);
    // A drop is answered to the file manager at once; the save prompt and
    // the file's checks come after it.
    AcceptFileDrops();
    connect(txtText, &platform::TextBox::FileDrop, this, &fTextEdit::OpenDroppedFile,
            Qt::QueuedConnection);
    connect(this, &platform::Form::FileDrop, this, &fTextEdit::OpenDroppedFile,
            Qt::QueuedConnection);

    CenterOnScreen();
    // A person who starts the editor types at once: the caret is in the
    // text, not on the first button of the tool bar.
    txtText->SetFocus();
    Form_Load();
}

void fTextEdit::CreateToolbar() {
    // The names new, open, save, saveas and print are also the ones CreateImages registers, so a
    // new button needs its picture added there.
    Toolbar = new platform::ToolBar(this, 390);
    Toolbar->AddButton(QStringLiteral("new"), QStringLiteral("New file"), QStringLiteral("new"),
                       QStringLiteral("New"));
    Toolbar->AddSeparator();
    Toolbar->AddButton(QStringLiteral("open"), QStringLiteral("Open file"), QStringLiteral("open"),
                       QStringLiteral("Open"));
    Toolbar->AddSeparator();
    Toolbar->AddButton(QStringLiteral("save"), QStringLiteral("Save file"), QStringLiteral("save"),
                       QStringLiteral("Save"));
    Toolbar->AddButton(QStringLiteral("saveas"), QStringLiteral("Save file As"),
                       QStringLiteral("saveas"), QStringLiteral("Save As"));
    Toolbar->AddSeparator();
    Toolbar->AddButton(QStringLiteral("print"), QStringLiteral("Print file"),
                       QStringLiteral("print"), QStringLiteral("Print"));
}

void fTextEdit::CreateStatus() {
    using platform::PanelSize;
    Status = new platform::StatusBar(this, 255);
    // The order counts: from 0, the fixed "Row" and "Col" texts are panels 2 and 4, which the
    // captions below pick by number. SetChanged and ShowCaretPos find their panels by key instead.
    Status->AddPanel(QString(), QString(), PanelSize::Spring, 1440);
    Status->AddPanel(QStringLiteral("modified"), QString(), PanelSize::Contents, 800);
    Status->AddPanel(QString(), QStringLiteral("Row"), PanelSize::Contents, 400);
    Status->AddPanel(QStringLiteral("row"), QString(), PanelSize::Contents, 300);
    Status->AddPanel(QString(), QStringLiteral("Col"), PanelSize::Contents, 400);
    Status->AddPanel(QStringLiteral("col"), QString(), PanelSize::Contents, 300);
    // A screen reader says "Row 2" where the eye reads the two panels.
    Status->Panel(QStringLiteral("row")).SetCaption(Status->Panels()[2]);
    Status->Panel(QStringLiteral("col")).SetCaption(Status->Panels()[4]);
}

void fTextEdit::CreateImages() {
    Images = new platform::ImageList(this, 16, 16, ButtonFace);
    for (const char *Key : {"new", "open", "save", "saveas", "print"})
        Images->Add(QLatin1String(Key), QLatin1String(Key));
}

// The changed flag needs no reset here, as it starts false.
void fTextEdit::Form_Load() {
    sFileName = NoFile;
    ShowCaption();
}

// Reads sFileName as it stands, so call it after each change of the name; at start it gives
// "Scrivlo / New document".
void fTextEdit::ShowCaption() {
    SetCaption(QStringLiteral("Scrivlo / ") + sFileName);
}
