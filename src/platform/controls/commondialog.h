#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace platform {

// Flags of the file dialog.
enum FileDialogFlags : qint32 {
    cdlOFNOverwritePrompt = 0x2,
    cdlOFNPathMustExist = 0x800,
};

// Error number of a cancelled dialog when CancelError is set.
constexpr qint32 cdlCancel = 32755;

// The file dialog component: settings first, then an action shows the
// dialog, modal to its window, and waits until the user closes it.
class CommonDialog : public QObject {
    Q_OBJECT

public:
    explicit CommonDialog(QWidget *Owner);

    // Description and pattern pairs, all separated by "|"; a pattern may
    // list several, separated by ";".
    QString Filter;
    QString DialogTitle;
    // Added, after a dot, to a typed name that has no extension.
    QString DefaultExt;
    QString InitDir;
    // The filter selected at start, counted from 1.
    qint16 FilterIndex = 0;
    // The name the dialog starts with; the chosen path afterwards.
    QString FileName;
    // A cancelled dialog throws Error number cdlCancel.
    bool CancelError = false;
    qint32 Flags = 0;

    // 1 shows the Open dialog, 2 the Save As dialog. Throws Error.
    void SetAction(qint16 Action);

private:
    // The dialog shown; the path chosen, none when cancelled.
    std::optional<QString> Show(qint16 Action) const;

    QWidget *Owner;
};

} // namespace platform
