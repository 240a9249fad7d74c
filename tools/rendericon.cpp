// Renders an SVG image into a square image of the given size, so that the
// icon theme gets its bitmap sizes from the one vector source and the
// program its tool bar images and window icon: a TARGET ending in ".rgba"
// gets the bare pixels, premultiplied RGBA bytes row by row, which the
// program shows without decoding them or reading the SVG; any other TARGET
// a PNG file.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

namespace {

bool SavePixels(const QImage &Image, const QString &Target) {
    const QImage Pixels = Image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QFile File(Target);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    bool Written = true;
    for (int y = 0; y < Pixels.height() && Written; ++y) {
        const auto *Row = reinterpret_cast<const char *>(Pixels.constScanLine(y));
        const qint64 Bytes = qint64(Pixels.width()) * 4;
        Written = File.write(Row, Bytes) == Bytes;
    }
    return Written && File.flush();
}

} // namespace

int main(int argc, char *argv[]) {
    int Result = 1;
    QGuiApplication App(argc, argv);
    QTextStream Err(stderr);
    const QStringList Args = App.arguments();
    bool SizeOk = false;
    const int Size = Args.size() == 4 ? Args[2].toInt(&SizeOk) : 0;
    QSvgRenderer Renderer(Args.value(1));
    if (!SizeOk || Size <= 0) {
        Err << "usage: rendericon SOURCE.svg SIZE TARGET.png|TARGET.rgba\n";
    } else if (!Renderer.isValid()) {
        Err << "rendericon: cannot read " << Args[1] << "\n";
    } else {
        const bool Raw = Args[3].endsWith(QLatin1String(".rgba"));
        // The program's own images are drawn as it would draw an SVG on the
        // screen's premultiplied surface, so that they are pixel for pixel
        // what that drawing gives.
        QImage Image(Size, Size, Raw ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
        Image.fill(Qt::transparent);
        {
            QPainter Painter(&Image);
            Renderer.render(&Painter);
        }
        if (Raw ? SavePixels(Image, Args[3]) : Image.save(Args[3], "PNG"))
            Result = 0;
        else
            Err << "rendericon: cannot write " << Args[3] << "\n";
    }
    return Result;
}
