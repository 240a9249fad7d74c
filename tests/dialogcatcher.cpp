#include "dialogcatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

DialogCatcher::DialogCatcher() {
    qApp->installEventFilter(this);
}

DialogCatcher::~DialogCatcher() {
    qApp->removeEventFilter(this);
}

void DialogCatcher::Expect(Answer Handler) {
    Answers.append(std::move(Handler));
}

DialogCatcher::Answer DialogCatcher::Press(QMessageBox::StandardButton Button) {
    return [Button](QDialog *Dialog) {
        auto *Box = qobject_cast<QMessageBox *>(Dialog);
        if (Box != nullptr && Box->button(Button) != nullptr)
            Box->button(Button)->click();
        else
            Dialog->reject();
    };
}

bool DialogCatcher::eventFilter(QObject *Watched, QEvent *Event) {
    if (Event->type() != QEvent::Show || !Watched->isWidgetType())
        return false;
    auto *Dialog = qobject_cast<QDialog *>(Watched);
    if (Dialog == nullptr || !Dialog->isWindow())
        return false;
    Shown Record;
    Record.ClassName = QString::fromLatin1(Dialog->metaObject()->className());
    Record.Title = Dialog->windowTitle();
    if (auto *Box = qobject_cast<QMessageBox *>(Dialog)) {
        Record.Text = Box->text();
        Record.Icon = Box->icon();
        for (QAbstractButton *Button : Box->buttons())
            Record.Buttons << Button->text().remove(QLatin1Char('&'));
    }
    Dialogs.append(Record);
    Answer Handler;
    if (Answers.isEmpty()) {
        ++Unexpected;
        Handler = [](QDialog *D) { D->reject(); };
    } else {
        Handler = Answers.takeFirst();
    }
    // Answer once the dialog's own event loop runs.
    QPointer<QDialog> Guard(Dialog);
    QTimer::singleShot(0, Dialog, [Guard, Handler] {
        if (Guard)
            Handler(Guard);
    });
    return false;
}
