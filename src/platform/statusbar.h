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
    StatusPanel(const QString &Key, QLabel *Label, PanelSize AutoSize, int MinWidthTwips);

    const QString &Key() const { return PanelKey; }
    QString Text() const;
    void SetText(const QString &Text);
    PanelSize AutoSize() const { return Sizing; }
    int MinWidth() const { return MinWidthTwips; }
    QLabel *Widget() const { return Label; }

private:
    QString PanelKey;
    QLabel *Label;
    PanelSize Sizing;
    int MinWidthTwips;
};

// A status bar docked to its window's bottom edge, made of text panels.
class StatusBar : public QWidget {
public:
    StatusBar(QWidget *Parent, int HeightTwips);

    void AddPanel(const QString &Key, const QString &Text, PanelSize AutoSize, int MinWidthTwips);
    StatusPanel &Panel(const QString &Key);
    const QList<StatusPanel> &Panels() const { return Entries; }
    double Height() const;

private:
    QHBoxLayout *Layout;
    QList<StatusPanel> Entries;
};

} // namespace platform
