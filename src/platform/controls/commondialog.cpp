#include "platform/controls/commondialog.h"

#include "platform/controls/filedialogwindow.h"
#include "platform/error.h"

#include <QSettings>
#include <QWidget>

namespace platform {

void KeepNoSettings() {
    for (const QSettings::Format Format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(Format, QSettings::UserScope, QStringLiteral("/dev/null"));
}

CommonDialog::CommonDialog(QWidget *Owner) : QObject(Owner), Owner(Owner) {}

void CommonDialog::SetAction(qint16 Action) {
    if (Action != 1 && Action != 2)
        throw Error{380, QStringLiteral("Invalid property value")};
    FileDialogWindow Dialog(Owner, Flags & cdlOFNPathMustExist);
    Dialog.setWindowTitle(DialogTitle);
    Dialog.setAcceptMode(Action == 2 ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    Dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Flags & cdlOFNOverwritePrompt));
    Dialog.setDefaultSuffix(DefaultExt);
    Dialog.SetFilter(Filter, FilterIndex);
    Dialog.setDirectory(InitDir);
    if (!FileName.isEmpty())
        Dialog.selectFile(FileName);
    if (Dialog.exec() != QDialog::Accepted) {
        if (CancelError)
            throw Error{cdlCancel, QStringLiteral("Cancel was selected.")};
        return;
    }
    FileName = Dialog.ChosenFile();
}

} // namespace platform
