#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QToolBar>

class QAccessibleInterface;
class QToolButton;

namespace platform {

class ImageList;

// One entry of the tool bar; a separator has no key, tool tip or image.
struct Button {
    QString Key;
    QString ToolTipText;
    QString Image;
    QString Name;
    bool Separator = false;
};

// The accessibility factory that gives the tool bar its buttons and
// separators as its children, nothing else; installed once, at start-up.
QAccessibleInterface *ToolBarFactory(const QString &ClassName, QObject *Object);

// A vertical tool bar docked to its window's left edge. A click leaves the
// keyboard focus where it was; Ctrl+Tab, Qt's way out of a widget that takes
// Tab, brings it to the buttons, where the arrow keys move between them,
// Space or Enter runs one and goes back, and Ctrl+Tab or Escape goes back.
class ToolBar : public QToolBar {
    Q_OBJECT

public:
    ToolBar(QWidget *Parent, int WidthTwips);

    void AddButton(const QString &Key, const QString &ToolTipText, const QString &Image,
                   const QString &Name);
    void AddSeparator();
    // Takes the buttons' images from Images, by their image keys, at the
    // list's image size.
    void SetImageList(const ImageList *Images);

    // Where the keyboard goes back to when the bar was not entered from
    // another control of its window.
    void SetReturnFocus(QWidget *Control) { ReturnControl = Control; }

    // The height, in twips, that shows every button whole, without the
    // menu a shorter bar folds its last buttons into.
    double FullHeight() const;

signals:
    void ButtonClick(const platform::Button &Button);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QList<QToolButton *> ButtonWidgets() const;
    void FocusButton(QToolButton *From, int Step);
    void LeaveBar();

    // The control of the bar's window that had the focus before the bar
    // took it.
    QPointer<QWidget> Previous;
    QPointer<QWidget> ReturnControl;
    QList<Button> Entries;
    QList<QAction *> Actions;
};

} // namespace platform
