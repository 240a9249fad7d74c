#pragma once

// The least a window like the editor's can cost: a plain widget holding a
// tool bar, a text area and a status bar, with nothing of the editor's own.
// The start-up floor shows it as it is; the in-process benchmarks give its
// text area the editor's font, so that both draw the same glyphs.
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

struct FloorWindow {
    QWidget Window;
    QPlainTextEdit *Text;
    QStatusBar *Status;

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
        Status = new QStatusBar(&Window);
        Layout->addWidget(Status);
        // Where and as large as the editor opens, so that both start under
        // the same conditions (the pointer over the text area, say).
        Window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(505, 307),
                                               Window.screen()->availableGeometry()));
    }
};

// The bare window doing in plain Qt what the editor's design asks of any
// program that looks as it does: the text set in "Courier" 9.75 pt, the
// window's own labels in its bold face, and the caret's row and column
// written to two status bar labels on every key down and key up. Against
// it, a figure shows what the editor's own code costs beyond that work.
struct DesignFloorWindow : FloorWindow, QObject {
    QLabel *Row;
    QLabel *Col;

    DesignFloorWindow() {
        QFont Bold(QStringLiteral("MS Sans Serif"));
        Bold.setPointSizeF(8.25);
        Bold.setBold(true);
        Window.setFont(Bold);
        QFont Fixed(QStringLiteral("Courier"));
        Fixed.setPointSizeF(9.75);
        Fixed.setWeight(QFont::Normal);
        Fixed.setStyleHint(QFont::TypeWriter);
        Fixed.setHintingPreference(QFont::PreferFullHinting);
        Fixed.setFixedPitch(true);
        Text->setFont(Fixed);
        Row = new QLabel(QStringLiteral("1"));
        Col = new QLabel(QStringLiteral("1"));
        for (QLabel *Label :
             {new QLabel(QStringLiteral("Row")), Row, new QLabel(QStringLiteral("Col")), Col})
            Status->addPermanentWidget(Label);
        Text->installEventFilter(this);
    }

    // Before the text area's own handling: key down shows where the caret
    // was, key up where the key left it, as the editor's panels do.
    bool eventFilter(QObject *, QEvent *Event) override {
        if (Event->type() == QEvent::KeyPress || Event->type() == QEvent::KeyRelease) {
            const QTextCursor Caret = Text->textCursor();
            Row->setText(QString::number(Caret.blockNumber() + 1));
            Col->setText(QString::number(Caret.positionInBlock() + 1));
        }
        return false;
    }
};
