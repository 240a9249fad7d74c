#include "platform/controls/filedialogwindow.h"

#include "platform/controls/placement.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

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

// Qt's pixmap cache files what it draws of an icon under the icon's own
// serial number, and keeps that name after the drawing is dropped: the
// dialog's buttons, with icons made again for every dialog, left some
// 2 KiB of names behind each Open, without bound. The dialogs of the
// process show these, made once: of each icon only the one picture the
// button shows, not every size the style has.
class KeptIcons : public QObject {
public:
    explicit KeptIcons(QObject *Parent) : QObject(Parent) {}

    QIcon Standard(QStyle::StandardPixmap Pixmap, QSize Size, qreal Ratio) {
        const QString Key = QStringLiteral("%1 %2x%3 %4")
                                .arg(int(Pixmap))
                                .arg(Size.width())
                                .arg(Size.height())
                                .arg(Ratio);
        auto Found = Icons.find(Key);
        if (Found == Icons.end())
            Found = Icons.insert(
                Key, QIcon(QApplication::style()->standardIcon(Pixmap).pixmap(Size, Ratio)));
        return *Found;
    }

private:
    QHash<QString, QIcon> Icons;
};

// Made on first use and gone with the application, before the pixmaps
// could outlive it.
KeptIcons &Kept() {
    static QPointer<KeptIcons> Icons;
    if (Icons == nullptr)
        Icons = new KeptIcons(qApp);
    return *Icons;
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
    NameEdit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    connect(this, &QFileDialog::filterSelected, this, &FileDialogWindow::UsePatterns);
}

// Set as the dialog shows: its Open, Save and Cancel buttons are made again
// with each accept mode, and the pictures are drawn for its screen.
void FileDialogWindow::KeepIcons() {
    const qreal Ratio = devicePixelRatio();
    const std::pair<const char *, QStyle::StandardPixmap> Tools[] = {
        {"backButton", QStyle::SP_ArrowBack},
        {"forwardButton", QStyle::SP_ArrowForward},
        {"toParentButton", QStyle::SP_FileDialogToParent},
        {"newFolderButton", QStyle::SP_FileDialogNewFolder},
        {"listModeButton", QStyle::SP_FileDialogListView},
        {"detailModeButton", QStyle::SP_FileDialogDetailedView},
    };
    for (const auto &[Name, Pixmap] : Tools)
        if (auto *Tool = findChild<QToolButton *>(QLatin1String(Name)))
            Tool->setIcon(Kept().Standard(Pixmap, Tool->iconSize(), Ratio));
    // Buttons show icons only where the desktop's style gives them any.
    const std::pair<QDialogButtonBox::StandardButton, QStyle::StandardPixmap> Buttons[] = {
        {QDialogButtonBox::Open, QStyle::SP_DialogOpenButton},
        {QDialogButtonBox::Save, QStyle::SP_DialogSaveButton},
        {QDialogButtonBox::Cancel, QStyle::SP_DialogCancelButton},
    };
    if (const auto *Box = findChild<QDialogButtonBox *>())
        for (const auto &[Which, Pixmap] : Buttons)
            if (QPushButton *Button = Box->button(Which); Button && !Button->icon().isNull())
                Button->setIcon(Kept().Standard(Pixmap, Button->iconSize(), Ratio));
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
    if (Visible && !isVisible()) {
        KeepIcons();
        FitScreen();
    }
    QFileDialog::setVisible(Visible);
}

// The dialog's natural size is over 600 by 400 pixels, which at a scale
// factor of 2 is more than a small screen holds: it is made smaller to fit
// the screen of its window, less the frame the window manager draws around
// that window, and placed over the window inside that screen.
void FileDialogWindow::FitScreen() {
    const std::optional<QSize> Room = RoomOverOwner(this);
    if (!Room)
        return;
    ensurePolished();
    const QSize Wanted = testAttribute(Qt::WA_Resized) ? size() : sizeHint();
    resize(Wanted.boundedTo(*Room).expandedTo(minimumSizeHint()));
    CentreOverOwner(this);
}

// Qt's dialog reads a typed name that holds a double quote as a list of
// names, each in quotes, and keeps the quoted parts only: my "draft".txt
// would be draft. A dialog for one file takes no list.
QString FileDialogWindow::QuotedName() const {
    if (NameEdit == nullptr || !NameEdit->text().contains(u'"'))
        return QString();
    return NameEdit->text();
}

QString FileDialogWindow::ChosenFile() const {
    const QString Typed = QuotedName();
    if (acceptMode() == AcceptOpen)
        return FoundFile(Typed.isEmpty() ? selectedFiles().value(0)
                                         : directory().absoluteFilePath(Typed));
    if (Typed.isEmpty())
        return selectedFiles().value(0);
    QString Path = directory().absoluteFilePath(Typed);
    const QFileInfo Info(Path);
    if (!DefaultExt.isEmpty() && !Info.fileName().contains(u'.') && !Info.isDir())
        Path += u'.' + DefaultExt;
    return Path;
}

// The typed path is shown as it is, never read as markup.
QMessageBox::StandardButton FileDialogWindow::Ask(QMessageBox::Icon Icon, const QString &Text,
                                                  QMessageBox::StandardButtons Buttons) {
    QMessageBox Box(Icon, windowTitle(), Text, Buttons, this);
    Box.setTextFormat(Qt::PlainText);
    if (Buttons.testFlag(QMessageBox::No))
        Box.setDefaultButton(QMessageBox::No);
    return QMessageBox::StandardButton(Box.exec());
}

// The default extension serves file systems that ignore case. Here "TXT"
// and "txt" differ, and Qt's dialog adds its default extension to every
// name typed without one, and selects that name in its list as it is
// typed: a file named without an extension, or with it in lower case,
// could not be opened by its name. Open takes the name as typed where that
// file exists, else with the default extension, else with it in lower case;
// a name found none of these ways gets the default extension.
void FileDialogWindow::SetDefaultExt(const QString &Ext) {
    DefaultExt = Ext;
    setDefaultSuffix(acceptMode() == AcceptSave ? Ext : QString());
}

QString FileDialogWindow::FoundFile(const QString &Path) const {
    const QFileInfo Info(Path);
    if (Path.isEmpty() || DefaultExt.isEmpty() || Info.fileName().contains(u'.') || Info.exists())
        return Path;
    for (const QString &Extension : {DefaultExt, DefaultExt.toLower()})
        if (QFileInfo::exists(Path + u'.' + Extension))
            return Path + u'.' + Extension;
    return Path + u'.' + DefaultExt;
}

void FileDialogWindow::accept() {
    const QString Chosen = ChosenFile();
    if (PathMustExist && !Chosen.isEmpty() && !QFileInfo(Chosen).absoluteDir().exists()) {
        Ask(QMessageBox::Warning,
            Chosen + QStringLiteral("\nThe folder does not exist.\nCheck the path and try again."),
            QMessageBox::Ok);
        return;
    }
    if (QuotedName().isEmpty()) {
        QFileDialog::accept();
        return;
    }
    // The typed name, as Qt's dialog takes any other: a folder opens, and
    // an existing file is replaced only when the user agrees.
    const QFileInfo Info(Chosen);
    if (Info.isDir()) {
        setDirectory(Chosen);
        NameEdit->clear();
        return;
    }
    if (Info.exists() && acceptMode() == AcceptSave && !testOption(DontConfirmOverwrite) &&
        Ask(QMessageBox::Warning,
            QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(Info.fileName()),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QDialog::accept();
}

} // namespace platform
