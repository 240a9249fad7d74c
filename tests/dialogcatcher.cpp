/*
 * Watches the application's events for dialogs being shown, records what each one displays and
 * answers it with the next queued handler. The filter sits on qApp, so a catcher works from its
 * construction to its destruction and needs the application object first. Press, Cancel and Type
 * only build handlers; eventFilter takes one from the queue and starts it from a timer, inside the
 * dialog's event loop.
 */
#include "dialogcatcher.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTest>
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

// A dialog that is no message box, or lacks the button, is rejected, so a wrong expectation does
// not leave the test waiting.
DialogCatcher::Answer DialogCatcher::Press(QMessageBox::StandardButton Button) {
    return [Button](QDialog *Dialog) {
        auto *Box = qobject_cast<QMessageBox *>(Dialog);
        if (Box != nullptr && Box->button(Button) != nullptr)
            Box->button(Button)->click();
        else
            Dialog->reject();
    };
}

DialogCatcher::Answer DialogCatcher::Cancel() {
    return [](QDialog *Dialog) { Dialog->reject(); };
}

DialogCatcher::Answer DialogCatcher::Type(const QString &Name) {
    // Name is captured by value, because the handler runs long after this call has returned.
    return [Name](QDialog *Dialog) { TypeInto(Dialog, Name); };
}

namespace {

void TypeLine(QLineEdit *Line, const QString &Text) {
    Line->setFocus();
    // With the old text selected, the first key typed replaces it.
    Line->selectAll();
    QTest::keyClicks(Line, Text);
    // The completer's list takes Enter for itself: close it first.
    QCompleter *Completer = Line->completer();
    if (Completer != nullptr && Completer->popup()->isVisible())
        QTest::keyClick(Completer->popup(), Qt::Key_Escape);
    QTest::keyClick(Line, Qt::Key_Return);
}

} // namespace

void DialogCatcher::TypeInto(QDialog *Dialog, const QString &Name) {
    auto *Files = qobject_cast<QFileDialog *>(Dialog);
    auto *Line = Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (Files == nullptr || Line == nullptr || !QTest::qWaitForWindowExposed(Dialog)) {
        Dialog->reject();
        return;
    }
    // The dialog's completion may rewrite the line while a full path is
    // typed key by key; a person sees this and opens the folder first, then
    // types the bare name.
    const QFileInfo Info(Name);
    // For /tmp/a/b.txt with /tmp/a present, this types /tmp/a, waits, then types b.txt. A relative
    // name, a folder's path or a file in a missing folder is typed whole.
    if (Info.isAbsolute() && Info.dir().exists() && !Info.isDir()) {
        if (Files->directory() != Info.dir()) {
            TypeLine(Line, Info.path());
            // The bare name means the right file only once the dialog has changed folder; if it
            // does not in time, the dialog is rejected.
            if (!QTest::qWaitFor([&] { return Files->directory() == Info.dir(); })) {
                Dialog->reject();
                return;
            }
        }
        TypeLine(Line, Info.fileName());
    } else {
        TypeLine(Line, Name);
    }
}

QStringList DialogCatcher::Listed(QDialog *Dialog) {
    QStringList Names;
    auto *View = Dialog->findChild<QListView *>(QStringLiteral("listView"));
    if (View == nullptr)
        return Names;
    // The rows are counted under the view's root index, which stands for the current folder; the
    // model's top level is not that folder's content.
    const QAbstractItemModel *Model = View->model();
    for (int Row = 0; Row < Model->rowCount(View->rootIndex()); ++Row)
        Names << Model->index(Row, 0, View->rootIndex()).data().toString();
    return Names;
}

// Returns false on every path, so the dialog still gets its events. Each Show counts: a dialog
// shown twice is recorded twice and takes two answers.
bool DialogCatcher::eventFilter(QObject *Watched, QEvent *Event) {
    if (Event->type() != QEvent::Show || !Watched->isWidgetType())
        return false;
    auto *Dialog = qobject_cast<QDialog *>(Watched);
    if (Dialog == nullptr || !Dialog->isWindow())
        return false;
    ShownDialog Record;
    Record.ClassName = QString::fromLatin1(Dialog->metaObject()->className());
    Record.Title = Dialog->windowTitle();
    if (auto *Box = qobject_cast<QMessageBox *>(Dialog)) {
        Record.Text = Box->text();
        Record.Icon = Box->icon();
        // The mnemonic mark is dropped, so "&Yes" is recorded as "Yes".
        for (QAbstractButton *Button : Box->buttons())
            Record.Buttons << Button->text().remove(QLatin1Char('&'));
    }
    if (auto *Files = qobject_cast<QFileDialog *>(Dialog)) {
        Record.Folder = Files->directory().absolutePath();
        if (auto *Line = Files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            Record.FileName = Line->text();
        Record.Filters = Files->nameFilters();
        Record.SelectedFilter = Files->selectedNameFilter();
        Record.DefaultSuffix = Files->defaultSuffix();
        Record.Saving = Files->acceptMode() == QFileDialog::AcceptSave;
    }
    Dialogs.append(Record);
    Answer Handler;
    if (Answers.isEmpty()) {
        // An empty queue still gets a handler, so the dialog closes and the count tells the test.
        ++Unexpected;
        Handler = [](QDialog *D) { D->reject(); };
    } else {
        Handler = Answers.takeFirst();
    }
    // Answer once the dialog's own event loop runs.
    QPointer<QDialog> Guard(Dialog);
    // The handler is copied into the closure, as it has already left the queue; with the dialog as
    // context, the timer does not fire after the dialog is destroyed.
    QTimer::singleShot(0, Dialog, [Guard, Handler] {
        if (Guard)
            Handler(Guard);
    });
    return false;
}
