#include "platform/controls/imagelist.h"

#include <QBitmap>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QResource>

namespace platform {

namespace {

// The drawing of Name at Size, as the build stored it: premultiplied RGBA
// pixels, row by row, in the resource ":/WxH/Name.rgba"; a null image where
// there is none.
QImage Drawing(const QString &Name, QSize Size) {
    const QResource File(
        QStringLiteral(":/%1x%2/%3.rgba").arg(Size.width()).arg(Size.height()).arg(Name));
    const QByteArray Pixels = File.uncompressedData();
    if (Pixels.size() != qsizetype(Size.width()) * Size.height() * 4)
        return QImage();
    // Converted into an image of its own: Pixels go with this function.
    return QImage(reinterpret_cast<const uchar *>(Pixels.constData()), Size.width(), Size.height(),
                  Size.width() * 4, QImage::Format_RGBA8888_Premultiplied)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Shows the drawings of one image made at build time, each at its own size
// in device pixels: the one of the size asked for as it is, else the
// smallest larger one (or the largest) scaled, once each size and pixel
// ratio: a tool bar repaints its buttons often. Pixels of the mask colour,
// where one is given, come out transparent. The sizes offered, where given,
// are the ones a window system that asks which there are is told of; it
// would otherwise take every drawing at start-up. Not Qt's SVG icon
// engine: drawing our SVG artwork at start-up, the five tool bar images
// and the window icon's three sizes, takes it 11.6M instructions, a tenth
// more than the editor's whole start-up (97M), where these drawings cost
// 0.53M.
class DrawnEngine : public QIconEngine {
public:
    DrawnEngine(const QString &Name, const QList<QSize> &Sizes, QColor Mask,
                const QList<QSize> &Offered = {})
        : Name(Name), Sizes(Sizes), Mask(Mask), Offered(Offered) {}

    QIconEngine *clone() const override { return new DrawnEngine(Name, Sizes, Mask, Offered); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return Offered; }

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
        for (const QPixmap &Shown : std::as_const(Pixmaps))
            if (Shown.size() == Size && Shown.devicePixelRatio() == Scale)
                return Shown;
        QImage Image = Drawing(Name, Nearest(Size));
        if (Image.isNull())
            return QPixmap();
        if (Image.size() != Size)
            Image = Image.scaled(Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPixmap Pix = QPixmap::fromImage(std::move(Image));
        if (Mask.isValid())
            Pix.setMask(Pix.createMaskFromColor(Mask, Qt::MaskInColor));
        Pix.setDevicePixelRatio(Scale);
        Pixmaps.append(Pix);
        return Pix;
    }

    QSize actualSize(const QSize &Size, QIcon::Mode, QIcon::State) override { return Size; }

private:
    // The drawing to show at Size: scaling down blurs less than scaling up.
    QSize Nearest(QSize Size) const {
        QSize Best;
        for (const QSize &Drawn : Sizes) {
            if (Drawn == Size)
                return Drawn;
            const bool Covers = Drawn.width() >= Size.width() && Drawn.height() >= Size.height();
            const bool BestCovers =
                Best.isValid() && Best.width() >= Size.width() && Best.height() >= Size.height();
            if (!Best.isValid() || (Covers && (!BestCovers || Drawn.width() < Best.width())) ||
                (!Covers && !BestCovers && Drawn.width() > Best.width()))
                Best = Drawn;
        }
        return Best;
    }

    QString Name;
    QList<QSize> Sizes;
    QColor Mask;
    QList<QSize> Offered;
    QList<QPixmap> Pixmaps;
};

} // namespace

QIcon DrawnIcon(const QString &Name, const QList<QSize> &Sizes, const QList<QSize> &Offered) {
    return QIcon(new DrawnEngine(Name, Sizes, QColor(), Offered));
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

QIcon ImageList::Icon(const QString &Key) const {
    const Image *Entry = Find(Key);
    if (Entry == nullptr)
        return QIcon();
    const QSize Size(Width, Height);
    return QIcon(new DrawnEngine(Entry->Source, {Size, Size * 2}, Mask));
}

} // namespace platform
