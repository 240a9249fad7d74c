// The start-up floors: the bare window of floorwindow.h, shown; built with
// DESIGN_FLOOR, the bare window doing the design's own work. With --cache
// the text area's lines keep their shaping, as the editor's do; with
// --unwrapped its lines are not wrapped and are set in the editor's text
// font, as the keys typed through the X server need. A file named on the
// command line is shown, read as the editor reads its files: Windows-1251.
// With --open, Ctrl+O opens a file as the editor's Open does, through Qt's
// own file dialog in the program's folder: the floor of one Open's memory
// through the real window.
#include "floorwindow.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QShortcut>
#include <QStringDecoder>
#include <QThreadPool>

int main(int argc, char *argv[]) {
    QApplication App(argc, argv);
    // As in the editor and in the benchmarks run in its process: Qt's
    // raster painting hands long runs of spans to one pooled thread, not
    // to up to a thread a core. Past the right edge, a floor that kept Qt's
    // default ran ten such threads, 1 ms of processor time a key.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
#ifdef DESIGN_FLOOR
    DesignFloorWindow Floor;
#else
    FloorWindow Floor;
#endif
    const QStringList Arguments = QCoreApplication::arguments();
    if (Arguments.contains(QStringLiteral("--cache")))
        KeepShaping(Floor.Text);
    if (Arguments.contains(QStringLiteral("--unwrapped"))) {
        Floor.Text->setLineWrapMode(QPlainTextEdit::NoWrap);
#ifndef DESIGN_FLOOR
        QFont Fixed(QStringLiteral("Courier"));
        Fixed.setPointSizeF(9.75);
        Fixed.setStyleHint(QFont::TypeWriter);
        Fixed.setHintingPreference(QFont::PreferFullHinting);
        Floor.Text->setFont(Fixed);
#endif
    }
    for (const QString &Argument : Arguments.mid(1)) {
        QFile File(Argument);
        if (!Argument.startsWith(QLatin1String("--")) && File.open(QIODevice::ReadOnly))
            Floor.Text->setPlainText(QStringDecoder("windows-1251").decode(File.readAll()));
    }
    if (Arguments.contains(QStringLiteral("--open")))
        QObject::connect(
            new QShortcut(QKeySequence(QStringLiteral("Ctrl+O")), &Floor.Window),
            &QShortcut::activated, &Floor.Window, [&Floor] {
                QFileDialog Dialog(&Floor.Window, QStringLiteral("Edit file"),
                                   QCoreApplication::applicationDirPath(),
                                   QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
                Dialog.setOption(QFileDialog::DontUseNativeDialog);
                Dialog.setWindowModality(Qt::WindowModal);
                if (Dialog.exec() != QDialog::Accepted)
                    return;
                QFile File(Dialog.selectedFiles().value(0));
                if (File.open(QIODevice::ReadOnly))
                    Floor.Text->setPlainText(QStringDecoder("windows-1251").decode(File.readAll()));
                Floor.Window.setWindowTitle(File.fileName());
            });
    Floor.Window.show();
    return QApplication::exec();
}
