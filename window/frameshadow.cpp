#include "frameshadow.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <cstring>
#include <memory>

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

// What leaves the middle of the bands: an even count of rows and of columns
// from an even row and column, so that the halving inside the blur pairs the
// same pixels with or without them.  Nothing leaves when `any` is false.
struct Cut
{
    int rowAt = 0;
    int rows = 0;
    int columnAt = 0;
    int columns = 0;
};

Cut cutFor(const AlphaBands &bands, int margin, bool any)
{
    Cut cut;
    if (any) {
        cut.rowAt = (bands.top + margin) & ~1;
        cut.rows = (bands.bottom - bands.top - 2 * margin) & ~1;
        cut.columnAt = (bands.left + margin) & ~1;
        cut.columns = (bands.right - bands.left - 2 * margin) & ~1;
    }
    return cut;
}

// The source's alpha without the cut, over black.
QImage compactAlpha(const QImage &image, const Cut &cut)
{
    QImage compact(image.width() - cut.columns, image.height() - cut.rows, premultiplied);
    for (int y = 0; y < compact.height(); ++y) {
        const QRgb *from = line(image, y < cut.rowAt ? y : y + cut.rows);
        auto *to = reinterpret_cast<QRgb *>(compact.scanLine(y));
        for (int x = 0; x < compact.width(); ++x)
            to[x] = from[x < cut.columnAt ? x : x + cut.columns] & 0xff000000;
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

// Qt's blur effect with no border of its own around the source: the
// sources here are padded already, as the drop shadow pads its panel.
class UnpaddedBlur : public QGraphicsBlurEffect
{
public:
    QRectF boundingRectFor(const QRectF &rect) const override { return rect; }
};

// The alpha of `source` blurred as Qt's drop shadow blurs it, at full size.
// Qt's blur effect runs the same blur (on every channel, where the shadow
// takes only the alpha) with 2.5 times its radius, and draws it back the
// same way on a painter like the shadow's.
QImage blurredAlpha(const QImage &source, qreal radius)
{
    QGraphicsScene scene;
    QGraphicsPixmapItem *item = scene.addPixmap(QPixmap::fromImage(source));
    auto blur = std::make_unique<UnpaddedBlur>();
    blur->setBlurRadius(radius / 2.5);
    blur->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
    item->setGraphicsEffect(blur.release()); // the item owns it

    QImage blurred(source.size(), premultiplied);
    blurred.setDevicePixelRatio(source.devicePixelRatioF());
    blurred.fill(0);
    QPainter painter(&blurred);
    const QRectF all(QPointF(0, 0), QSizeF(source.size()) / source.devicePixelRatioF());
    scene.render(&painter, all, all);
    return blurred;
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

namespace {

// The whole shadow, of `size`, of a source whose alpha without the cut is
// `compact`.  Pixels in `leftOut` (in the image's own coordinates) stay
// transparent.
QImage shadowFor(const QImage &compact, const Cut &cut, const QSize &size, qreal ratio,
                 const QRect &leftOut, qreal radius, const QColor &colour)
{
    QImage source = compact;
    source.setDevicePixelRatio(ratio);
    const QImage blurred = blurredAlpha(source, radius);

    // The cut put back: copies of the last row and column before it, deep
    // enough into the band for the blur to have settled.  The blur works at
    // half size and is drawn back at twice that: cut on an even pixel, the
    // pixels on either side stay as they would be.
    QImage shadow(size, premultiplied);
    shadow.setDevicePixelRatio(ratio);
    const int tail = blurred.width() - cut.columnAt;
    for (int y = 0; y < shadow.height(); ++y) {
        const int from = y < cut.rowAt ? y
            : y < cut.rowAt + cut.rows ? cut.rowAt - 1
                                       : y - cut.rows;
        const QRgb *in = line(blurred, from);
        auto *out = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        std::memcpy(out, in, sizeof(QRgb) * cut.columnAt);
        if (cut.columns > 0)
            std::fill(out + cut.columnAt, out + cut.columnAt + cut.columns, in[cut.columnAt - 1]);
        std::memcpy(out + cut.columnAt + cut.columns, in + cut.columnAt, sizeof(QRgb) * tail);
    }

    // Coloured as the drop shadow colours its blur.
    QPainter painter(&shadow);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size) / ratio), colour);
    if (!leftOut.isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(leftOut, Qt::transparent);
    }
    painter.end();
    return shadow;
}

} // namespace

bool FrameShadow::drawInside(QPainter *painter)
{
    // The part to repaint is the engine's system clip, in device pixels.
    // Empty: the whole panel.
    if (m_inside.isNull() || !painter->paintEngine())
        return false;
    const QRegion dirty = painter->paintEngine()->systemClip();
    const qreal ratio = painter->device()->devicePixelRatioF();
    if (dirty.isEmpty() || ratio != m_insideRatio || painter->opacity() != 1
        || painter->compositionMode() != QPainter::CompositionMode_SourceOver
        || m_shadowColor != color() || m_shadowRadius != blurRadius())
        return false;
    // The panel where it was, at its size, with its edges and corners left
    // alone by what changed: its alpha, and so its shadow, are as kept.
    const QRect bounds = boundingRectFor(sourceBoundingRect(Qt::DeviceCoordinates)).toAlignedRect();
    if (bounds.size() != (QSizeF(m_insideOf.size()) / ratio).toSize())
        return false;
    const QRect changed = QRectF(QRectF(dirty.boundingRect()).topLeft() / ratio,
                                 QSizeF(dirty.boundingRect().size()) / ratio)
                              .toAlignedRect();
    // Qt widens every repaint below an effect by the effect's reach: what
    // changed lies that far inside.
    const QRectF reach = boundingRectFor(QRectF(0, 0, 0, 0));
    const QRect within = changed.adjusted(qCeil(-reach.left()), qCeil(-reach.top()),
                                          -qCeil(reach.right()), -qCeil(reach.bottom()));
    if (!m_inside.contains(within.translated(-bounds.topLeft())))
        return false;
    // The kept shadow where the widened part reaches past the middle, then
    // the widgets there drawn straight, without the whole panel rendered
    // first; both only inside the part repainted.
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(bounds.topLeft(), m_shadow);
    painter->setWorldTransform(restore);
    drawSource(painter);
    return true;
}

void FrameShadow::draw(QPainter *painter)
{
    m_drewNinePatch = false;
    // The blur halves the image from radius 4 up; the nine-patch relies on
    // that, as on a shadow right under its panel.
    if (blurRadius() < 4 || !offset().isNull()) {
        QGraphicsDropShadowEffect::draw(painter);
        return;
    }

    m_drewInsideOnly = false;
    if (drawInside(painter)) {
        m_drewNinePatch = true;
        m_drewInsideOnly = true;
        return;
    }
    m_inside = QRect();

    QPoint position;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &position,
                                        QGraphicsEffect::PadToEffectiveBoundingRect);
    if (pixmap.isNull())
        return;
    const QImage image = pixmap.toImage();
    const std::optional<AlphaBands> bands = findAlphaBands(image, marginFor(blurRadius()));
    if (!bands) {
        // Qt's own steps; the source pixmap is kept, not made again.
        QGraphicsDropShadowEffect::draw(painter);
        return;
    }
    // In device pixels, as Qt draws it, so that the pixmap is not scaled.
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    draw(painter, position, pixmap, image, *bands);
    painter->setWorldTransform(restore);
}

void FrameShadow::draw(QPainter *painter, const QPoint &position, const QPixmap &pixmap,
                       const QImage &image, const AlphaBands &bands)
{
    const qreal ratio = pixmap.devicePixelRatioF();
    const int margin = marginFor(blurRadius());

    // The panel covers its shadow where it is opaque, the band's middle: no
    // need to paint the shadow there.  In whole pixels, kept inside the
    // middle whatever the rounding at the screen's scale: the shadow is made
    // up to 4 pixels into it, painted up to 2.
    const bool opaqueMiddle = line(image, bands.top)[bands.left] >> 24 == 0xff;
    const bool plain = painter->opacity() == 1
        && painter->compositionMode() == QPainter::CompositionMode_SourceOver;
    const bool aroundOnly = opaqueMiddle && plain;
    const QRect leftOut = aroundOnly ? insideMiddle(bands, ratio, 4) : QRect();

    // A kept shadow serves if it lacks no pixel that this draw paints.
    const bool lacking
        = !m_shadowLeftOut.isNull() && (leftOut.isNull() || !leftOut.contains(m_shadowLeftOut));
    // At a fractional scale Qt draws the half-size blur back at a size
    // rounded from the whole image's, so a shorter one would come out scaled
    // a little differently: there the whole panel is blurred, only kept.
    const Cut cut = cutFor(bands, margin, ratio == qFloor(ratio));
    const QImage compact = compactAlpha(image, cut);
    const bool sameBands = bands.top == m_bands.top && bands.bottom == m_bands.bottom
        && bands.left == m_bands.left && bands.right == m_bands.right;
    if (lacking || !sameBands || compact != m_compact || m_shadow.size() != image.size()
        || m_shadow.devicePixelRatioF() != ratio || m_shadowColor != color()
        || m_shadowRadius != blurRadius()) {
        m_shadow = shadowFor(compact, cut, image.size(), ratio, leftOut, blurRadius(), color());
        m_compact = compact;
        m_bands = bands;
        m_shadowColor = color();
        m_shadowRadius = blurRadius();
        m_shadowLeftOut = leftOut;
    }

    if (aroundOnly) {
        // What a later repaint of the middle alone may skip.
        m_inside = insideMiddle(bands, ratio, 4);
        m_insideOf = QRect(position, image.size());
        m_insideRatio = ratio;
        const QRect all = QRectF(position, QSizeF(image.size()) / ratio).toAlignedRect();
        painter->save();
        painter->setClipRegion(
            QRegion(all).subtracted(insideMiddle(bands, ratio, 2).translated(position)),
            Qt::IntersectClip);
        painter->drawImage(position, m_shadow);
        painter->restore();
    } else {
        painter->drawImage(position, m_shadow);
    }
    painter->drawPixmap(position, pixmap);
    m_drewNinePatch = true;
}
