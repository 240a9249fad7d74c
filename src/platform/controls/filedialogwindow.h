#pragma once

#include <QFileDialog>
#include <QList>
#include <QStringList>

class QFileSystemModel;

namespace platform {

// Qt's own file dialog, the same on every desktop, with what the file
// dialog component promises on top of it: any name may be typed, and a
// name in a folder that does not exist can be refused; filter patterns
// ignore case, and "*.*" matches every name, with or without a dot.
class FileDialogWindow : public QFileDialog {
    Q_OBJECT

public:
    FileDialogWindow(QWidget *Owner, bool PathMustExist);

    // Filter: description and pattern pairs separated by "|"; Index counts
    // the pairs from 1.
    void SetFilter(const QString &Filter, qint16 Index);

    void setVisible(bool Visible) override;

public slots:
    void accept() override;

private:
    void FitScreen();
    void UsePatterns(const QString &Description);

    const bool PathMustExist;
    QStringList Descriptions;
    QList<QStringList> Patterns;
    QFileSystemModel *Model;
};

} // namespace platform
