#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

namespace platform {

// Keyed images of one size. Pixels of the mask colour show as transparent.
// Each image's Source names its drawings, made at build time from our SVG
// artwork at the list's size and at twice it (for a screen of twice the
// pixel ratio): the resources ":/WxH/Source.rgba" (see DrawnIcon). Other
// sizes are scaled from the nearest drawing.
class ImageList : public QObject {
public:
    ImageList(QObject *Owner, int ImageWidth, int ImageHeight, QColor MaskColor);

    void Add(const QString &Key, const QString &Source);
    QIcon Icon(const QString &Key) const;

    int ImageWidth() const { return Width; }
    int ImageHeight() const { return Height; }

private:
    struct Image {
        QString Key;
        QString Source;
    };
    const Image *Find(const QString &Key) const;

    int Width;
    int Height;
    QColor Mask;
    QList<Image> Images;
};

// The icon of the drawings of Name that the build made at each of Sizes
// (device pixels), the resources ":/WxH/Name.rgba" of premultiplied RGBA
// pixels; a size drawn for is shown as drawn, any other is scaled from the
// smallest larger drawing. Offered are the sizes a window system that asks
// which there are is told of.
QIcon DrawnIcon(const QString &Name, const QList<QSize> &Sizes, const QList<QSize> &Offered);

} // namespace platform
