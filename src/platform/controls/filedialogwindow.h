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
    explicit FileDialogWindow(QWidget *Owner);

    // A folder typed that does not exist is refused.
    void SetPathMustExist(bool Must) { PathMustExist = Must; }
    // Empties the name typed or chosen the last time it was shown.
    void ClearName();
    // Filter: description and pattern pairs separated by "|"; Index counts
    // the pairs from 1. Replaces the filters set before.
    void SetFilter(const QString &Filter, qint16 Index);

    void setVisible(bool Visible) override;

public slots:
    void accept() override;

private:
    void FitScreen();
    void UsePatterns(const QString &Description);

    bool PathMustExist = false;
    QStringList Descriptions;
    QList<QStringList> Patterns;
    QFileSystemModel *Model;
};

} // namespace platform
