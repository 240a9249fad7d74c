#include "platform/controls/commondialog.h"

#include "platform/controls/filedialogwindow.h"
#include "platform/error.h"

#include <QPixmapCache>
#include <QWidget>

#include <malloc.h>

namespace platform {

CommonDialog::CommonDialog(QWidget *Owner) : QObject(Owner), Owner(Owner) {}

void CommonDialog::SetAction(qint16 Action) {
    if (Action != 1 && Action != 2)
        throw Error{380, QStringLiteral("Invalid property value")};
    const std::optional<QString> Chosen = Show(Action);
    // The dialog is gone with its model, views and listing threads, but
    // Qt's pixmap cache still holds what it drew (its icons, the list's
    // header), some 250 KiB that no window shows again: dropped, the window
    // draws its own pixmaps again at its next paint. The pages the
    // allocator kept of it all then go back to the system.
    QPixmapCache::clear();
    malloc_trim(0);
    if (!Chosen) {
        if (CancelError)
            throw Error{cdlCancel, QStringLiteral("Cancel was selected.")};
        return;
    }
    FileName = *Chosen;
}

std::optional<QString> CommonDialog::Show(qint16 Action) const {
    FileDialogWindow Dialog(Owner, Flags & cdlOFNPathMustExist);
    Dialog.setWindowTitle(DialogTitle);
    Dialog.setAcceptMode(Action == 2 ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    Dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Flags & cdlOFNOverwritePrompt));
    Dialog.SetDefaultExt(DefaultExt);
    Dialog.SetFilter(Filter, FilterIndex);
    Dialog.setDirectory(InitDir);
    if (!FileName.isEmpty())
        Dialog.selectFile(FileName);
    if (Dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return Dialog.ChosenFile();
}

} // namespace platform
