#include "platform/controls/filedialogwindow.h"

#include "platform/controls/placement.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QScreen>

namespace platform {

namespace {

QStringList PatternsOf(const QString &List) {
    QStringList Result;
    for (const QString &Pattern : List.split(u';', Qt::SkipEmptyParts)) {
        // Names here need no dot, so "all files" must not ask for one.
        const QString Trimmed = Pattern.trimmed();
        Result << (Trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : Trimmed);
    }
    return Result;
}

} // namespace

FileDialogWindow::FileDialogWindow(QWidget *Owner, bool PathMustExist)
    : QFileDialog(Owner), PathMustExist(PathMustExist) {
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::AnyFile);
    setFilter(filter() & ~QDir::CaseSensitive);
    setWindowModality(Qt::WindowModal);
    // The dialog builds its own model; its name filters are set again from
    // the patterns each time a filter is chosen.
    Model = findChild<QFileSystemModel *>();
    connect(this, &QFileDialog::filterSelected, this, &FileDialogWindow::UsePatterns);
}

void FileDialogWindow::SetFilter(const QString &Filter, qint16 Index) {
    const QStringList Parts = Filter.split(u'|');
    for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
        Descriptions << Parts[I];
        Patterns << PatternsOf(Parts[I + 1]);
    }
    setNameFilters(Descriptions);
    if (Index >= 1 && Index <= Descriptions.size())
        selectNameFilter(Descriptions[Index - 1]);
    UsePatterns(selectedNameFilter());
}

void FileDialogWindow::UsePatterns(const QString &Description) {
    const qsizetype I = Descriptions.indexOf(Description);
    if (Model != nullptr && I >= 0)
        Model->setNameFilters(Patterns[I]);
}

void FileDialogWindow::setVisible(bool Visible) {
    if (Visible && !isVisible())
        FitScreen();
    QFileDialog::setVisible(Visible);
}

// The dialog's natural size is over 600 by 400 pixels, which at a scale
// factor of 2 is more than a small screen holds: it is made smaller to fit
// the screen of its window, less the frame the window manager draws around
// that window, and placed over the window inside that screen.
void FileDialogWindow::FitScreen() {
    const QWidget *Owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (Owner == nullptr || Owner->screen() == nullptr)
        return;
    const QSize Frame = Owner->frameGeometry().size() - Owner->size();
    ensurePolished();
    const QSize Wanted = testAttribute(Qt::WA_Resized) ? size() : sizeHint();
    resize(Wanted.boundedTo(Owner->screen()->availableGeometry().size() - Frame)
               .expandedTo(minimumSizeHint()));
    CentreOverOwner(this);
}

void FileDialogWindow::accept() {
    const QString Chosen = selectedFiles().value(0);
    if (PathMustExist && !Chosen.isEmpty() && !QFileInfo(Chosen).absoluteDir().exists()) {
        // The typed path is shown as it is, never read as markup.
        QMessageBox Refusal(QMessageBox::Warning, windowTitle(),
                            Chosen + QStringLiteral("\nThe folder does not exist.\n"
                                                    "Check the path and try again."),
                            QMessageBox::Ok, this);
        Refusal.setTextFormat(Qt::PlainText);
        Refusal.exec();
        return;
    }
    QFileDialog::accept();
}

} // namespace platform
