#include "fTextEdit.h"

#include "misc/modMisc.h"
#include "platform/app.h"
#include "platform/controls/msgbox.h"

namespace {

const QString TextFilter = QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*");

} // namespace

void fTextEdit::Toolbar_ButtonClick(const platform::Button &Button) {
    const QString K = Button.Key.toLower();
    if (K == QStringLiteral("open")) {
        if (MayDiscardText())
            OpenFile();
    } else if (K == QStringLiteral("save")) {
        SaveFile(false);
    } else if (K == QStringLiteral("saveas")) {
        SaveFile(true);
    } else if (K == QStringLiteral("new")) {
        if (MayDiscardText())
            NewFile();
    } else if (K == QStringLiteral("print")) {
        PrintFile();
    }
}

QString fTextEdit::SavePrompt() const {
    return QStringLiteral("File '") + sFileName +
           QStringLiteral("' was changed.\r\nDo you want to save it ?");
}

bool fTextEdit::MayDiscardText(bool Cancellable) {
    if (!bChanged)
        return true;
    const int Buttons = Cancellable ? platform::vbYesNoCancel : platform::vbYesNo;
    const int Answer = platform::MsgBox(SavePrompt(), platform::vbQuestion | Buttons);
    if (Answer == platform::vbCancel)
        return false;
    if (Answer != platform::vbYes)
        return true;
    SaveFile(false);
    // The flag is cleared only by a save that was done: a cancelled or
    // failed one keeps the text.
    return !bChanged;
}

void fTextEdit::NewFile() {
    txtText->SetText(QString());
    SetDocument(NoFile);
}

void fTextEdit::OpenFile() {
    const QString P =
        modMisc::FileDialog(CMD, 1, QString(), QStringLiteral("Edit file"), TextFilter,
                            QStringLiteral("TXT"), platform::StartFolder());
    if (P.isEmpty())
        return;
    OpenDocument(P);
}

// A drop may be a slip of the hand: unlike New and Open, its prompt can
// be called off, keeping the text as it was.
void fTextEdit::OpenDroppedFile(const QString &FileName) {
    if (MayDiscardText(true))
        OpenDocument(FileName);
}

// A name that does not open is told to the user by the load itself, which
// opens the file once: the user would otherwise see the command do nothing.
void fTextEdit::OpenDocument(const QString &FileName) {
    bool FromCopy = false;
    if (!LoadFileOrLeftCopy(FileName, FromCopy))
        return;
    SetDocument(FileName);
    // The copy's text is not the file's until it is saved.
    if (FromCopy)
        SetChanged(true);
}

void fTextEdit::SaveFile(const bool &SaveAs) {
    QString P;
    if (sFileName != NoFile && !SaveAs) {
        P = sFileName;
    } else {
        const QString I = sFileName != NoFile ? sFileName : QString();
        P = modMisc::FileDialog(CMD, 2, I, QStringLiteral("Save File As ..."), TextFilter,
                                QStringLiteral("TXT"), platform::StartFolder());
    }
    if (P.isEmpty() || !SaveText(P))
        return;
    SetDocument(P);
}

void fTextEdit::SetDocument(const QString &FileName) {
    sFileName = FileName;
    SetChanged(false);
    ShowCaption();
    DropUnsavedCopy();
}

void fTextEdit::PrintFile() {
    platform::MsgBox(QStringLiteral("You may implement printing as you like."),
                     platform::vbInformation);
}

// Closing may be called off: the user who meant to go on working keeps
// the window, the text and its name as they were.
void fTextEdit::Form_QueryUnload(bool &Cancel) {
    Cancel = false;
    if (!bChanged)
        return;
    switch (platform::MsgBox(SavePrompt(), platform::vbQuestion | platform::vbYesNoCancel)) {
    case platform::vbYes:
        SaveFile(false);
        // A cancelled or failed save keeps the window open with the text.
        Cancel = bChanged;
        break;
    case platform::vbNo:
        break;
    default:
        Cancel = true;
        break;
    }
}
