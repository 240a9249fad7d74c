// The start-up floors: the bare window of floorwindow.h, shown; built with
// DESIGN_FLOOR, the bare window doing the design's own work. With --cache
// the text area's lines keep their shaping, as the editor's do; with
// --unwrapped its lines are not wrapped and are set in the editor's text
// font, as the keys typed through the X server need; with --scroll-bars its
// text area shows both scroll bars, as the design's does.
#include "floorwindow.h"

#include <QApplication>
#include <QThreadPool>

int main(int argc, char *argv[]) {
    QApplication App(argc, argv);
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
    // The design's text area shows both its scroll bars at all times. Qt
    // paints their shading in pieces on the global thread pool; on one
    // thread, as the editor has it, they cost no thread a core.
    if (Arguments.contains(QStringLiteral("--scroll-bars"))) {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        Floor.Text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        Floor.Text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    Floor.Window.show();
    return QApplication::exec();
}
