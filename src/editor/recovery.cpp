#include "fTextEdit.h"

#include "platform/controls/msgbox.h"
#include "platform/files/statefolder.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>

namespace {

// A change is in the copy at most this long after it was made, however
// long the typing goes on: a kill loses no more than the last second.
constexpr int CopyAfterMs = 1000;
// A version of the copy reaches the disk at most this long after it was
// written, so that a power cut loses no more; no oftener, so that typing
// does not keep the disk busy.
constexpr int DurableAfterMs = 30000;

void ShowBadCopy(const platform::LeftUnsaved &Left, const QString &Why) {
    platform::MsgBox(QStringLiteral("The unsaved text kept in ") + QFile::decodeName(Left.Path) +
                         QStringLiteral(" cannot be restored (") + Why +
                         QStringLiteral(").\r\nIt is left there as it is."),
                     platform::vbCritical);
}

} // namespace

void fTextEdit::OfferUnsavedText() {
    std::vector<platform::LeftUnsaved> Left = platform::FindLeftUnsaved();
    for (platform::LeftUnsaved &Copy : Left) {
        if (!Copy.Good) {
            ShowBadCopy(Copy, Copy.Fault.Description);
            continue;
        }
        if (Copy.Copy.Text.size() >= MaxText) {
            ShowBadCopy(Copy, QStringLiteral("it holds more text than a document can"));
            continue;
        }
        const QString Name = Copy.Copy.Path.isEmpty() ? NoFile : Copy.Copy.Path;
        const QString Question = QStringLiteral("Text of '") + Name +
                                 QStringLiteral("' was not saved when Scrivlo last stopped.\r\n"
                                                "Do you want to restore it ?");
        if (platform::MsgBox(Question, platform::vbQuestion | platform::vbYesNo) == platform::vbYes)
            RestoreLeftUnsaved(Copy);
        else
            platform::RemoveLeftUnsaved(Copy);
        // The other copies stay for the next starts.
        break;
    }
}

// The text comes back changed, with its file's name and the file as it
// was last loaded or saved, so that a save over a file another program
// changed meanwhile still asks first.
void fTextEdit::RestoreLeftUnsaved(platform::LeftUnsaved &Left) {
    txtText->SetText(Left.Copy.Text);
    sFileName = Left.Copy.Path.isEmpty() ? NoFile : Left.Copy.Path;
    DiskIdentity = Left.Copy.Identity;
    SetChanged(true);
    ShowCaption();
    Unsaved.Take(Left);
}

void fTextEdit::KeepUnsavedText() {
    tmrUnsaved = new QTimer(this);
    tmrUnsaved->setSingleShot(true);
    tmrUnsaved->setInterval(CopyAfterMs);
    tmrDurable = new QTimer(this);
    tmrDurable->setSingleShot(true);
    tmrDurable->setInterval(DurableAfterMs);
    connect(txtText, &platform::TextBox::Change, this, &fTextEdit::UnsavedText_Change);
    connect(tmrUnsaved, &QTimer::timeout, this, [this] { UpdateUnsavedCopy(false); });
    connect(tmrDurable, &QTimer::timeout, this, [this] {
        try {
            Unsaved.MakeDurable();
        } catch (const platform::Error &) {
            // The version stays in the system's cache, whole: the next one
            // written tries again.
        }
    });
}

// On the key path: no more than a look at the timer.
void fTextEdit::UnsavedText_Change() {
    if (!tmrUnsaved->isActive())
        tmrUnsaved->start();
}

void fTextEdit::UpdateUnsavedCopy(bool Stopping) {
    if (tmrUnsaved == nullptr)
        return;
    tmrUnsaved->stop();
    if (!bChanged) {
        DropUnsavedCopy();
        return;
    }
    platform::UnsavedText Copy;
    Copy.Text = txtText->Text();
    Copy.Path = sFileName == NoFile ? QString() : sFileName;
    Copy.Identity = DiskIdentity;
    Copy.WrittenMs = QDateTime::currentMSecsSinceEpoch();
    try {
        Unsaved.Write(Copy, Stopping);
        if (!Stopping && !tmrDurable->isActive())
            tmrDurable->start();
    } catch (const platform::Error &Failure) {
        // Editing and saving go on; the user hears of it once, and the
        // copy is tried again after the next change.
        if (Stopping || bUnsavedToldLost)
            return;
        bUnsavedToldLost = true;
        platform::MsgBox(QStringLiteral("Unsaved text cannot be kept in ") +
                             QFile::decodeName(platform::StateFolderPath()) + QStringLiteral(" (") +
                             Failure.Description +
                             QStringLiteral(").\r\nEditing goes on, but a text not saved is "
                                            "lost if Scrivlo is stopped."),
                         platform::vbCritical);
    }
}

void fTextEdit::DropUnsavedCopy() {
    if (tmrUnsaved != nullptr) {
        tmrUnsaved->stop();
        tmrDurable->stop();
    }
    Unsaved.Remove();
}

void fTextEdit::Form_Unload() {
    DropUnsavedCopy();
}
