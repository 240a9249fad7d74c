#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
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

// A status bar docked to its window's bottom edge, made of text panels.
class StatusBar : public QWidget {
public:
    StatusBar(QWidget *Parent, int HeightTwips);

    void AddPanel(const QString &Key, const QString &Text, PanelSize AutoSize, int MinWidthTwips);
    // The panel keyed Key. An unknown key gives a panel that shows nowhere,
    // so that a mistyped key loses a text, never the user's document.
    StatusPanel &Panel(const QString &Key);
    const QList<StatusPanel> &Panels() const { return Entries; }
    double Height() const;

private:
    QHBoxLayout *Layout;
    QList<StatusPanel> Entries;
    StatusPanel Nowhere;
};

} // namespace platform
