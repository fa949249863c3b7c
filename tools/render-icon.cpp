// Renders one of our SVG drawings to a PNG of the given size, with 8-bit
// RGBA pixels on a transparent ground, or to a Windows icon holding one such
// PNG per size.  Run by the build for the icons that the resource tree
// carries as PNG, and for the program's icon on Windows.
//
//   render-icon <in.svg> <out.png> <width> <height>
//   render-icon <in.svg> <out.ico> <size>...     (sizes 1 to 256)
//   render-icon --box <scale> <in.svg> <out.png> <width> <height>
//
// With --box the PNG is what a style sheet's `image:` shows of the drawing in
// a box of width x height, at `scale` pixels a point: a form that names the
// PNG shows what it showed when it named the SVG, without Qt's SVG module.

#include <cstdio>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>
#include <QtEndian>

namespace {

QImage render(QSvgRenderer &renderer, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image;
}

// As Qt's SVG icon engine draws for a style sheet: the declared size scaled
// to fit the box in whole pixels, centred, on a premultiplied ground; at a
// scale of 2 the same place at twice the pixels.
QImage renderInBox(QSvgRenderer &renderer, const QSize &box, int scale)
{
    QSize drawn = renderer.defaultSize();
    drawn.scale(box, Qt::KeepAspectRatio);
    // Centred as QIcon::paint centres: each half rounded down on its own.
    const QPoint at(box.width() / 2 - drawn.width() / 2, box.height() / 2 - drawn.height() / 2);
    QImage image(box * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(at * scale, drawn * scale));
    painter.end();
    return image;
}

// CRC-32 of the PNG chunks (ISO 3309), bit by bit: the images are small.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG of `image` whose rows carry no filter: Qt's writer filters every row
// to compress better, and undoing the filters took half of the time to read
// these images at start-up.
QByteArray unfilteredPng(const QImage &image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray rows;
    for (int y = 0; y < rgba.height(); ++y) {
        rows.append(char(0)); // filter type: none
        rows.append(reinterpret_cast<const char *>(rgba.constScanLine(y)), rgba.width() * 4);
    }
    // qCompress puts the length before a zlib stream.
    const QByteArray zlib = qCompress(rows, 9).mid(4);
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&out](const char *type, const QByteArray &data) {
        char length[4];
        qToBigEndian<quint32>(quint32(data.size()), length);
        out.append(length, 4);
        const QByteArray typed = QByteArray(type, 4) + data;
        out.append(typed);
        char crc[4];
        qToBigEndian<quint32>(crc32(typed), crc);
        out.append(crc, 4);
    };
    QByteArray header(13, 0);
    qToBigEndian<quint32>(quint32(rgba.width()), header.data());
    qToBigEndian<quint32>(quint32(rgba.height()), header.data() + 4);
    header[8] = 8; // bits per sample
    header[9] = 6; // RGBA
    chunk("IHDR", header); // compression, filter method, interlace: 0
    chunk("IDAT", zlib);
    chunk("IEND", QByteArray());
    return out;
}

void appendLe16(QByteArray &out, int value)
{
    char bytes[2];
    qToLittleEndian<quint16>(quint16(value), bytes);
    out.append(bytes, 2);
}

void appendLe32(QByteArray &out, qint64 value)
{
    char bytes[4];
    qToLittleEndian<quint32>(quint32(value), bytes);
    out.append(bytes, 4);
}

// An icon file of PNG images (Windows Vista and later read them at any
// size): a header, one directory entry per image, then the images.
QByteArray iconFile(const QList<QByteArray> &pngs, const QList<int> &sizes)
{
    QByteArray out;
    appendLe16(out, 0); // reserved
    appendLe16(out, 1); // an icon, not a cursor
    appendLe16(out, pngs.size());
    qint64 offset = 6 + 16 * pngs.size();
    for (int i = 0; i < pngs.size(); ++i) {
        const char side = char(sizes.at(i) == 256 ? 0 : sizes.at(i)); // 0 stands for 256
        out.append(side).append(side);
        out.append(char(0)).append(char(0)); // no palette, reserved
        appendLe16(out, 1); // colour planes
        appendLe16(out, 32); // bits per pixel
        appendLe32(out, pngs.at(i).size());
        appendLe32(out, offset);
        offset += pngs.at(i).size();
    }
    for (const QByteArray &png : pngs)
        out.append(png);
    return out;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: render-icon <in.svg> <out.png> <width> <height>\n"
                 "       render-icon <in.svg> <out.ico> <size>...\n"
                 "       render-icon --box <scale> <in.svg> <out.png> <width> <height>\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    int boxScale = 0;
    if (args.size() > 2 && args.at(1) == QLatin1String("--box")) {
        bool ok = false;
        boxScale = args.at(2).toInt(&ok);
        if (!ok || boxScale <= 0)
            return usage();
        args.erase(args.begin() + 1, args.begin() + 3);
    }
    if (args.size() < 4)
        return usage();
    const bool icon = !boxScale && args.at(2).endsWith(QLatin1String(".ico"));
    QList<int> numbers;
    for (int i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int n = args.at(i).toInt(&ok);
        if (!ok || n <= 0 || (icon && n > 256))
            return usage();
        numbers << n;
    }
    if (!icon && numbers.size() != 2)
        return usage();

    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render-icon: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }

    bool written = false;
    if (icon) {
        QList<QByteArray> pngs;
        for (const int size : qAsConst(numbers)) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!render(renderer, size, size).save(&buffer, "PNG"))
                break;
            pngs << png;
        }
        QFile out(args.at(2));
        written = pngs.size() == numbers.size() && out.open(QIODevice::WriteOnly)
            && out.write(iconFile(pngs, numbers)) >= 0 && out.flush();
    } else if (boxScale) {
        const QSize box(numbers.at(0), numbers.at(1));
        QFile out(args.at(2));
        written = out.open(QIODevice::WriteOnly)
            && out.write(unfilteredPng(renderInBox(renderer, box, boxScale))) >= 0 && out.flush();
    } else {
        written = render(renderer, numbers.at(0), numbers.at(1)).save(args.at(2), "PNG");
    }
    if (!written) {
        std::fprintf(stderr, "render-icon: cannot write %s\n", qPrintable(args.at(2)));
        return 1;
    }
    return 0;
}
