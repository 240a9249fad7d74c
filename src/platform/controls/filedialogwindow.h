#pragma once

#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QStringList>

class QFileSystemModel;
class QLineEdit;

namespace platform {

// Qt's own file dialog, the same on every desktop, with what the file
// dialog component promises on top of it: any name may be typed, double
// quotes and all, and a name in a folder that does not exist can be
// refused; filter patterns ignore case, and "*.*" matches every name, with
// or without a dot.
class FileDialogWindow : public QFileDialog {
    Q_OBJECT

public:
    FileDialogWindow(QWidget *Owner, bool PathMustExist);

    // Filter: description and pattern pairs separated by "|"; Index counts
    // the pairs from 1.
    void SetFilter(const QString &Filter, qint16 Index);
    // Added, after a dot, to a typed name without an extension; set after
    // the accept mode.
    void SetDefaultExt(const QString &Ext);

    void setVisible(bool Visible) override;

    // The one file the user chose: the name typed, taken whole, or the file
    // picked in the list, as a full path; a typed name without an extension
    // gets the default one, except where Open finds the name as typed or
    // with the extension in lower case.
    QString ChosenFile() const;

public slots:
    void accept() override;

private:
    void KeepIcons();
    void FitScreen();
    void UsePatterns(const QString &Description);
    // The name typed, when Qt's dialog would read it as a list of quoted
    // names; empty otherwise.
    QString QuotedName() const;
    QString FoundFile(const QString &Path) const;
    QMessageBox::StandardButton Ask(QMessageBox::Icon Icon, const QString &Text,
                                    QMessageBox::StandardButtons Buttons);

    const bool PathMustExist;
    QStringList Descriptions;
    QList<QStringList> Patterns;
    QFileSystemModel *Model;
    QLineEdit *NameEdit;
    QString DefaultExt;
};

} // namespace platform
