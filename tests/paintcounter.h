#pragma once

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

// Counts the paints a widget gets and gathers the parts they paint.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *Watched) { Watched->installEventFilter(this); }
    int Count = 0;
    QRegion Painted;
    void Clear() {
        Count = 0;
        Painted = QRegion();
    }

protected:
    bool eventFilter(QObject *, QEvent *Event) override {
        if (Event->type() == QEvent::Paint) {
            ++Count;
            Painted += static_cast<QPaintEvent *>(Event)->region();
        }
        return false;
    }
};

// The part of its window's backing store that Shown covers: the pixels the
// screen is given. A widget Qt scrolled shows its moved pixels there, where
// grabbing the widget would draw it all again.
inline QImage ShownOnScreen(QWidget *Shown) {
    QCoreApplication::processEvents();
    QPaintDevice *Store = Shown->window()->backingStore()->paintDevice();
    if (Store->devType() != QInternal::Image)
        qFatal("the backing store holds no image");
    const qreal Ratio = Shown->devicePixelRatio();
    const QRect Area(Shown->mapTo(Shown->window(), QPoint()) * Ratio, Shown->size() * Ratio);
    QImage Image = static_cast<QImage *>(Store)->copy(Area).convertToFormat(QImage::Format_RGB32);
    Image.setDevicePixelRatio(Ratio);
    return Image;
}

// Runs what is queued, then paints at once whatever of Shown's window waits
// for a paint: a test counts or grabs from a window at rest.
inline void PaintPending(QWidget *Shown) {
    QCoreApplication::sendPostedEvents();
    Shown->window()->repaint();
}

// Delivers what is queued, pass after pass, until a pass paints Watched no
// more: the number of paints it took to come to rest, or -1 when Passes
// passes all painted it.
inline int PaintsToRest(QWidget *Watched, int Passes = 20) {
    PaintCounter Counter(Watched);
    for (int Pass = 0; Pass < Passes; ++Pass) {
        const int Before = Counter.Count;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        if (Pass > 0 && Counter.Count == Before)
            return Counter.Count;
    }
    return -1;
}
