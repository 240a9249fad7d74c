#include "fTextEdit.h"

#include "misc/modMisc.h"
#include "platform/app.h"
#include "platform/msgbox.h"

namespace {

const QString TextFilter = QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*");

} // namespace

void fTextEdit::Toolbar_ButtonClick(const platform::Button &Button) {
    const QString K = Button.Key.toLower();
    if (K == QStringLiteral("open")) {
        if (MayDropText())
            OpenFile();
    } else if (K == QStringLiteral("save")) {
        SaveFile(false);
    } else if (K == QStringLiteral("saveas")) {
        SaveFile(true);
    } else if (K == QStringLiteral("new")) {
        if (MayDropText())
            NewFile();
    } else if (K == QStringLiteral("print")) {
        PrintFile();
    }
}

bool fTextEdit::MayDropText() {
    if (!bChanged)
        return true;
    const QString Prompt = QStringLiteral("File '") + sFileName +
                           QStringLiteral("' was changed.\r\nDo you want to save it ?");
    if (platform::MsgBox(Prompt, platform::vbQuestion | platform::vbYesNo) != platform::vbYes)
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
    const QString P = modMisc::FileDialog(CMD, 1, QString(), QStringLiteral("Edit file"),
                                          TextFilter, QStringLiteral("TXT"), platform::AppPath());
    if (P.isEmpty())
        return;
    if (!modMisc::FileExists(P)) {
        // A name the dialog gave back that does not open is told to the
        // user, who would otherwise see the command do nothing.
        ShowOpenError(P);
        return;
    }
    if (!LoadText(P))
        return;
    SetDocument(P);
}

void fTextEdit::SaveFile(const bool &SaveAs) {
    QString P;
    if (sFileName != NoFile && !SaveAs) {
        P = sFileName;
    } else {
        const QString I = sFileName != NoFile ? sFileName : QString();
        P = modMisc::FileDialog(CMD, 2, I, QStringLiteral("Save File As ..."), TextFilter,
                                QStringLiteral("TXT"), platform::AppPath());
    }
    if (P.isEmpty() || !SaveText(P))
        return;
    SetDocument(P);
}

void fTextEdit::SetDocument(const QString &FileName) {
    sFileName = FileName;
    SetChanged(false);
    ShowCaption();
}

void fTextEdit::PrintFile() {
    platform::MsgBox(QStringLiteral("You may implement printing as you like."),
                     platform::vbInformation);
}

void fTextEdit::Form_QueryUnload(bool &Cancel) {
    Cancel = !MayDropText();
}
