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

    struct Shown {
        QString ClassName;
        QString Title;
        QString Text; // message boxes only
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QStringList Buttons; // message boxes: the buttons' texts
    };

    DialogCatcher();
    ~DialogCatcher() override;

    void Expect(Answer Handler);
    // Message-box answers by button.
    static Answer Press(QMessageBox::StandardButton Button);

    QList<Shown> Dialogs;
    int Unexpected = 0;
    int Pending() const { return Answers.size(); }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QList<Answer> Answers;
};
