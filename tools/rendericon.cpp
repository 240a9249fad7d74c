// Renders an SVG image into a square PNG of the given size, so that the
// icon theme gets its bitmap sizes from the one vector source.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char *argv[]) {
    int Result = 1;
    QGuiApplication App(argc, argv);
    QTextStream Err(stderr);
    const QStringList Args = App.arguments();
    bool SizeOk = false;
    const int Size = Args.size() == 4 ? Args[2].toInt(&SizeOk) : 0;
    QSvgRenderer Renderer(Args.value(1));
    if (!SizeOk || Size <= 0) {
        Err << "usage: rendericon SOURCE.svg SIZE TARGET.png\n";
    } else if (!Renderer.isValid()) {
        Err << "rendericon: cannot read " << Args[1] << "\n";
    } else {
        QImage Image(Size, Size, QImage::Format_ARGB32);
        Image.fill(Qt::transparent);
        {
            QPainter Painter(&Image);
            Renderer.render(&Painter);
        }
        if (Image.save(Args[3], "PNG"))
            Result = 0;
        else
            Err << "rendericon: cannot write " << Args[3] << "\n";
    }
    return Result;
}
