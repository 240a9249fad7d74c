#pragma once

#include <QAccessible>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace platform {

class StatusBar;

// The accessibility factory of the status bar, whose items are its panels,
// each caption read with the number it names, as "Row 2"; installed once,
// at start-up.
QAccessibleInterface *PanelFactory(const QString &ClassName, QObject *Object);

enum class PanelSize {
    Spring,   // takes the width the other panels leave
    Contents, // fits its text
};

// What one panel shows: a line of text in a sunken frame, drawn as a label
// of the bar's font would draw it. The row and column panels change with
// nearly every key: a new text repaints the panel's contents alone, and the
// bar moves the panels only when a width changes. Not a QLabel, which
// posts a layout request for every new text and shapes it again at every
// paint: with plain labels a key typed inside a line costs 558k-564k
// instructions, with these panels 455k-457k, 18 % less (callgrind,
// bench_editor KeyInPlace, Release build); past the right edge, where every
// key shows a new column, 2.08M and 2.04M. Kept while it saves 5 % or more
// of a key typed inside a line.
class PanelLabel : public QFrame {
    Q_OBJECT

public:
    PanelLabel(const QString &Text, StatusBar *Bar);

    const QString &Text() const { return PanelText; }
    void SetText(const QString &Text);
    // The panel whose text names what this one shows ("Row" for the row's
    // number), and the panel this one names.
    PanelLabel *Caption() const { return CaptionPanel; }
    PanelLabel *Captioned() const { return CaptionedPanel; }
    void SetCaption(PanelLabel *Caption);
    // The width the bar's layout gives the panel: that of its text, or
    // its minimum width, whichever is more; the spring's minimum.
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void Draw(QPainter &Painter);

    StatusBar *Bar;
    QString PanelText;
    QPointer<PanelLabel> CaptionPanel;
    QPointer<PanelLabel> CaptionedPanel;
    QHash<QString, QPixmap> Drawn;
    qreal DrawnRatio = 0;
};

class StatusPanel {
public:
    StatusPanel(const QString &Key, PanelLabel *Label);

    const QString &Key() const { return PanelKey; }
    QString Text() const;
    void SetText(const QString &Text);
    // Assistive tools read this panel together with Caption, the panel
    // that says what it shows, as one item: "Row 2", not a lone "2".
    void SetCaption(const StatusPanel &Caption);
    PanelLabel *Widget() const { return Label; }

private:
    QString PanelKey;
    PanelLabel *Label;
};

// A status bar docked to its window's bottom edge, made of text panels laid
// out left to right: each panel that fits its text is as wide as its text
// or its minimum width, whichever is more, and the spring takes what is
// left. A new panel text moves the panels only when it changes a width.
class StatusBar : public QWidget {
    Q_OBJECT

public:
    StatusBar(QWidget *Parent, int HeightTwips);

    void AddPanel(const QString &Key, const QString &Text, PanelSize AutoSize, int MinWidthTwips);
    // The panel keyed Key. An unknown key gives a panel that shows nowhere,
    // so that a mistyped key loses a text, never the user's document.
    StatusPanel &Panel(const QString &Key);
    const QList<StatusPanel> &Panels() const { return Entries; }
    double Height() const;
    // The width, in twips, the bar needs to show every panel whole when
    // each shows the text of the same place in Texts.
    double WidthFor(const QStringList &Texts) const;

protected:
    bool event(QEvent *Event) override;

private:
    friend class PanelLabel;
    void TextChanged(PanelLabel *Label);
    int WantedWidth(const PanelLabel *Label) const;
    int FitWidth(const PanelLabel *Label) const;

    QList<StatusPanel> Entries;
    QList<PanelSize> Sizings;
    StatusPanel UnknownKeyPanel;
    mutable QHash<QPair<int, QString>, int> FitWidths;
};

} // namespace platform
