#include "platform/controls/imagelist.h"

#include <QBitmap>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <memory>

namespace platform {

namespace {

// Draws an SVG source at whatever size and pixel ratio is asked for, once
// each: a tool bar repaints its buttons often. Each source is read once.
// Pixels of the mask colour, where one is given, come out transparent.
// Sizes, where given, are the ones offered to a window system that asks
// which there are; it would otherwise draw several large ones at start-up.
class VectorEngine : public QIconEngine {
public:
    VectorEngine(const QString &Source, QColor Mask, const QString &Small = QString(),
                 const QList<QSize> &Sizes = {})
        : Source(Source), Small(Small), Mask(Mask), Sizes(Sizes) {}

    QIconEngine *clone() const override { return new VectorEngine(Source, Mask, Small, Sizes); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return Sizes; }

    void paint(QPainter *Painter, const QRect &Rect, QIcon::Mode Mode,
               QIcon::State State) override {
        const qreal Ratio = Painter->device() ? Painter->device()->devicePixelRatioF() : 1.0;
        Painter->drawPixmap(Rect, scaledPixmap(Rect.size() * Ratio, Mode, State, Ratio));
    }

    QPixmap pixmap(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override {
        return scaledPixmap(Size, Mode, State, 1.0);
    }

    // Size is in device pixels, as QIcon hands it over.
    QPixmap scaledPixmap(const QSize &Size, QIcon::Mode, QIcon::State, qreal Scale) override {
        for (const QPixmap &Drawn : std::as_const(Drawings))
            if (Drawn.size() == Size && Drawn.devicePixelRatio() == Scale)
                return Drawn;
        QImage Image(Size, QImage::Format_ARGB32_Premultiplied);
        Image.fill(Qt::transparent);
        {
            const bool UseSmall = !Small.isEmpty() && Size.width() <= 16;
            std::unique_ptr<QSvgRenderer> &Renderer = UseSmall ? SmallRenderer : SourceRenderer;
            if (!Renderer)
                Renderer = std::make_unique<QSvgRenderer>(UseSmall ? Small : Source);
            QPainter Painter(&Image);
            Renderer->render(&Painter);
        }
        QPixmap Pix = QPixmap::fromImage(Image);
        if (Mask.isValid())
            Pix.setMask(Pix.createMaskFromColor(Mask, Qt::MaskInColor));
        Pix.setDevicePixelRatio(Scale);
        Drawings.append(Pix);
        return Pix;
    }

    QSize actualSize(const QSize &Size, QIcon::Mode, QIcon::State) override { return Size; }

private:
    QString Source;
    // Drawn instead of Source at 16 device pixels and below, where a scaled
    // drawing blurs.
    QString Small;
    QColor Mask;
    QList<QSize> Sizes;
    std::unique_ptr<QSvgRenderer> SourceRenderer;
    std::unique_ptr<QSvgRenderer> SmallRenderer;
    QList<QPixmap> Drawings;
};

} // namespace

QIcon VectorIcon(const QString &Source, const QString &Small) {
    return QIcon(
        new VectorEngine(Source, QColor(), Small, {QSize(16, 16), QSize(32, 32), QSize(48, 48)}));
}

ImageList::ImageList(QObject *Owner, int ImageWidth, int ImageHeight, QColor MaskColor)
    : QObject(Owner), Width(ImageWidth), Height(ImageHeight), Mask(MaskColor) {}

void ImageList::Add(const QString &Key, const QString &Source) {
    Images.append({Key, Source});
}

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
    return QIcon(new VectorEngine(Entry->Source, Mask));
}

} // namespace platform
