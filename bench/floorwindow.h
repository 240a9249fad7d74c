#pragma once

// The least a window like the editor's can cost: a plain widget holding a
// tool bar, a text area and a status bar, with nothing of the editor's own.
// The start-up floor shows it as it is; the in-process benchmarks give its
// text area the editor's font, so that both draw the same glyphs.
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>

#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolBar>
#include <QVBoxLayout>
#include <climits>
#include <cstdlib>

// Turns the layout cache on for every line a change of Edit's text makes,
// as the editor's text area does: a floor with the cache on.
inline void KeepShaping(QPlainTextEdit *Edit) {
    QTextDocument *Document = Edit->document();
    QObject::connect(Document, &QTextDocument::contentsChange, Edit,
                     [Document](int From, int, int Added) {
                         const QTextBlock Last = Document->findBlock(From + Added);
                         for (QTextBlock Block = Document->findBlock(From); Block.isValid();
                              Block = Block.next()) {
                             Block.layout()->setCacheEnabled(true);
                             if (Block == Last)
                                 break;
                         }
                     });
}

struct FloorWindow {
    QWidget Window;
    QToolBar *Bar;
    QPlainTextEdit *Text;
    QStatusBar *Status;

    FloorWindow() {
        Window.setWindowTitle(QStringLiteral("Floor"));
        auto *Layout = new QVBoxLayout(&Window);
        Layout->setContentsMargins(0, 0, 0, 0);
        Bar = new QToolBar(&Window);
        for (const char *Name : {"New", "Open", "Save", "Save As", "Print"})
            Bar->addAction(QLatin1String(Name));
        Layout->addWidget(Bar);
        Text = new QPlainTextEdit(&Window);
        // The editor's text area as it opens at scale 1: no frame, both
        // scroll bars always shown, a 464 by 238 pixel view. A key past the
        // edge repaints every line in view, so both must show as many; and
        // through the X server Qt paints both bars on every such key.
        Text->setFrameShape(QFrame::NoFrame);
        Text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        Text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        Text->setFixedSize(478, 252);
        Layout->addWidget(Text);
        Status = new QStatusBar(&Window);
        Layout->addWidget(Status);
        // Where and as large as the editor opens, so that both start under
        // the same conditions (the pointer over the text area, say).
        Window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(505, 307),
                                               Window.screen()->availableGeometry()));
    }
};

// The least a plain widget does to show a short text: it repaints only when
// the text changes, and then fills and draws it with one painter.
class PlainText : public QWidget {
public:
    explicit PlainText(const QString &Text) : Shown(Text) { setAttribute(Qt::WA_OpaquePaintEvent); }
    void setText(const QString &Text) {
        if (Text == Shown)
            return;
        Shown = Text;
        update();
    }
    QSize sizeHint() const override { return fontMetrics().size(0, QStringLiteral("00000")); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter Painter(this);
        Painter.fillRect(rect(), palette().window());
        Painter.drawText(rect(), Qt::AlignCenter, Shown);
    }

private:
    QString Shown;
};

// The ruler's marks drawn straight with one painter in its font, for Cells
// columns from the one Scroll pixels shows at the left: a "|" at every
// column, and on a second line a "|" every fifth column and the column
// number by ten every tenth. Only the columns whose marks may reach the
// pixels From to To - 1 are drawn.
inline void DrawPlainMarks(QPainter &Painter, int Scroll, int Cells, int From = INT_MIN,
                           int To = INT_MAX) {
    const QFontMetrics Metrics(Painter.font());
    const int Cell = Metrics.horizontalAdvance(QLatin1Char('A'));
    const int Line = Metrics.height();
    const int First = Scroll / Cell;
    for (int i = 0; i < Cells; ++i) {
        const int Column = First + i;
        const int X = (i - 2) * Cell - Scroll % Cell;
        // A number of up to four cells, or a mark a cell further right.
        if (X + 4 * Cell < From || X > To)
            continue;
        Painter.drawText(X, Metrics.ascent(), QStringLiteral("|"));
        if (Column % 10 == 0)
            Painter.drawText(X, Line + Metrics.ascent(),
                             QStringLiteral(" ") + QString::number(Column / 10));
        else if (Column % 5 == 0)
            Painter.drawText(X + Cell, Line + Metrics.ascent(), QStringLiteral("|"));
    }
}

// The least a plain widget does for a ruler of the text's columns: the
// marks of the columns in view, in the text's font. A sideways scroll
// scrolls the widget, and only the strip it uncovers is drawn.
class PlainColumnRuler : public QWidget {
public:
    explicit PlainColumnRuler(QPlainTextEdit *Text) : Text(Text) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        QObject::connect(Text->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                         [this](int Value) {
                             const int Move = Shown - Value;
                             Shown = Value;
                             if (std::abs(Move) < width())
                                 scroll(Move, 0);
                             else
                                 update();
                         });
    }
    QSize sizeHint() const override { return {0, 2 * QFontMetrics(Text->font()).height()}; }

protected:
    void paintEvent(QPaintEvent *Event) override {
        QPainter Painter(this);
        const QRect Area = Event->rect();
        Painter.setClipRect(Area);
        Painter.fillRect(Area, palette().window());
        Painter.setFont(Text->font());
        const int Cell = QFontMetrics(Painter.font()).horizontalAdvance(QLatin1Char('A'));
        DrawPlainMarks(Painter, Shown, width() / Cell + 4, Area.left(), Area.right() + 1);
    }

private:
    QPlainTextEdit *Text;
    int Shown = 0;
};

// The bare window doing in plain Qt, as cheaply as it can, what the
// editor's design asks of any program that looks as it does: a window icon,
// the tool bar down the left edge with an image on each button, the text
// set in "Courier" 9.75 pt, the window in its bold face, both scroll bars
// of the text area always shown, a ruler of the text's columns that follows
// its sideways scrolling, and the caret's row and column written to two
// status bar texts on every key down and key up, once the key has moved
// the caret.
// Against it, a figure shows what the editor's own code costs beyond that
// work.
struct DesignFloorWindow : FloorWindow, QObject {
    PlainText *Row;
    PlainText *Col;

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
        // One plain picture for every image: the least a button and a
        // window can show.
        QPixmap Image(16, 16);
        Image.fill(Qt::darkBlue);
        Window.setWindowIcon(QIcon(Image));
        for (QAction *Button : Bar->actions())
            Button->setIcon(QIcon(Image));
        Bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        Bar->setOrientation(Qt::Vertical);
        auto *Layout = static_cast<QVBoxLayout *>(Window.layout());
        Layout->removeWidget(Bar);
        Layout->removeWidget(Text);
        auto *Beside = new QHBoxLayout;
        Beside->addWidget(Bar);
        auto *Column = new QVBoxLayout;
        Column->addWidget(new PlainColumnRuler(Text));
        Column->addWidget(Text);
        Beside->addLayout(Column);
        Layout->insertLayout(0, Beside);
        Row = new PlainText(QStringLiteral("1"));
        Col = new PlainText(QStringLiteral("1"));
        for (QWidget *Shown :
             std::initializer_list<QWidget *>{new PlainText(QStringLiteral("Row")), Row,
                                              new PlainText(QStringLiteral("Col")), Col})
            Status->addPermanentWidget(Shown);
        Text->installEventFilter(this);
    }

    // After the text area's own handling, as the editor's panels are
    // written: key down shows where the key took the caret, in the same
    // paint as the text, and key up writes the same again, which repaints
    // nothing.
    bool eventFilter(QObject *, QEvent *Event) override {
        if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::KeyRelease)
            return false;
        static_cast<QObject *>(Text)->event(Event);
        const QTextCursor Caret = Text->textCursor();
        Row->setText(QString::number(Caret.blockNumber() + 1));
        Col->setText(QString::number(Caret.positionInBlock() + 1));
        return true;
    }
};
