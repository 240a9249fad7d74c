/*
 * Keeps image sources under keys, in the order they were added, and makes icons of them on
 * request. An icon gets an engine with its own copies of the source and the mask colour, so it
 * does not depend on the list afterwards. The engine renders the SVG anew for each pixmap asked of
 * it.
 */
#include "imagelist.h"

#include <QBitmap>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace platform {

namespace {

class MaskedSvgEngine : public QIconEngine {
public:
    MaskedSvgEngine(const QString &Source, QColor Mask) : Source(Source), Mask(Mask) {}

    QIconEngine *clone() const override { return new MaskedSvgEngine(Source, Mask); }

    void paint(QPainter *Painter, const QRect &Rect, QIcon::Mode Mode,
               QIcon::State State) override {
        // Rect is in logical pixels: at a ratio of 2, a 16 by 16 Rect is rendered at 32 by 32 and
        // drawn back into 16 by 16.
        const qreal Ratio = Painter->device() ? Painter->device()->devicePixelRatioF() : 1.0;
        QPixmap Pix = scaledPixmap(Rect.size() * Ratio, Mode, State, Ratio);
        Painter->drawPixmap(Rect, Pix);
    }

    QPixmap pixmap(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override {
        return scaledPixmap(Size, Mode, State, 1.0);
    }

    // Size is in device pixels, as QIcon hands it over.
    QPixmap scaledPixmap(const QSize &Size, QIcon::Mode, QIcon::State, qreal Scale) override {
        QImage Image(Size, QImage::Format_ARGB32_Premultiplied);
        Image.fill(Qt::transparent);
        QSvgRenderer Renderer(Source);
        {
            // The inner scope ends the painter before the image is converted.
            QPainter Painter(&Image);
            Renderer.render(&Painter);
        }
        QPixmap Pix = QPixmap::fromImage(Image);
        // Only pixels of exactly the mask colour become transparent; one blended with another
        // colour at a smoothed edge stays.
        Pix.setMask(Pix.createMaskFromColor(Mask, Qt::MaskInColor));
        Pix.setDevicePixelRatio(Scale);
        return Pix;
    }

    QSize actualSize(const QSize &Size, QIcon::Mode, QIcon::State) override { return Size; }

private:
    QString Source;
    QColor Mask;
};

} // namespace

ImageList::ImageList(QObject *Owner, int ImageWidth, int ImageHeight, QColor MaskColor)
    : QObject(Owner), Width(ImageWidth), Height(ImageHeight), Mask(MaskColor) {}

void ImageList::Add(const QString &Key, const QString &Source) {
    Images.append({Key, Source});
}

// The first entry wins where a key was added twice. The pointer leads into Images, so it holds
// only until the next Add.
const ImageList::Image *ImageList::Find(const QString &Key) const {
    for (const Image &Entry : Images)
        if (Entry.Key == Key)
            return &Entry;
    return nullptr;
}

bool ImageList::Contains(const QString &Key) const {
    return Find(Key) != nullptr;
}

QStringList ImageList::Keys() const {
    QStringList Result;
    for (const Image &Entry : Images)
        Result << Entry.Key;
    return Result;
}

QIcon ImageList::Icon(const QString &Key) const {
    const Image *Entry = Find(Key);
    if (Entry == nullptr)
        return QIcon();
    // QIcon takes ownership of the engine.
    return QIcon(new MaskedSvgEngine(Entry->Source, Mask));
}

} // namespace platform
