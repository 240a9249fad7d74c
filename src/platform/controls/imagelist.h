#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

namespace platform {

// Keyed images of one size. Pixels of the mask colour show as transparent.
// The images are vector sources, drawn afresh for each size and pixel
// ratio the screen asks for.
class ImageList : public QObject {
public:
    ImageList(QObject *Owner, int ImageWidth, int ImageHeight, QColor MaskColor);

    void Add(const QString &Key, const QString &Source);
    bool Contains(const QString &Key) const;
    QStringList Keys() const;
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

// An SVG source as an icon, drawn for each size and pixel ratio asked for;
// Small, where given, is the drawing made for 16 px; it offers a window
// system 16, 32 and 48 pixel images.
QIcon VectorIcon(const QString &Source, const QString &Small = QString());

} // namespace platform
