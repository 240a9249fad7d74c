#include "platform/controls/msgbox.h"

#include "platform/app.h"
#include "platform/controls/placement.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>

#include <array>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// A Yes/No question answers only through its two buttons: No may throw the
// user's text away, so neither Escape nor closing the box may stand for it.
class MessageBox : public QMessageBox {
public:
    MessageBox(QWidget *Parent, bool ButtonsOnly) : QMessageBox(Parent), ButtonsOnly(ButtonsOnly) {}

protected:
    void keyPressEvent(QKeyEvent *Event) override {
        if (ButtonsOnly && Event->key() == Qt::Key_Escape) {
            Event->accept();
            return;
        }
        QMessageBox::keyPressEvent(Event);
    }
    void showEvent(QShowEvent *Event) override {
        // The box takes its size from its text only as it is shown, after
        // it was placed for the size it had before: place it again.
        QMessageBox::showEvent(Event);
        CentreOverOwner(this);
    }
    void closeEvent(QCloseEvent *Event) override {
        if (ButtonsOnly) {
            Event->ignore();
            return;
        }
        QMessageBox::closeEvent(Event);
    }

private:
    const bool ButtonsOnly;
};

// File descriptors kept aside for the boxes. Drawing a window takes some:
// on X the shared memory its picture is drawn in comes as one, and a
// window that cannot get it leaves the program waiting for it for good,
// its box mapped but never drawn. A save refused because the process has
// no descriptor left must still be told: the box is lent the spares while
// it is shown. Four, twice what the box was seen to take.
class SpareDescriptors {
public:
    void Take() {
        for (int &Fd : Fds)
            if (Fd < 0)
                Fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    void Release() {
        for (int &Fd : Fds) {
            if (Fd >= 0)
                ::close(Fd);
            Fd = -1;
        }
    }

private:
    std::array<int, 4> Fds{-1, -1, -1, -1};
};

SpareDescriptors &Spares() {
    static SpareDescriptors Kept;
    return Kept;
}

// Lends the spares to the box for as long as it lives.
class LentSpares {
public:
    LentSpares() { Spares().Release(); }
    ~LentSpares() { Spares().Take(); }
    LentSpares(const LentSpares &) = delete;
    LentSpares &operator=(const LentSpares &) = delete;
};

// Assistive tools read a box as an alert titled as the box, its message as
// its value, and told that the window behind it cannot be reached.
class BoxAccessible : public QAccessibleWidget {
public:
    explicit BoxAccessible(QMessageBox *Box) : QAccessibleWidget(Box, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text Kind) const override {
        const auto *Box = static_cast<const QMessageBox *>(widget());
        if (Kind == QAccessible::Name)
            return Box->windowTitle();
        if (Kind == QAccessible::Value)
            return Box->text();
        return QAccessibleWidget::text(Kind);
    }

    QAccessible::State state() const override {
        QAccessible::State State = QAccessibleWidget::state();
        State.modal = widget()->isModal();
        return State;
    }
};

QMessageBox::Icon IconOf(int Style) {
    switch (Style & 0x70) {
    case vbCritical:
        return QMessageBox::Critical;
    case vbQuestion:
        return QMessageBox::Question;
    case vbInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The window the box belongs to, so that it opens centred over it and the
// window manager keeps it above it: the application's one visible top-level
// window, not the active one, as a box may come while no window of the
// program is active: just after a dialog closed, before the focus came back,
// or for a file dropped from another program's window.
QWidget *OwnerWindow() {
    for (QWidget *TopLevel : QApplication::topLevelWidgets())
        if (TopLevel->isVisible() && TopLevel->windowType() == Qt::Window)
            return TopLevel;
    return nullptr;
}

} // namespace

QAccessibleInterface *BoxFactory(const QString &ClassName, QObject *Object) {
    auto *Box = qobject_cast<QMessageBox *>(Object);
    if (Box == nullptr || ClassName != QLatin1String(QMessageBox::staticMetaObject.className()))
        return nullptr;
    return new BoxAccessible(Box);
}

void KeepDescriptorsForBoxes() {
    Spares().Take();
}

int MsgBox(const QString &Text, int Style) {
    const bool YesNo = (Style & 0x0F) == vbYesNo;
    const bool YesNoCancel = (Style & 0x0F) == vbYesNoCancel;
    const LentSpares Lent;
    MessageBox Box(OwnerWindow(), YesNo);
    Box.setWindowTitle(AppTitle());
    Box.setIcon(IconOf(Style));
    // File names are shown as they are, never read as markup.
    Box.setTextFormat(Qt::PlainText);
    QString Lines = Text;
    Lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Box.setText(Lines);
    Box.setWindowModality(Qt::ApplicationModal);
    if (YesNo) {
        Box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        Box.setDefaultButton(QMessageBox::Yes);
        Box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    } else if (YesNoCancel) {
        // Cancel stands for Escape and the box's close button: they call
        // off what asked, and lose nothing.
        Box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        Box.setDefaultButton(QMessageBox::Yes);
        Box.setEscapeButton(QMessageBox::Cancel);
    } else {
        Box.setStandardButtons(QMessageBox::Ok);
    }
    Box.exec();
    const QMessageBox::StandardButton Pressed = Box.standardButton(Box.clickedButton());
    if (Pressed == QMessageBox::Yes)
        return vbYes;
    if (Pressed == QMessageBox::No)
        return vbNo;
    if (YesNoCancel)
        return vbCancel;
    return vbOK;
}

} // namespace platform
