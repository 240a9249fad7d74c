#include "platform/controls/commondialog.h"

#include "platform/controls/filedialogwindow.h"
#include "platform/error.h"

#include <QPixmapCache>
#include <QSettings>
#include <QWidget>

namespace platform {

void KeepNoSettings() {
    for (const QSettings::Format Format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(Format, QSettings::UserScope, QStringLiteral("/dev/null"));
}

CommonDialog::CommonDialog(QWidget *Owner) : QObject(Owner), Owner(Owner) {
    KeepNoSettings();
    // Qt keeps what it draws of the dialog's icons in its pixmap cache,
    // 10 MiB by default, and an Open adds some 5 KiB to it, all of it
    // never drawn again: over 500 Open, edit and Save cycles the heap grew
    // 1.2 MiB after the 50th with a 1 MiB cache, 0.66 MiB with 256 KiB,
    // the most the window's own pixmaps take.
    QPixmapCache::setCacheLimit(256);
}

void CommonDialog::SetAction(qint16 Action) {
    if (Action != 1 && Action != 2)
        throw Error{380, QStringLiteral("Invalid property value")};
    if (Dialog == nullptr)
        Dialog = new FileDialogWindow(Owner);
    // Nothing of the last showing is kept: the folders gone through, the
    // name typed, the settings.
    Dialog->setHistory({});
    Dialog->SetPathMustExist(Flags & cdlOFNPathMustExist);
    Dialog->setWindowTitle(DialogTitle);
    Dialog->setAcceptMode(Action == 2 ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    Dialog->setOption(QFileDialog::DontConfirmOverwrite, !(Flags & cdlOFNOverwritePrompt));
    Dialog->setDefaultSuffix(DefaultExt);
    Dialog->SetFilter(Filter, FilterIndex);
    Dialog->setDirectory(InitDir);
    if (FileName.isEmpty())
        Dialog->ClearName();
    else
        Dialog->selectFile(FileName);
    if (Dialog->exec() != QDialog::Accepted) {
        if (CancelError)
            throw Error{cdlCancel, QStringLiteral("Cancel was selected.")};
        return;
    }
    FileName = Dialog->selectedFiles().value(0);
}

} // namespace platform
