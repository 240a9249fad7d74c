#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QLabel;

namespace platform {

enum class PanelSize {
    Spring,   // takes the width the other panels leave
    Contents, // fits its text
};

class StatusPanel {
public:
    StatusPanel(const QString &Key, QLabel *Label, int MinWidthTwips);

    const QString &Key() const { return PanelKey; }
    QString Text() const;
    void SetText(const QString &Text);
    int MinWidth() const { return MinWidthTwips; }
    QLabel *Widget() const { return Label; }

private:
    QString PanelKey;
    QLabel *Label;
    int MinWidthTwips;
};

// A status bar docked to its window's bottom edge, made of text panels laid
// out left to right: each panel that fits its text is as wide as its text
// or its minimum width, whichever is more, and the spring takes what is
// left. A new panel text moves the panels only when it changes a width.
class StatusBar : public QWidget {
public:
    StatusBar(QWidget *Parent, int HeightTwips);

    void AddPanel(const QString &Key, const QString &Text, PanelSize AutoSize, int MinWidthTwips);
    // The panel keyed Key. An unknown key gives a panel that shows nowhere,
    // so that a mistyped key loses a text, never the user's document.
    StatusPanel &Panel(const QString &Key);
    const QList<StatusPanel> &Panels() const { return Entries; }
    double Height() const;

protected:
    bool event(QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void Arrange();
    int FitWidth(const QLabel *Label);

    QList<StatusPanel> Entries;
    QList<PanelSize> Sizings;
    StatusPanel Nowhere;
    QList<int> Widths;
    QHash<QPair<int, QString>, int> FitWidths;
};

} // namespace platform
