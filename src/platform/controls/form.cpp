#include "platform/controls/form.h"

#include "platform/controls/accessible.h"
#include "platform/controls/filedrop.h"
#include "platform/controls/imagelist.h"
#include "platform/controls/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QScreen>
#include <QStyle>

namespace platform {

Form::Form() : QWidget(nullptr) {
    // A top-level window is a frame to assistive tools, not a client area.
    SetAccessibleRole(this, QAccessible::Window);
}

void Form::SetMinClientSize(double Width, double Height) {
    setMinimumSize(TwipsToPixels(Width), TwipsToPixels(Height));
}

double Form::ScaleWidth() const {
    return PixelsToTwips(width());
}

double Form::ScaleHeight() const {
    return PixelsToTwips(height());
}

void Form::SetClientSize(double Width, double Height) {
    resize(TwipsToPixels(Width), TwipsToPixels(Height));
}

void Form::SetCaption(const QString &Caption) {
    QString Title = Caption;
    // Qt reads "[*]" in a title as the modified marker; a path may hold it.
    Title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(Title);
}

void Form::SetIcon(const QString &Name) {
    // The application's icon, so that every message box and dialog shows it
    // too, not only this window. A window system is offered the sizes a
    // title bar, a task list and a switcher show; the larger drawings are
    // those sizes at twice the pixel ratio.
    const QList<QSize> Offered = {QSize(16, 16), QSize(32, 32), QSize(48, 48)};
    QList<QSize> Drawn = Offered;
    Drawn << QSize(64, 64) << QSize(96, 96);
    QApplication::setWindowIcon(DrawnIcon(Name, Drawn, Offered));
}

void Form::SetBackColor(QColor Color) {
    QPalette Palette = palette();
    Palette.setColor(QPalette::Window, Color);
    // The texts drawn on the fixed colour (the status panels') keep one that
    // reads on it: a dark desktop style's light text would not.
    Palette.setColor(QPalette::WindowText, qGray(Color.rgb()) < 128 ? Qt::white : Qt::black);
    setPalette(Palette);
    setAutoFillBackground(true);
}

void Form::SetFont(const QString &Name, double Size, bool Bold, qint16) {
    QFont Font(Name);
    Font.setPointSizeF(Size);
    Font.setBold(Bold);
    setFont(Font);
}

void Form::CenterOnScreen() {
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                    screen()->availableGeometry()));
}

FormWindowState Form::WindowState() const {
    if (isMinimized())
        return vbMinimized;
    if (isMaximized())
        return vbMaximized;
    return vbNormal;
}

void Form::resizeEvent(QResizeEvent *) {
    Form_Resize();
}

void Form::changeEvent(QEvent *Event) {
    QWidget::changeEvent(Event);
    if (Event->type() != QEvent::WindowStateChange)
        return;
    const auto *Change = static_cast<QWindowStateChangeEvent *>(Event);
    if ((Change->oldState() & Qt::WindowMinimized) && !isMinimized())
        Form_Resize();
}

void Form::closeEvent(QCloseEvent *Event) {
    bool Cancel = false;
    Form_QueryUnload(Cancel);
    if (Cancel) {
        Event->ignore();
        return;
    }
    Event->accept();
    Form_Unload();
}

void Form::dragEnterEvent(QDragEnterEvent *Event) {
    TakeFileDrag(Event);
}

void Form::dragMoveEvent(QDragMoveEvent *Event) {
    TakeFileDrag(Event);
}

void Form::dropEvent(QDropEvent *Event) {
    const QString File = TakeFileDrop(Event);
    if (!File.isEmpty())
        emit FileDrop(File);
}

} // namespace platform
