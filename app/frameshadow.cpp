#include "frameshadow.h"

#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <cstring>

// Qt's blur, the one its drop-shadow effect uses; exported by Qt Widgets
// though not declared in a public header.
Q_WIDGETS_EXPORT void qt_blurImage(QPainter *p, QImage &blurImage, qreal radius, bool quality,
                                   bool alphaOnly, int transposed = 0);

namespace {

constexpr auto premultiplied = QImage::Format_ARGB32_Premultiplied;

// How much of a band stays on each side of the part taken out.  The blur
// works at half size, where each step keeps 45 % of the last at radius 12:
// from full alpha to rounding noise in 15 steps, 30 pixels here, and 30 is
// indeed the least that gives Qt's pixels.  Twice that, to be safe.
int marginFor(qreal radius)
{
    return 2 * (qCeil(radius * 5 / 2) + 1);
}

const QRgb *line(const QImage &image, int y)
{
    return reinterpret_cast<const QRgb *>(image.constScanLine(y));
}

// Two pixels at a time: every repaint compares the whole panel.
bool sameAlpha(const QRgb *a, const QRgb *b, int width)
{
    quint64 differ = 0;
    int x = 0;
    for (; x + 1 < width; x += 2) {
        quint64 first;
        quint64 second;
        std::memcpy(&first, a + x, sizeof first);
        std::memcpy(&second, b + x, sizeof second);
        differ |= first ^ second;
    }
    if (x < width)
        differ |= a[x] ^ b[x];
    return (differ & Q_UINT64_C(0xff000000ff000000)) == 0;
}

// What leaves the middle of a band [from, to): an even count, so that the
// halving inside the blur pairs the same pixels with or without it.
int takenOut(int from, int to, int margin)
{
    return (to - from - 2 * margin) & ~1;
}

// The source's alpha without the middle of its bands, over black.
QImage compactAlpha(const QImage &image, const AlphaBands &bands, int margin)
{
    const int rowsOut = takenOut(bands.top, bands.bottom, margin);
    const int columnsOut = takenOut(bands.left, bands.right, margin);
    QImage compact(image.width() - columnsOut, image.height() - rowsOut, premultiplied);
    const int rowCut = bands.top + margin;
    const int columnCut = bands.left + margin;
    for (int y = 0; y < compact.height(); ++y) {
        const QRgb *from = line(image, y < rowCut ? y : y + rowsOut);
        auto *to = reinterpret_cast<QRgb *>(compact.scanLine(y));
        for (int x = 0; x < compact.width(); ++x)
            to[x] = from[x < columnCut ? x : x + columnsOut] & 0xff000000;
    }
    return compact;
}

// The middle of the bands, in the image's own coordinates at its scale, less
// `inset` pixels on each side; empty when nothing is left.
QRect insideMiddle(const AlphaBands &bands, qreal ratio, int inset)
{
    const QPoint topLeft(qCeil(bands.left / ratio) + inset, qCeil(bands.top / ratio) + inset);
    const QPoint end(qFloor(bands.right / ratio) - inset, qFloor(bands.bottom / ratio) - inset);
    if (end.x() <= topLeft.x() || end.y() <= topLeft.y())
        return QRect();
    return QRect(topLeft, end - QPoint(1, 1));
}

} // namespace

std::optional<AlphaBands> findAlphaBands(const QImage &image, int margin)
{
    if (image.format() != premultiplied)
        return std::nullopt;
    const int width = image.width();
    const int height = image.height();
    const int shortest = 2 * margin + 3;
    if (width < shortest || height < shortest)
        return std::nullopt;

    AlphaBands bands;
    const int middleRow = height / 2;
    const QRgb *middle = line(image, middleRow);
    bands.top = middleRow;
    while (bands.top > 0 && sameAlpha(line(image, bands.top - 1), middle, width))
        --bands.top;
    bands.bottom = middleRow + 1;
    while (bands.bottom < height && sameAlpha(line(image, bands.bottom), middle, width))
        ++bands.bottom;
    if (bands.bottom - bands.top < shortest)
        return std::nullopt;

    // A column band: on every row, the alpha of the middle column to either
    // side.  The rows of the band are copies of the middle row, which stands
    // for them all.
    const int middleColumn = width / 2;
    bands.left = 0;
    bands.right = width;
    auto narrow = [&](int y) {
        const QRgb *pixels = line(image, y);
        const QRgb alpha = pixels[middleColumn] >> 24;
        int left = middleColumn;
        while (left > bands.left && pixels[left - 1] >> 24 == alpha)
            --left;
        int right = middleColumn + 1;
        while (right < bands.right && pixels[right] >> 24 == alpha)
            ++right;
        bands.left = left;
        bands.right = right;
    };
    for (int y = 0; y < bands.top; ++y)
        narrow(y);
    narrow(middleRow);
    for (int y = bands.bottom; y < height; ++y)
        narrow(y);
    if (bands.right - bands.left < shortest)
        return std::nullopt;
    return bands;
}

// Qt's drop-shadow filter, step by step: the source's alpha blurred, then
// coloured.  `halfBlurred` comes from qt_blurImage without a painter: at half
// size, still to be drawn back at full size as the filter does.
QImage FrameShadow::colouredShadow(const QImage &halfBlurred, const QSize &size, qreal ratio,
                                   const QRect &leftOut) const
{
    // At a fractional scale Qt's smooth scaling steps through a row from
    // where the painted part starts, and a part that starts elsewhere comes
    // out one off here and there: only the colouring, pixel by pixel, leaves
    // the middle out then.
    const bool wholeScale = ratio == qFloor(ratio);
    QImage shadow(size, premultiplied);
    shadow.setDevicePixelRatio(ratio);
    shadow.fill(0);
    const QRegion painted
        = QRegion(QRect(QPoint(0, 0), QSizeF(size / ratio).toSize() + QSize(1, 1)))
              .subtracted(leftOut);
    QPainter painter(&shadow);
    if (wholeScale)
        painter.setClipRegion(painted);
    painter.scale(2, 2);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), halfBlurred.size() / halfBlurred.devicePixelRatioF()),
                      halfBlurred);
    painter.end();
    painter.begin(&shadow);
    painter.setClipRegion(painted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(shadow.rect(), color());
    painter.end();
    return shadow;
}

QImage FrameShadow::shadowFor(const QImage &compact, const AlphaBands &bands, const QSize &size,
                              qreal ratio, int margin, const QRect &leftOut) const
{
    QImage half = compact;
    qt_blurImage(nullptr, half, blurRadius(), false, true);

    // The middle put back at half size: copies of the last row and column
    // before the cut, deep enough into the band for the blur to have settled.
    QImage whole(size.width() / 2, size.height() / 2, premultiplied);
    whole.setDevicePixelRatio(ratio);
    const int rowsOut = takenOut(bands.top, bands.bottom, margin) / 2;
    const int columnsOut = takenOut(bands.left, bands.right, margin) / 2;
    const int rowCut = (bands.top + margin) / 2;
    const int columnCut = (bands.left + margin) / 2;
    const int tail = half.width() - columnCut;
    for (int y = 0; y < whole.height(); ++y) {
        const int from = y < rowCut ? y : y < rowCut + rowsOut ? rowCut - 1 : y - rowsOut;
        const QRgb *in = line(half, from);
        auto *out = reinterpret_cast<QRgb *>(whole.scanLine(y));
        std::memcpy(out, in, sizeof(QRgb) * columnCut);
        std::fill(out + columnCut, out + columnCut + columnsOut, in[columnCut - 1]);
        std::memcpy(out + columnCut + columnsOut, in + columnCut, sizeof(QRgb) * tail);
    }
    return colouredShadow(whole, size, ratio, leftOut);
}

void FrameShadow::drawAsQt(QPainter *painter, const QPoint &position, const QPixmap &pixmap)
{
    QImage source(pixmap.size(), premultiplied);
    source.setDevicePixelRatio(pixmap.devicePixelRatioF());
    source.fill(0);
    QPainter copier(&source);
    copier.setCompositionMode(QPainter::CompositionMode_Source);
    copier.drawPixmap(0, 0, pixmap);
    copier.end();
    qt_blurImage(nullptr, source, blurRadius(), false, true);
    painter->drawImage(position,
                       colouredShadow(source, pixmap.size(), pixmap.devicePixelRatioF(), QRect()));
    painter->drawPixmap(position, pixmap);
}

void FrameShadow::draw(QPainter *painter)
{
    m_drewNinePatch = false;
    // qt_blurImage halves the image from radius 4 up; the nine-patch relies
    // on that, as on a shadow right under its panel.
    if (blurRadius() < 4 || !offset().isNull()) {
        QGraphicsDropShadowEffect::draw(painter);
        return;
    }

    QPoint position;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &position,
                                        QGraphicsEffect::PadToEffectiveBoundingRect);
    if (pixmap.isNull())
        return;
    // In device pixels, as Qt draws it, so that the pixmap is not scaled.
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    draw(painter, position, pixmap);
    painter->setWorldTransform(restore);
}

void FrameShadow::draw(QPainter *painter, const QPoint &position, const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    const qreal ratio = pixmap.devicePixelRatioF();
    const int margin = marginFor(blurRadius());
    const std::optional<AlphaBands> bands = findAlphaBands(image, margin);
    if (!bands) {
        drawAsQt(painter, position, pixmap);
        return;
    }

    // The panel covers its shadow where it is opaque, the band's middle: no
    // need to make or paint the shadow there.  In whole pixels, kept inside
    // the middle whatever the rounding at the screen's scale: the shadow is
    // made up to 4 pixels into it, painted up to 2.
    const bool opaqueMiddle = line(image, bands->top)[bands->left] >> 24 == 0xff;
    const bool plain = painter->opacity() == 1
        && painter->compositionMode() == QPainter::CompositionMode_SourceOver;
    const bool aroundOnly = opaqueMiddle && plain;
    const QRect leftOut = aroundOnly ? insideMiddle(*bands, ratio, 4) : QRect();

    // A kept shadow serves if it lacks no pixel that this draw paints.
    const bool lacking
        = !m_shadowLeftOut.isNull() && (leftOut.isNull() || !leftOut.contains(m_shadowLeftOut));
    const QImage compact = compactAlpha(image, *bands, margin);
    const bool sameBands = bands->top == m_bands.top && bands->bottom == m_bands.bottom
        && bands->left == m_bands.left && bands->right == m_bands.right;
    if (lacking || !sameBands || compact != m_compact || m_shadow.size() != image.size()
        || m_shadow.devicePixelRatioF() != ratio || m_shadowColor != color()
        || m_shadowRadius != blurRadius()) {
        m_shadow = shadowFor(compact, *bands, image.size(), ratio, margin, leftOut);
        m_compact = compact;
        m_bands = *bands;
        m_shadowColor = color();
        m_shadowRadius = blurRadius();
        m_shadowLeftOut = leftOut;
    }

    if (aroundOnly) {
        const QRect all = QRectF(position, QSizeF(image.size()) / ratio).toAlignedRect();
        painter->save();
        painter->setClipRegion(
            QRegion(all).subtracted(insideMiddle(*bands, ratio, 2).translated(position)),
            Qt::IntersectClip);
        painter->drawImage(position, m_shadow);
        painter->restore();
    } else {
        painter->drawImage(position, m_shadow);
    }
    painter->drawPixmap(position, pixmap);
    m_drewNinePatch = true;
}
