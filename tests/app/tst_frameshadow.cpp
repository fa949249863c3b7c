// The panel's shadow: the pixels of Qt's own drop-shadow effect, by the
// nine-patch way where the panel's alpha allows it and by Qt's way elsewhere.

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QtTest>

#include "frameshadow.h"
#include "testsystem.h"

namespace {

enum class Shape { RoundedBox, TextBox, Ellipse, BoxWithHole };

// A panel as a form's mainFrame draws itself: opaque where it is, with
// anti-aliased edges.
class Panel : public QWidget
{
public:
    Panel(Shape shape, QWidget *parent)
        : QWidget(parent)
        , m_shape(shape)
    {
        if (shape == Shape::TextBox) {
            // Text of other colours on top changes the colours, not the alpha.
            auto *text = new QLabel(QStringLiteral("把过期的图片移到回收站 Clean 42"), this);
            text->setStyleSheet(QStringLiteral("color: #1890ff; background: #f5f9ff;"));
            text->move(20, 20);
            text->setObjectName(QStringLiteral("text"));
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        const QRectF box = rect();
        switch (m_shape) {
        case Shape::RoundedBox:
        case Shape::TextBox:
            painter.drawRoundedRect(box, m_radius, m_radius);
            break;
        case Shape::Ellipse:
            painter.drawEllipse(box);
            break;
        case Shape::BoxWithHole: {
            QPainterPath path;
            path.addRoundedRect(box, 10, 10);
            path.addEllipse(box.center(), 20, 15);
            painter.drawPath(path);
            break;
        }
        }
    }

public:
    void setRadius(qreal radius)
    {
        m_radius = radius;
        update();
    }

private:
    Shape m_shape;
    qreal m_radius = 10;
};

// Counts the paint events that reach one widget.
class PaintCount : public QObject
{
public:
    PaintCount(QWidget *widget, int *count)
        : m_count(count)
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++*m_count;
        return false;
    }

private:
    int *m_count;
};

void setUp(QGraphicsDropShadowEffect *effect)
{
    effect->setBlurRadius(12);
    effect->setOffset(0, 0);
    effect->setColor(QColor(25, 25, 25, 170));
}

// A holder with the panel in it, rendered as the window's backing store
// would get it: a transparent ground, the shadow, the panel.
class Scene
{
public:
    Scene(Shape shape, QGraphicsEffect *effect)
        : m_panel(new Panel(shape, &m_holder))
    {
        m_panel->setGraphicsEffect(effect);
    }

    Panel *panel() const { return m_panel; }

    QImage render(const QSize &size, qreal ratio)
    {
        m_holder.resize(size + QSize(2 * around, 2 * around));
        m_panel->setGeometry(QRect(QPoint(around, around), size));
        QImage image(m_holder.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        m_holder.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

private:
    static constexpr int around = 30;
    QWidget m_holder;
    Panel *m_panel;
};

// Empty when the two are the same, else where they first differ and by how
// much at most.
QString difference(const QImage &ours, const QImage &qts)
{
    if (ours.size() != qts.size())
        return QStringLiteral("sizes differ");
    int most = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < ours.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(ours.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(qts.constScanLine(y));
        for (int x = 0; x < ours.width(); ++x) {
            if (a[x] == b[x])
                continue;
            if (first.x() < 0)
                first = QPoint(x, y);
            for (int shift = 0; shift < 32; shift += 8)
                most = qMax(most, qAbs(int(a[x] >> shift & 0xff) - int(b[x] >> shift & 0xff)));
        }
    }
    if (first.x() < 0)
        return QString();
    return QStringLiteral("first at (%1, %2): ours %3, Qt's %4; at most %5 apart")
        .arg(first.x())
        .arg(first.y())
        .arg(ours.pixel(first), 8, 16)
        .arg(qts.pixel(first), 8, 16)
        .arg(most);
}

} // namespace

Q_DECLARE_METATYPE(Shape)

class TestFrameShadow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row draws the sizes in turn with one effect, so that a kept shadow
    // must follow the panel when it changes.
    void sameAsQts_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("ninePatch");

        QTest::newRow("the main window's panel")
            << Shape::RoundedBox << QList<QSize> {{372, 442}} << 1.0 << true;
        QTest::newRow("odd sizes") << Shape::RoundedBox << QList<QSize> {{301, 199}} << 1.0 << true;
        QTest::newRow("a wide box")
            << Shape::RoundedBox << QList<QSize> {{600, 160}} << 1.0 << true;
        QTest::newRow("a strip, its band too short")
            << Shape::RoundedBox << QList<QSize> {{600, 80}} << 1.0 << false;
        QTest::newRow("text on the panel")
            << Shape::TextBox << QList<QSize> {{320, 180}} << 1.0 << true;
        QTest::newRow("grown, shrunk, back")
            << Shape::RoundedBox << QList<QSize> {{300, 200}, {360, 260}, {300, 200}, {300, 230}}
            << 1.0 << true;
        QTest::newRow("at 200 %") << Shape::RoundedBox << QList<QSize> {{200, 150}} << 2.0 << true;
        QTest::newRow("at 150 %") << Shape::RoundedBox << QList<QSize> {{201, 151}} << 1.5 << true;
        QTest::newRow("the main window's panel at 125 %")
            << Shape::TextBox << QList<QSize> {{372, 442}} << 1.25 << true;
        QTest::newRow("too small for bands")
            << Shape::RoundedBox << QList<QSize> {{40, 30}} << 1.0 << false;
        QTest::newRow("an ellipse") << Shape::Ellipse << QList<QSize> {{300, 200}} << 1.0 << false;
        QTest::newRow("a hole in the middle")
            << Shape::BoxWithHole << QList<QSize> {{300, 200}} << 1.0 << false;
    }

    void sameAsQts()
    {
        QFETCH(Shape, shape);
        QFETCH(QList<QSize>, sizes);
        QFETCH(qreal, ratio);
        QFETCH(bool, ninePatch);

        auto *ours = new FrameShadow;
        setUp(ours);
        auto *qts = new QGraphicsDropShadowEffect;
        setUp(qts);
        Scene withOurs(shape, ours);
        Scene withQts(shape, qts);
        for (const QSize &size : sizes) {
            const QImage expected = withQts.render(size, ratio);
            // The first draw makes the shadow, the second finds it kept.
            for (int draw = 1; draw <= 2; ++draw) {
                const QImage got = withOurs.render(size, ratio);
                const QString differs = difference(got, expected);
                QVERIFY2(differs.isEmpty(),
                         qPrintable(QStringLiteral("%1 x %2, draw %3: %4")
                                        .arg(size.width())
                                        .arg(size.height())
                                        .arg(draw)
                                        .arg(differs)));
                QCOMPARE(ours->drewNinePatch(), ninePatch);
            }
        }
    }

    // A kept shadow must not outlive what it was made from: the panel's
    // corners at the same size, the shadow's colour, its radius.
    void keptShadowFollows_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("rounder corners") << 0;
        QTest::newRow("another colour") << 1;
        QTest::newRow("another radius") << 2;
    }

    void keptShadowFollows()
    {
        QFETCH(int, change);
        auto *ours = new FrameShadow;
        setUp(ours);
        auto *qts = new QGraphicsDropShadowEffect;
        setUp(qts);
        Scene withOurs(Shape::RoundedBox, ours);
        Scene withQts(Shape::RoundedBox, qts);
        const QSize size(300, 200);
        withOurs.render(size, 1);
        for (Scene *scene : {&withOurs, &withQts}) {
            auto *effect
                = static_cast<QGraphicsDropShadowEffect *>(scene->panel()->graphicsEffect());
            if (change == 0)
                scene->panel()->setRadius(30);
            else if (change == 1)
                effect->setColor(QColor(200, 0, 0, 120));
            else
                effect->setBlurRadius(8);
        }
        const QString differs = difference(withOurs.render(size, 1), withQts.render(size, 1));
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
        QVERIFY(ours->drewNinePatch());
    }

    // A repaint inside the panel's opaque middle (the progress bar or the
    // status line in a clean) draws just what is there, the same pixels as
    // Qt's effect, without rendering the rest of the panel: the label
    // elsewhere is not painted.  One that reaches an edge renders it whole.
    void middleAlone_data()
    {
        QTest::addColumn<QRect>("part"); // in the panel
        QTest::addColumn<bool>("alone");
        QTest::newRow("middle, away from the label") << QRect(60, 120, 150, 30) << true;
        QTest::newRow("over the label") << QRect(30, 22, 80, 10) << true;
        QTest::newRow("across the left edge") << QRect(-4, 120, 40, 30) << false;
        QTest::newRow("a corner") << QRect(0, 0, 16, 16) << false;
        QTest::newRow("the whole panel") << QRect(0, 0, 300, 200) << false;
    }

    void middleAlone()
    {
        QFETCH(QRect, part);
        QFETCH(bool, alone);
        // Shown, as the repaint of one widget goes through the window's
        // backing store, not through render().
        auto *ours = new FrameShadow;
        setUp(ours);
        auto *qts = new QGraphicsDropShadowEffect;
        setUp(qts);
        QWidget withOurs;
        QWidget withQts;
        Panel *oursPanel = nullptr;
        for (QWidget *holder : {&withOurs, &withQts}) {
            holder->setFixedSize(360, 260);
            auto *panel = new Panel(Shape::TextBox, holder);
            panel->setGeometry(30, 30, 300, 200);
            panel->setGraphicsEffect(holder == &withOurs ? static_cast<QGraphicsEffect *>(ours)
                                                         : qts);
            if (holder == &withOurs)
                oursPanel = panel;
            holder->show();
            QVERIFY(QTest::qWaitForWindowExposed(holder));
        }
        QTRY_VERIFY(ours->drewNinePatch());

        auto *label = oursPanel->findChild<QLabel *>(QStringLiteral("text"));
        int labelPaints = 0;
        PaintCount count(label, &labelPaints);
        for (QWidget *holder : {&withOurs, &withQts})
            holder->findChild<Panel *>()->update(part);
        QTRY_VERIFY(ours->drewInsideOnly() == alone && labelPaints + (alone ? 1 : 0) > 0);
        QTest::qWait(50);
        auto grab = [](QWidget *holder) {
            return holder->screen()
                ->grabWindow(holder->winId())
                .toImage()
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        const QString differs = difference(grab(&withOurs), grab(&withQts));
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
        QCOMPARE(ours->drewInsideOnly(), alone);
        QVERIFY(ours->drewNinePatch());
        const bool overLabel = part.intersects(label->geometry());
        QCOMPARE(labelPaints > 0, !alone || overLabel);
    }

    // The bands of an image that has them, and none where the alpha does not
    // repeat or where too little of it does.
    void bands_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<QRect>>("opaque");
        QTest::addColumn<int>("margin");
        QTest::addColumn<QRect>("bands");

        QTest::newRow("box in a border")
            << QSize(100, 80) << QList<QRect> {{10, 5, 80, 70}} << 10 << QRect(10, 5, 80, 70);
        QTest::newRow("box reaching the edges")
            << QSize(100, 80) << QList<QRect> {{0, 0, 100, 80}} << 10 << QRect(0, 0, 100, 80);
        QTest::newRow("band just long enough")
            << QSize(100, 80) << QList<QRect> {{10, 28, 80, 23}} << 10 << QRect(10, 28, 80, 23);
        QTest::newRow("band one short")
            << QSize(100, 80) << QList<QRect> {{10, 29, 80, 22}} << 10 << QRect();
        QTest::newRow("a spot above the middle column")
            << QSize(100, 80) << QList<QRect> {{10, 5, 80, 70}, {50, 2, 1, 1}} << 10 << QRect();
        QTest::newRow("a spot beside the middle column")
            << QSize(100, 80) << QList<QRect> {{10, 5, 80, 70}, {70, 2, 1, 1}} << 10
            << QRect(10, 5, 60, 70);
        QTest::newRow("a spot in the last column of an odd width")
            << QSize(101, 80) << QList<QRect> {{10, 5, 80, 70}, {100, 60, 1, 1}} << 10
            << QRect(10, 5, 80, 55);
        QTest::newRow("image too narrow")
            << QSize(22, 80) << QList<QRect> {{0, 0, 22, 80}} << 10 << QRect();
    }

    void bands()
    {
        QFETCH(QSize, size);
        QFETCH(QList<QRect>, opaque);
        QFETCH(int, margin);
        QFETCH(QRect, bands);

        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        for (const QRect &box : opaque)
            painter.fillRect(box, Qt::white);
        painter.end();
        const std::optional<AlphaBands> got = findAlphaBands(image, margin);
        QCOMPARE(bool(got), !bands.isNull());
        if (got)
            QCOMPARE(QRect(QPoint(got->left, got->top), QPoint(got->right - 1, got->bottom - 1)),
                     bands);
    }
};

// Made before the application, which would leave a runtime folder of its
// own in TMPDIR, and removed after it.
static const TestSystem::RuntimeFolder runtimeFolder;

QTEST_MAIN(TestFrameShadow)
#include "tst_frameshadow.moc"
