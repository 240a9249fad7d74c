#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "platform/files/syserror.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <langinfo.h>

// The system's descriptions of failures come in the character set of the
// user's locale; the editor's users often have a Windows-1251 one.
class tst_syserror : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void descriptions_data();
    void descriptions();
    void loadingMessage();

private:
    QTemporaryDir Locales;
    QByteArray Before;
};

namespace {

const char *const Cp1251 = "ru_RU.CP1251";

} // namespace

// The locale is compiled from the system's sources into a folder of the
// test's own, so that nothing is installed for it.
void tst_syserror::initTestCase() {
    const QString Localedef = QStandardPaths::findExecutable("localedef");
    if (Localedef.isEmpty())
        QSKIP("localedef is missing: install the locales package");
    if (!QFile::exists("/usr/share/i18n/locales/ru_RU"))
        QSKIP("the locale source ru_RU is missing: install the locales package");
    if (!QFile::exists("/usr/share/locale/ru/LC_MESSAGES/libc.mo"))
        QSKIP("the C library's Russian messages are missing: install libc-l10n");
    QVERIFY2(Locales.isValid(), qPrintable(Locales.errorString()));
    QProcess Compile;
    Compile.setProcessChannelMode(QProcess::MergedChannels);
    Compile.start(Localedef, {"-i", "ru_RU", "-f", "CP1251", Locales.filePath(Cp1251)});
    QVERIFY(Compile.waitForFinished(120000));
    // localedef warns, and exits 1, about details of the sources that do
    // not keep the locale from working.
    QVERIFY2(QDir(Locales.filePath(Cp1251)).exists("LC_MESSAGES"), Compile.readAll().constData());
    Before = std::setlocale(LC_ALL, nullptr);
    // A language list would choose the messages' language instead.
    ::unsetenv("LANGUAGE");
    QVERIFY(::setenv("LOCPATH", QFile::encodeName(Locales.path()).constData(), 1) == 0);
    QVERIFY(std::setlocale(LC_ALL, Cp1251) != nullptr);
    QCOMPARE(QByteArray(nl_langinfo(CODESET)), QByteArray("CP1251"));
}

void tst_syserror::cleanupTestCase() {
    if (!Before.isEmpty())
        std::setlocale(LC_ALL, Before.constData());
    ::unsetenv("LOCPATH");
}

void tst_syserror::descriptions_data() {
    QTest::addColumn<int>("Number");
    QTest::addColumn<QString>("Description");
    QTest::newRow("EIO") << EIO << QString::fromUtf8("Ошибка ввода/вывода");
    QTest::newRow("EACCES") << EACCES << QString::fromUtf8("Отказано в доступе");
    QTest::newRow("EFBIG") << EFBIG << QString::fromUtf8("Файл слишком велик");
}

void tst_syserror::descriptions() {
    QFETCH(int, Number);
    const platform::Error Failure = platform::SystemError(Number);
    QCOMPARE(Failure.Number, Number);
    QTEST(Failure.Description, "Description");
}

// What the user reads when a file to open is missing.
void tst_syserror::loadingMessage() {
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath(QString::fromUtf8("нет.txt"));
    fTextEdit Window;
    DialogCatcher Catcher;
    Catcher.Expect(DialogCatcher::Press(QMessageBox::Ok));
    QVERIFY(!Window.LoadText(Path));
    QCOMPARE(Catcher.Dialogs.size(), 1);
    QCOMPARE(Catcher.Dialogs[0].Text,
             "Open file error " + Path + QString::fromUtf8("(Нет такого файла или каталога)"));
}

SCRIVLO_TEST_MAIN(tst_syserror)
#include "tst_syserror.moc"
