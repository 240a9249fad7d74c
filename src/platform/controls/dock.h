#pragma once

#include <QObject>
#include <QWidget>

namespace platform {

enum class DockEdge { Left, Bottom };

// Keeps a bar along one edge of its parent's inner area. Bars on the bottom
// span the whole width; bars on the left stand above them.
class Docker : public QObject {
public:
    Docker(QWidget *Bar, DockEdge Edge, int Thickness);

    void Dock();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QWidget *Bar;
    DockEdge Edge;
    int Size;
};

} // namespace platform
