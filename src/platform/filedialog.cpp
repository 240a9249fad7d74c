#include "filedialog.h"

#include "error.h"
#include "filechooser.h"

#include <QSettings>
#include <QWidget>

namespace platform {

FileDialog::FileDialog(QWidget *Owner) : QObject(Owner), Owner(Owner) {
    // Qt's file dialog reads and writes its history, side bar and view in
    // the user's settings. The editor reads no settings and stores nothing
    // between runs, so those settings point where no file can be.
    for (const QSettings::Format Format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(Format, QSettings::UserScope, QStringLiteral("/dev/null"));
}

void FileDialog::SetAction(qint16 Action) {
    if (Action != 1 && Action != 2)
        throw Error{380, QStringLiteral("Invalid property value")};
    FileChooser Dialog(Owner, Flags & cdlOFNPathMustExist);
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
    FileName = Dialog.selectedFiles().value(0);
}

} // namespace platform
