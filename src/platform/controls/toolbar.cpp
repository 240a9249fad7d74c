#include "platform/controls/toolbar.h"

#include "platform/controls/accessible.h"
#include "platform/controls/dock.h"
#include "platform/controls/imagelist.h"
#include "platform/controls/twips.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>

namespace platform {

namespace {

// The tool bar to assistive tools: its buttons and separators, top to
// bottom. Qt's bar also holds the button that unfolds the buttons a short
// bar hides; the window never lets the bar be that short, so that button
// stays hidden, 0 by 0 pixels and unnamed, and a screen reader's object
// navigation would land on it first.
class BarAccessible : public ListedAccessible {
public:
    explicit BarAccessible(ToolBar *Bar) : ListedAccessible(Bar, QAccessible::ToolBar) {}

protected:
    QList<QWidget *> Listed() const override {
        auto *Bar = static_cast<ToolBar *>(widget());
        QList<QWidget *> Result;
        for (QAction *Action : Bar->actions())
            if (QWidget *Entry = Bar->widgetForAction(Action))
                Result << Entry;
        return Result;
    }
};

} // namespace

QAccessibleInterface *ToolBarFactory(const QString &ClassName, QObject *Object) {
    if (ClassName != QLatin1String(ToolBar::staticMetaObject.className()))
        return nullptr;
    auto *Bar = qobject_cast<ToolBar *>(Object);
    return Bar != nullptr ? new BarAccessible(Bar) : nullptr;
}

ToolBar::ToolBar(QWidget *Parent, int WidthTwips) : QToolBar(Parent) {
    setOrientation(Qt::Vertical);
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setContentsMargins(0, 0, 0, 0);
    // The docker belongs to the bar and follows its window's resizes.
    new Docker(this, DockEdge::Left, TwipsToPixels(WidthTwips));
    // Remembers where the focus came from as it enters the bar. A move from one button to another
    // leaves Previous alone, or LeaveBar would return to a button instead of the widget used
    // before.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *Old, QWidget *Now) {
        const QList<QToolButton *> Own = ButtonWidgets();
        if (Old != nullptr && Own.contains(Now) && !Own.contains(Old))
            Previous = Old;
    });
}

void ToolBar::AddButton(const QString &Key, const QString &ToolTipText, const QString &Image,
                        const QString &Name) {
    Entries.append({Key, ToolTipText, Image, Name, false});
    const int Index = Entries.size() - 1;
    QAction *Action = addAction(Name);
    Action->setToolTip(ToolTipText);
    QWidget *Widget = widgetForAction(Action);
    // Found by its key, as Qt finds a child by its name.
    Widget->setObjectName(Key);
    Widget->setAccessibleName(Name);
    // Reached from the keyboard only: a click must not take the focus from
    // the text.
    Widget->setFocusPolicy(Qt::TabFocus);
    Widget->installEventFilter(this);
    connect(Action, &QAction::triggered, this, [this, Index] { emit ButtonClick(Entries[Index]); });
    Actions.append(Action);
}

void ToolBar::AddSeparator() {
    Entries.append({QString(), QString(), QString(), QString(), true});
    QAction *Separator = addSeparator();
    // Qt reads its separator as an unnamed filler.
    SetAccessibleRole(widgetForAction(Separator), QAccessible::Separator);
    Actions.append(Separator);
}

// Only buttons already added get an icon, so this has to run after the last AddButton.
void ToolBar::SetImageList(const ImageList *Images) {
    setIconSize(QSize(Images->ImageWidth(), Images->ImageHeight()));
    for (int i = 0; i < Entries.size(); ++i)
        if (!Entries[i].Separator)
            Actions[i]->setIcon(Images->Icon(Entries[i].Image));
}

double ToolBar::FullHeight() const {
    return PixelsToTwips(sizeHint().height());
}

QList<QToolButton *> ToolBar::ButtonWidgets() const {
    QList<QToolButton *> Result;
    for (int i = 0; i < Entries.size(); ++i)
        if (!Entries[i].Separator)
            Result << qobject_cast<QToolButton *>(widgetForAction(Actions[i]));
    return Result;
}

void ToolBar::FocusButton(QToolButton *From, int Step) {
    const QList<QToolButton *> Own = ButtonWidgets();
    const qsizetype Count = Own.size();
    // Adding Count keeps the sum from going negative, so the focus wraps at both ends: of 5
    // buttons, a step of -1 from index 0 gives (0 - 1 + 5) % 5 = 4, the last.
    const qsizetype Next = (Own.indexOf(From) + Step + Count) % Count;
    Own[Next]->setFocus(Step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void ToolBar::LeaveBar() {
    for (QWidget *Back : {Previous.data(), ReturnControl.data()})
        if (Back != nullptr && Back->isEnabled() && Back->isVisible()) {
            Back->setFocus(Qt::OtherFocusReason);
            return;
        }
    focusNextPrevChild(true);
}

bool ToolBar::eventFilter(QObject *Watched, QEvent *Event) {
    auto *Button = qobject_cast<QToolButton *>(Watched);
    if (Button != nullptr &&
        (Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut)) {
        // The style's focus frame on a flat button is faint: the focused
        // button stands out as a raised one besides.
        Button->setAutoRaise(Event->type() == QEvent::FocusOut);
        return QToolBar::eventFilter(Watched, Event);
    }
    if (Button == nullptr || Event->type() != QEvent::KeyPress)
        return QToolBar::eventFilter(Watched, Event);
    const auto *Key = static_cast<QKeyEvent *>(Event);
    const bool Control = Key->modifiers() & Qt::ControlModifier;
    switch (Key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        FocusButton(Button, -1);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Right:
        FocusButton(Button, 1);
        return true;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key clicks once; its repeats are swallowed without a further click.
        if (!Key->isAutoRepeat()) {
            Button->click();
            // The command is done, its dialog or box closed: the user goes
            // on typing.
            LeaveBar();
        }
        return true;
    case Qt::Key_Escape:
        LeaveBar();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Plain Tab and Shift+Tab are left to the default handling; with Ctrl they leave the bar.
        if (!Control)
            break;
        LeaveBar();
        return true;
    default:
        break;
    }
    return QToolBar::eventFilter(Watched, Event);
}

} // namespace platform
