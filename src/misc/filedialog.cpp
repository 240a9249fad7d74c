/*
 * Runs one file dialog from start to end on a component that is used again and again. Every
 * setting is written afresh, so nothing from the last call carries over.
 */
#include "modMisc.h"

#include "platform/commondialog.h"
#include "platform/error.h"
#include "platform/msgbox.h"

QString modMisc::FileDialog(platform::CommonDialog *Dlg, const qint16 &Action,
                            const QString &FileName, const QString &Title, const QString &Filter,
                            const QString &DefaultExt, const QString &InitDir) {
    QString Result;
    try {
        Dlg->Filter = Filter;
        Dlg->DialogTitle = Title;
        Dlg->DefaultExt = DefaultExt;
        Dlg->InitDir = InitDir;
        Dlg->FilterIndex = 1;
        Dlg->FileName = FileName;
        // Without this a cancel would return normally, and the starting name still in
        // Dlg->FileName would pass for a choice.
        Dlg->CancelError = true;
        Dlg->Flags = platform::cdlOFNOverwritePrompt | platform::cdlOFNPathMustExist;
        Dlg->SetAction(Action);
        Result = Dlg->FileName;
    } catch (const platform::Error &Failure) {
        if (Failure.Number != platform::cdlCancel)
            platform::MsgBox(Failure.Description, platform::vbCritical);
    }
    return Result;
}
