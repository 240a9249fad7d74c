#include "fTextEdit.h"

#include "platform/controls/msgbox.h"
#include "platform/files/inplace.h"
#include "platform/files/savefile.h"
#include "platform/files/seqfile.h"
#include "platform/files/statefolder.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The operation, the file and the system's reason in parentheses, with no
// blank before them: "Open file error /tmp/a.txt(Permission denied)".
void ShowFileError(const QString &Operation, const QString &FileName,
                   const platform::Error &Failure) {
    platform::MsgBox(Operation + FileName + QStringLiteral("(") + Failure.Description +
                         QStringLiteral(")"),
                     platform::vbCritical);
}

// A link to a file not made yet would have the text written where the
// link leads, which the user may not know of: asked first.
bool MayMakeThroughLink(const QString &FileName) {
    QString Made;
    if (!platform::MakesThroughLink(FileName, Made))
        return true;
    const QString Question = QStringLiteral("File '") + FileName +
                             QStringLiteral("' is a link to '") + Made +
                             QStringLiteral("', which does not exist.") + CrLf +
                             QStringLiteral("Do you want to create it ?");
    return platform::MsgBox(Question, platform::vbQuestion | platform::vbYesNo) == platform::vbYes;
}

} // namespace

bool fTextEdit::LoadText(const QString &FileName) {
    bool Result = false;
    platform::SeqFile File;
    try {
        File.OpenInput(FileName);
        QString Text;
        bool TooLarge = false;
        while (!TooLarge && !File.AtEnd()) {
            Text += File.LineInput(MaxText);
            Text += CrLf;
            TooLarge = Text.size() >= MaxText;
        }
        if (TooLarge) {
            platform::MsgBox(QStringLiteral("File ") + FileName +
                                 QStringLiteral(" too large (>30K)"),
                             platform::vbCritical);
        } else {
            txtText->SetText(Text);
            DiskIdentity = File.Identity();
            Result = true;
        }
    } catch (const platform::Error &Failure) {
        ShowFileError(QStringLiteral("Open file error "), FileName, Failure);
    }
    return Result;
}

bool fTextEdit::SaveText(const QString &FileName) {
    bool Result = false;
    platform::SeqFile File;
    try {
        File.OpenOutput(FileName);
        // Loading ends every line with CR LF and Print ends the text with
        // one: a text that already ends with it gets no second, so a file
        // opened and saved again keeps every byte.
        const QString Text = txtText->Text();
        QStringView Lines(Text);
        if (Lines.endsWith(CrLf))
            Lines.chop(CrLf.size());
        File.Print(Lines);
        if (MayWriteOver(FileName) && MayMakeThroughLink(FileName)) {
            File.Close();
            DiskIdentity = File.Identity();
            Result = true;
            if (!ChosenCopyFor.isEmpty() && FileName == ChosenCopyFor && FileName == sFileName) {
                platform::RemoveLeftCopy(ChosenCopy);
                ChosenCopyFor.clear();
            }
        }
    } catch (const platform::Error &Failure) {
        ShowFileError(QStringLiteral("File write error "), FileName, Failure);
    }
    return Result;
}

bool fTextEdit::MayWriteOver(const QString &FileName) {
    platform::FileIdentity Now;
    // A file that is gone is written anew; one that cannot be looked up
    // is left to the save, which tells why.
    if (FileName != sFileName || !platform::CurrentIdentity(FileName, Now) || Now == DiskIdentity)
        return true;
    const QString Question = QStringLiteral("File '") + FileName +
                             QStringLiteral("' was changed by another program.") + CrLf +
                             QStringLiteral("Do you want to overwrite it ?");
    return platform::MsgBox(Question, platform::vbQuestion | platform::vbYesNo) == platform::vbYes;
}

void fTextEdit::TellLeftCopies() {
    const QList<platform::LeftCopyOfFile> Copies = platform::AllLeftCopies();
    if (Copies.isEmpty())
        return;
    // A long list would make a box taller than the screen: the rest are
    // counted, and the folder named.
    constexpr int MostNamed = 10;
    const bool One = Copies.size() == 1;
    QString Text = (One ? QStringLiteral("A save that was cut short left a copy of the bytes this "
                                         "file held before it:")
                        : QStringLiteral("Saves that were cut short left copies of the bytes "
                                         "these files held before them:")) +
                   CrLf;
    for (const platform::LeftCopyOfFile &Left : Copies.mid(0, MostNamed)) {
        const QString File = Left.FilePath.isEmpty()
                                 ? QStringLiteral("a file whose path was not kept")
                                 : QStringLiteral("'") + Left.FilePath + QStringLiteral("'");
        Text += File + QStringLiteral(": '") + Left.Copy.Path + QStringLiteral("' (") +
                QString::number(Left.Copy.Identity.Size) + QStringLiteral(" bytes)") + CrLf;
    }
    if (Copies.size() > MostNamed)
        Text += QStringLiteral("and ") + QString::number(Copies.size() - MostNamed) +
                QStringLiteral(" more in '") + QFile::decodeName(platform::StateFolderPath()) +
                QStringLiteral("'") + CrLf;
    Text += One ? QStringLiteral("Opening the file offers the copy's text in place of the file's. "
                                 "Until then the copy is kept as it is.")
                : QStringLiteral("Opening such a file offers the copy's text in place of the "
                                 "file's. Until then the copies are kept as they are.");
    platform::MsgBox(Text, platform::vbInformation);
}

bool fTextEdit::LoadFileOrLeftCopy(const QString &FileName, bool &FromCopy) {
    FromCopy = false;
    ChosenCopyFor.clear();
    const QList<platform::LeftCopy> Copies = platform::LeftCopiesOf(FileName);
    if (Copies.isEmpty())
        return LoadText(FileName);
    const platform::LeftCopy &Copy = Copies.last();
    const QString When = QLocale::system().toString(
        QDateTime::fromMSecsSinceEpoch(Copy.Identity.ModifiedNs / 1000000), QLocale::ShortFormat);
    QString Text =
        QStringLiteral("A save of '") + FileName + QStringLiteral("' was cut short. The copy '") +
        Copy.Path + QStringLiteral("' keeps the ") + QString::number(Copy.Identity.Size) +
        QStringLiteral(" bytes the file held before it (copied ") + When + QStringLiteral(").");
    if (Copies.size() > 1)
        Text += QStringLiteral(" ") + QString::number(Copies.size() - 1) +
                QStringLiteral(" older copies are kept beside it.");
    Text += CrLf + QStringLiteral("Do you want to open the copy's text in place of the file's ?") +
            CrLf + CrLf +
            QStringLiteral("Yes opens the copy's text, and saving it writes it to the file and "
                           "removes the copy. No opens the file as it is and keeps the copy. "
                           "Cancel opens nothing.");
    switch (platform::MsgBox(Text, platform::vbQuestion | platform::vbYesNoCancel)) {
    case platform::vbYes:
        break;
    case platform::vbNo:
        return LoadText(FileName);
    default:
        return false;
    }
    if (!LoadText(Copy.Path))
        return false;
    // The file, not the copy, is what a save writes over: it asks first
    // only where another program changes the file from now on.
    if (!platform::CurrentIdentity(FileName, DiskIdentity))
        DiskIdentity = platform::FileIdentity();
    ChosenCopy = Copy;
    ChosenCopyFor = FileName;
    FromCopy = true;
    return true;
}
