#pragma once

// The least a window like the editor's can cost: a plain widget holding a
// tool bar, a text area and a status bar, with nothing of the editor's own.
// The start-up floor shows it as it is; the in-process benchmarks give its
// text area the editor's font, so that both draw the same glyphs.
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

struct FloorWindow {
    QWidget Window;
    QPlainTextEdit *Text;

    FloorWindow() {
        Window.setWindowTitle(QStringLiteral("Floor"));
        auto *Layout = new QVBoxLayout(&Window);
        Layout->setContentsMargins(0, 0, 0, 0);
        auto *Bar = new QToolBar(&Window);
        for (const char *Name : {"New", "Open", "Save", "Save As", "Print"})
            Bar->addAction(QLatin1String(Name));
        Layout->addWidget(Bar);
        Text = new QPlainTextEdit(&Window);
        Layout->addWidget(Text);
        Layout->addWidget(new QStatusBar(&Window));
        // Where and as large as the editor opens, so that both start under
        // the same conditions (the pointer over the text area, say).
        Window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(505, 307),
                                               Window.screen()->availableGeometry()));
    }
};
