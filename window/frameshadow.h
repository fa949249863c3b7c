#pragma once

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QImage>

#include <optional>

// Where the alpha of an image repeats itself: every row in [top, bottom) has
// the alpha of row `top`, and every column in [left, right) that of column
// `left`.  The panel of a window, a rounded box, is such an image: corners,
// edges and a uniform middle, a nine-patch.
struct AlphaBands
{
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
};

// The bands of `image` (ARGB32_Premultiplied) that run through its middle
// row and column; nullopt unless both are longer than 2 * `margin` + 2, so
// that taking their middle out leaves `margin` pixels of them on each side.
std::optional<AlphaBands> findAlphaBands(const QImage &image, int margin);

// The drop shadow of Qt's QGraphicsDropShadowEffect, pixel for pixel, at a
// fraction of its cost for a panel: Qt blurs the whole panel's alpha at
// every repaint (the progress bar repaints it dozens of times in a clean).
// Where the alpha is a nine-patch, this blurs the panel once, through Qt's
// own blur effect, and keeps the shadow until the panel's size or shape
// changes; at a whole scale it blurs the panel with the middle of its bands
// taken out and puts the middle back.  The blur is an exponential one that
// settles within a few radii inside a uniform band, so the middle it skips
// comes out uniform as well.  Any other source, a shadow set off its panel
// or of a radius under 4 gets Qt's own drawing.
class FrameShadow : public QGraphicsDropShadowEffect
{
    Q_OBJECT

public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

    // Whether the last draw took the nine-patch way (false: Qt's own).
    bool drewNinePatch() const { return m_drewNinePatch; }
    // Whether the last draw repainted only widgets inside the panel's opaque
    // middle (a progress bar, a status line), drawn straight where the
    // panel and its kept shadow are as they were.
    bool drewInsideOnly() const { return m_drewInsideOnly; }

protected:
    void draw(QPainter *painter) override;

private:
    void draw(QPainter *painter, const QPoint &position, const QPixmap &pixmap, const QImage &image,
              const AlphaBands &bands);

    // A repaint inside the panel's opaque middle: drawn straight, true; else
    // false, nothing drawn.
    bool drawInside(QPainter *painter);

    bool m_drewNinePatch = false;
    bool m_drewInsideOnly = false;
    // Where the last whole draw found the opaque middle, less a margin, from
    // the padded panel's corner, and the padded panel in device pixels, at
    // its scale.
    QRect m_inside;
    QRect m_insideOf;
    qreal m_insideRatio = 0;
    // The last shadow and what it was made from.
    QImage m_compact;
    AlphaBands m_bands;
    QImage m_shadow;
    QColor m_shadowColor;
    qreal m_shadowRadius = -1;
    QRect m_shadowLeftOut;
};
