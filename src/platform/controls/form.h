#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace platform {

// Window states, as WindowState reports them.
enum FormWindowState : qint16 {
    vbNormal = 0,
    vbMinimized = 1,
    vbMaximized = 2,
};

// A top-level window laid out in twips. Its inner area is the whole client
// area, docked bars included. A window class derives from it and overrides
// the two events it handles.
class Form : public QWidget {
    Q_OBJECT

public:
    Form();

    // The inner area's width and height, in twips.
    double ScaleWidth() const;
    double ScaleHeight() const;
    // Sizes the inner area to Width by Height twips.
    void SetClientSize(double Width, double Height);
    // The inner area can be made no smaller than Width by Height twips.
    void SetMinClientSize(double Width, double Height);

    // The title bar shows Caption as it is, "[*]" included.
    void SetCaption(const QString &Caption);
    // The window icon: the drawings of Name the build made at 16, 32, 48, 64
    // and 96 px (see DrawnIcon). Every window of the program shows it.
    void SetIcon(const QString &Name);
    void SetBackColor(QColor Color);
    // The window's default font. Qt draws all text from Unicode, so the
    // character set picks no glyphs and is not used.
    void SetFont(const QString &Name, double Size, bool Bold, qint16 CharacterSet);
    // Places the window in the middle of its screen's free area.
    void CenterOnScreen();
    FormWindowState WindowState() const;
    // Files dropped anywhere on the window, but on a control that takes
    // them itself, are handed to FileDrop.
    void AcceptFileDrops() { setAcceptDrops(true); }

signals:
    void FileDrop(const QString &FileName);

protected:
    // The resize event: after every change of the inner size, and when the
    // window leaves the minimised state, which Qt reports with no resize
    // although the window may have been resized while minimised.
    virtual void Form_Resize() {}
    // Asked before the window closes; setting Cancel keeps it open.
    virtual void Form_QueryUnload(bool &Cancel) { Cancel = false; }
    // The window closes: Form_QueryUnload kept it open no longer.
    virtual void Form_Unload() {}

    void resizeEvent(QResizeEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dragMoveEvent(QDragMoveEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;
};

} // namespace platform
