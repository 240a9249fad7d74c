/*
 * Checks MsgBox by letting a DialogCatcher answer the real dialog it opens. Each test queues a
 * handler with Expect before calling MsgBox, since the call returns only once the box has been
 * answered. The handler acts on the open box, and afterwards the test compares the returned vb
 * value, and in places what the catcher recorded of the box. One test is driven by a table of
 * styles; the others cover Escape, closing the window and text that looks like markup.
 */
#include "dialogcatcher.h"
#include "pending.h"
#include "platform/controls/msgbox.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QTest>
#include <QTimer>

using namespace platform;

class tst_msgbox : public QObject {
    Q_OBJECT

private slots:
    void styles_data();
    void styles();
    void yesNoAnswersOnlyThroughButtons();
    void textIsPlain();
};

// Press is the Qt button the catcher clicks, and Result the vb value MsgBox must turn it into.
// Styles 36 and 35 both show the question icon and differ in their buttons: 35 adds Cancel, so it
// has a row that ends in vbCancel.
void tst_msgbox::styles_data() {
    QTest::addColumn<int>("Style");
    QTest::addColumn<int>("Icon");
    QTest::addColumn<QStringList>("Buttons");
    QTest::addColumn<int>("Press");
    QTest::addColumn<int>("Result");
    const QStringList Ok = {"OK"};
    const QStringList YesNo = {"Yes", "No"};
    QTest::newRow("critical") << 16 << int(QMessageBox::Critical) << Ok << int(QMessageBox::Ok)
                              << int(vbOK);
    QTest::newRow("information") << 64 << int(QMessageBox::Information) << Ok
                                 << int(QMessageBox::Ok) << int(vbOK);
    QTest::newRow("question yes") << 36 << int(QMessageBox::Question) << YesNo
                                  << int(QMessageBox::Yes) << int(vbYes);
    QTest::newRow("question no") << 36 << int(QMessageBox::Question) << YesNo
                                 << int(QMessageBox::No) << int(vbNo);
    const QStringList YesNoCancel = {"Yes", "No", "Cancel"};
    QTest::newRow("question no, or cancel")
        << 35 << int(QMessageBox::Question) << YesNoCancel << int(QMessageBox::No) << int(vbNo);
    QTest::newRow("question cancelled") << 35 << int(QMessageBox::Question) << YesNoCancel
                                        << int(QMessageBox::Cancel) << int(vbCancel);
}

void tst_msgbox::styles() {
    QFETCH(int, Style);
    QFETCH(int, Press);
    DialogCatcher Catcher;
    Catcher.Expect(DialogCatcher::Press(QMessageBox::StandardButton(Press)));
    const int Result = MsgBox(QStringLiteral("First line\r\nSecond line"), Style);
    QTEST(Result, "Result");
    QCOMPARE(Catcher.Unexpected, 0);
    QCOMPARE(Catcher.Dialogs.size(), 1);
    const DialogCatcher::ShownDialog &Box = Catcher.Dialogs[0];
    QCOMPARE(Box.Title, QStringLiteral("Quorvel"));
    // The CR LF passed in must reach the box as a single line feed.
    QCOMPARE(Box.Text, QStringLiteral("First line\nSecond line"));
    QTEST(int(Box.Icon), "Icon");
    QFETCH(QStringList, Buttons);
    // With the count equal, finding each expected name below also rules out an extra button; their
    // order is left open.
    QCOMPARE(Box.Buttons.size(), Buttons.size());
    for (const QString &B : Buttons)
        QVERIFY2(Box.Buttons.contains(B), qPrintable(Box.Buttons.join(',')));
}

void tst_msgbox::yesNoAnswersOnlyThroughButtons() {
    // Escape and closing the window leave the question open; only then
    // does the test press No.
    DialogCatcher Catcher;
    // Both start false, so the checks after MsgBox fail if the handler never ran.
    bool StillOpenAfterEscape = false, StillOpenAfterClose = false;
    Catcher.Expect([&](QDialog *Dialog) {
        // Each time all the box was asked to do is done, and it is open.
        QTest::keyClick(Dialog, Qt::Key_Escape);
        HandlePending();
        StillOpenAfterEscape = Dialog->isVisible();
        Dialog->close();
        HandlePending();
        StillOpenAfterClose = Dialog->isVisible();
        qobject_cast<QMessageBox *>(Dialog)->button(QMessageBox::No)->click();
    });
    QCOMPARE(MsgBox(QStringLiteral("Save?"), 36), int(vbNo));
    QVERIFY(StillOpenAfterEscape);
    QVERIFY(StillOpenAfterClose);

    // An OK box still closes with Escape.
    Catcher.Expect([](QDialog *Dialog) { QTest::keyClick(Dialog, Qt::Key_Escape); });
    // No button is clicked here: Escape alone must give vbOK.
    QCOMPARE(MsgBox(QStringLiteral("Note"), 64), int(vbOK));
    QCOMPARE(Catcher.Unexpected, 0);
}

void tst_msgbox::textIsPlain() {
    DialogCatcher Catcher;
    QMessageBox *Seen = nullptr;
    // Starts as a value other than the expected one, and is read while the box is open; after
    // MsgBox returns, Seen is only compared with null, not followed.
    Qt::TextFormat Format = Qt::AutoText;
    Catcher.Expect([&](QDialog *Dialog) {
        Seen = qobject_cast<QMessageBox *>(Dialog);
        Format = Seen->textFormat();
        Seen->button(QMessageBox::Ok)->click();
    });
    // Under Qt::AutoText the <b> tags could be taken as formatting and vanish from the path shown.
    MsgBox(QStringLiteral("Open file error /tmp/<b>x</b>.txt(No such file)"), 16);
    QVERIFY(Seen != nullptr);
    QCOMPARE(Format, Qt::PlainText);
    QCOMPARE(Catcher.Dialogs[0].Text,
             QStringLiteral("Open file error /tmp/<b>x</b>.txt(No such file)"));
}

SCRIVLO_TEST_MAIN(tst_msgbox)
#include "tst_msgbox.moc"
