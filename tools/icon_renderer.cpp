// Writes the program's icon for the desktop's icon theme: PNGs of the given sizes and one
// SVG, all from icon 128, the pictures the window itself shows. The 16-pixel picture gives
// the 16-pixel icon; the 32-pixel picture every other size and the SVG. Scaling is
// nearest-neighbour, so that each size is the same drawing, pixel for pixel, only larger.
//
//   hlr7300-icon-renderer OUTPUT_DIR ICON_NAME SIZE...
//
// writes OUTPUT_DIR/<SIZE>x<SIZE>/apps/ICON_NAME.png and OUTPUT_DIR/scalable/apps/ICON_NAME.svg.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>

#include "res/icon128_16.xpm"
#include "res/icon128_32.xpm"

namespace {

QImage Picture(int size) {
    QImage picture(size <= 16 ? icon128_16_xpm : icon128_32_xpm);
    return picture.convertToFormat(QImage::Format_ARGB32);
}

QImage ScaledNearest(const QImage& source, int size) {
    QImage scaled(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            scaled.setPixel(x, y,
                            source.pixel(x * source.width() / size, y * source.height() / size));
        }
    }
    return scaled;
}

// One rectangle per run of equal pixels in a row; transparent pixels are left out.
QString Svg(const QImage& picture) {
    QString text;
    QTextStream out(&text);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << picture.width() << "\" height=\""
        << picture.height() << "\" viewBox=\"0 0 " << picture.width() << ' ' << picture.height()
        << "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < picture.height(); ++y) {
        int x = 0;
        while (x < picture.width()) {
            const QRgb colour = picture.pixel(x, y);
            int end = x + 1;
            while (end < picture.width() && picture.pixel(end, y) == colour) {
                ++end;
            }
            if (qAlpha(colour) != 0) {
                out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x
                    << "\" height=\"1\" fill=\"" << QColor(colour).name(QColor::HexRgb) << '"';
                if (qAlpha(colour) != 255) {
                    out << " fill-opacity=\"" << qAlpha(colour) / 255.0 << '"';
                }
                out << "/>\n";
            }
            x = end;
        }
    }
    out << "</svg>\n";
    return text;
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

bool WritePng(const QString& directory, const QString& name, int size) {
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(directory).arg(size);
    return QDir().mkpath(folder) &&
           ScaledNearest(Picture(size), size).save(folder + '/' + name + ".png", "PNG");
}

bool WriteSvg(const QString& directory, const QString& name) {
    const QString folder = directory + "/scalable/apps";
    return QDir().mkpath(folder) && Write(folder + '/' + name + ".svg", Svg(Picture(32)).toUtf8());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR ICON_NAME SIZE...\n", argv[0]);
        return 2;
    }
    const QString directory = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "%s: not an icon size: %s\n", argv[0], argv[i]);
            return 2;
        }
        if (!WritePng(directory, name, size)) {
            std::fprintf(stderr, "%s: cannot write the %d-pixel icon under %s\n", argv[0], size,
                         argv[1]);
            return 1;
        }
    }
    if (!WriteSvg(directory, name)) {
        std::fprintf(stderr, "%s: cannot write the scalable icon under %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
