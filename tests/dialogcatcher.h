#pragma once

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <functional>

// Catches every modal dialog the program shows and answers it from the
// test, the way a person would: the answers are queued in the order the
// dialogs are expected. A dialog nobody expected is recorded and rejected,
// so a fault fails a check instead of hanging the test.
class DialogCatcher : public QObject {
public:
    using Answer = std::function<void(QDialog *)>;

    // What a dialog showed as it opened.
    struct ShownDialog {
        QString ClassName;
        QString Title;
        QString Text; // message boxes only
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QStringList Buttons; // message boxes: the buttons' texts
        // File dialogs, as they open: the folder, the name in the file name
        // line, the filters with the selected one, the default extension.
        QString Folder;
        QString FileName;
        QStringList Filters;
        QString SelectedFilter;
        QString DefaultSuffix;
        bool Saving = false;
    };

    DialogCatcher();
    ~DialogCatcher() override;

    void Expect(Answer Handler);
    // Message-box answers by button.
    static Answer Press(QMessageBox::StandardButton Button);
    static Answer Cancel();
    // File-dialog answer: types Name into the file name line and presses
    // Enter, as a person would. A folder's path opens that folder.
    static Answer Type(const QString &Name);
    static void TypeInto(QDialog *Dialog, const QString &Name);
    // The names a file dialog lists in its current folder; the list fills
    // in the background, so wait for what is expected.
    static QStringList Listed(QDialog *Dialog);

    QList<ShownDialog> Dialogs;
    int Unexpected = 0;
    int Pending() const { return Answers.size(); }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QList<Answer> Answers;
};
