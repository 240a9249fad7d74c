// The least a window like the editor's can cost: a plain widget holding a
// tool bar, a text area and a status bar, with nothing of the editor's own.
#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

int main(int argc, char *argv[]) {
    QApplication App(argc, argv);
    QWidget Window;
    Window.setWindowTitle(QStringLiteral("Floor"));
    auto *Layout = new QVBoxLayout(&Window);
    Layout->setContentsMargins(0, 0, 0, 0);
    auto *Bar = new QToolBar(&Window);
    for (const char *Name : {"New", "Open", "Save", "Save As", "Print"})
        Bar->addAction(QLatin1String(Name));
    Layout->addWidget(Bar);
    Layout->addWidget(new QPlainTextEdit(&Window));
    Layout->addWidget(new QStatusBar(&Window));
    // Where the editor opens, so that both start under the same conditions
    // (the pointer over the text area, say).
    Window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(505, 307),
                                           Window.screen()->availableGeometry()));
    Window.show();
    return QApplication::exec();
}
