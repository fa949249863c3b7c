// The compiled-in icon tree: every path, size and colour the forms rely on,
// and the forms showing the icons when started from another working folder,
// whether they name the PNGs made for them or the SVG drawings.

#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

#include "programfolder.h"
#include "testsystem.h"
#include "window.h"

namespace {

// Whether any pixel of `image` inside `area` is within `tolerance` of `colour`.
bool shows(const QImage &image, const QColor &colour, int tolerance = 0, QRect area = {})
{
    if (area.isNull())
        area = image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 0 && qAbs(pixel.red() - colour.red()) <= tolerance
                && qAbs(pixel.green() - colour.green()) <= tolerance
                && qAbs(pixel.blue() - colour.blue()) <= tolerance)
                return true;
        }
    }
    return false;
}

QImage render(QSvgRenderer &renderer, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// One of our forms on the window base, as its window will load it.
class FormWindow : public Window
{
public:
    explicit FormWindow(const QString &path)
    {
        loadForm(path);
        _frame();
        show();
    }
};

// `form` with its images named by the SVG drawings, as forms named them
// before the PNGs made for them existed.
QByteArray withSvgImages(QByteArray form)
{
    for (const char *name : {"微信", "顶部_退出", "chatsweep", "checkbox-empty", "复选1"}) {
        const QByteArray stem = QByteArray(":/icon/") + name;
        form.replace(stem + ".png)", stem + ".svg)");
    }
    return form;
}

// The form's window built while the working folder is another one, so that
// only resource paths can find its icons; null when the folder cannot be
// changed.
std::unique_ptr<FormWindow> fromAnotherFolder(const QString &form)
{
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    if (!QDir::setCurrent(elsewhere.path()))
        return nullptr;
    auto window = std::make_unique<FormWindow>(form);
    QDir::setCurrent(before);
    return window;
}

} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void svg_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QRectF>("viewBox");
        QTest::addColumn<QList<QColor>>("colours");

        const QSizeF small(16, 16);
        const QRectF box(0, 0, 1024, 1024);
        QTest::newRow("check box") << QStringLiteral(":/icon/复选.svg") << small << box
                                   << QList<QColor> {QColor(0xd9, 0xd9, 0xd9)};
        QTest::newRow("check box, empty")
            << QStringLiteral(":/icon/checkbox-empty.svg") << small << box
            << QList<QColor> {QColor(0x8c, 0x8c, 0x8c), QColor(0xff, 0xff, 0xff)};
        QTest::newRow("check box, checked") << QStringLiteral(":/icon/复选1.svg") << small << box
                                            << QList<QColor> {QColor(0x18, 0x90, 0xff)};
        QTest::newRow("exit") << QStringLiteral(":/icon/顶部_退出.svg") << small << box
                              << QList<QColor> {QColor(0x70, 0x70, 0x70)};
        QTest::newRow("feedback") << QStringLiteral(":/icon/全局_反馈.svg") << small << box
                                  << QList<QColor> {QColor(0x70, 0x70, 0x70)};
        QTest::newRow("energy") << QStringLiteral(":/icon/用户_体力.svg") << small << box
                                << QList<QColor> {QColor(0x70, 0x70, 0x70)};
        QTest::newRow("messenger")
            << QStringLiteral(":/icon/微信.svg") << QSizeF(166.375, 128) << QRectF(0, 0, 1331, 1024)
            << QList<QColor> {QColor(0x39, 0x89, 0xff), QColor(0xbb, 0xdc, 0xff),
                              QColor(0xff, 0xd3, 0x00)};
        // The illustration as drawn, which the main form shows.
        QTest::newRow("illustration")
            << QStringLiteral(":/icon/chatsweep.svg") << QSizeF(1500, 1500)
            << QRectF(0, 0, 1500, 1500)
            << QList<QColor> {QColor(0x07, 0xc1, 0x60), QColor(255, 255, 255),
                              QColor(0xf3, 0xe6, 0xc9), QColor(0xb5, 0xf0, 0xcd)};
    }

    void svg()
    {
        QFETCH(QString, path);
        QFETCH(QSizeF, size);
        QFETCH(QRectF, viewBox);
        QFETCH(QList<QColor>, colours);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray source = file.readAll();
        // The declared size, exactly as written (QSvgRenderer rounds it).
        const QString width = QString::number(size.width());
        const QString height = QString::number(size.height());
        QVERIFY(source.contains(QStringLiteral("width=\"%1\"").arg(width).toUtf8()));
        QVERIFY(source.contains(QStringLiteral("height=\"%1\"").arg(height).toUtf8()));

        QSvgRenderer renderer(path);
        QVERIFY(renderer.isValid());
        QCOMPARE(renderer.viewBoxF(), viewBox);
        const QImage image = render(renderer, (size * 8).toSize());
        for (const QColor &colour : qAsConst(colours))
            QVERIFY2(shows(image, colour), qPrintable(colour.name()));
        // A drawing on a transparent ground.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }

    void png_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<QColor>>("colours");
        QTest::newRow("chevron") << QStringLiteral(":/icon/arrow-down.png") << QSize(16, 16)
                                 << QList<QColor> {QColor(191, 191, 191)};
        QTest::newRow("illustration")
            << QStringLiteral(":/icon/wechat.png") << QSize(1500, 1500)
            << QList<QColor> {QColor(0x07, 0xc1, 0x60), QColor(255, 255, 255),
                              QColor(0xf3, 0xe6, 0xc9), QColor(0xb5, 0xf0, 0xcd)};
    }

    void png()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QFETCH(QList<QColor>, colours);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        // PNG header: the IHDR chunk's bit depth and colour type (6: RGBA).
        QVERIFY(data.startsWith("\x89PNG\r\n\x1a\n"));
        QCOMPARE(data.mid(12, 4), QByteArray("IHDR"));
        QCOMPARE(int(quint8(data.at(24))), 8);
        QCOMPARE(int(quint8(data.at(25))), 6);

        const QImage image = QImage::fromData(data, "PNG");
        QCOMPARE(image.size(), size);
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(image.pixelColor(size.width() - 1, size.height() - 1).alpha(), 0);
        for (const QColor &colour : qAsConst(colours))
            QVERIFY2(shows(image, colour), qPrintable(colour.name()));
    }

    // The form names the icons by resource path: the chevron and the check
    // marks show whatever folder the program was started from.
    void formShowsIconsFromAnotherFolder()
    {
        ProgramFolder folder;
        const auto window = fromAnotherFolder(folder.path() + QStringLiteral("/ui/config.ui"));
        QVERIFY(window);

        auto *combo = window->findChild<QComboBox *>(QStringLiteral("combo_user"));
        QVERIFY(combo);
        const QImage comboImage = combo->grab().toImage();
        const QRect arrowArea(comboImage.width() - 30, 0, 30, comboImage.height());
        QVERIFY(shows(comboImage, QColor(191, 191, 191), 8, arrowArea));

        auto *box = window->findChild<QCheckBox *>(QStringLiteral("check_picdown"));
        QVERIFY(box);
        box->setChecked(true);
        QVERIFY(shows(box->grab().toImage(), QColor(0x18, 0x90, 0xff), 4));
        box->setChecked(false);
        QVERIFY(shows(box->grab().toImage(), QColor(0x8c, 0x8c, 0x8c), 4));
    }

    // The main form's picture, the logo and the close icon show from
    // another folder too, each in its own colours.
    void mainFormShowsIcons_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QList<QColor>>("colours");
        const QList<QColor> picture {QColor(0x07, 0xc1, 0x60), QColor(0xf3, 0xe6, 0xc9)};
        QTest::newRow("picture") << QStringLiteral("lab_picture") << picture;
        QTest::newRow("logo") << QStringLiteral("lab_logo")
                              << QList<QColor> {QColor(0x39, 0x89, 0xff)};
        QTest::newRow("close") << QStringLiteral("lab_close")
                               << QList<QColor> {QColor(0x70, 0x70, 0x70)};
    }

    void mainFormShowsIcons()
    {
        QFETCH(QString, label);
        QFETCH(QList<QColor>, colours);
        ProgramFolder folder;
        const auto window = fromAnotherFolder(folder.path() + QStringLiteral("/ui/main.ui"));
        QVERIFY(window);

        auto *widget = window->findChild<QWidget *>(label);
        QVERIFY(widget);
        const QImage image = widget->grab().toImage();
        for (const QColor &colour : qAsConst(colours))
            QVERIFY2(shows(image, colour, 8), qPrintable(colour.name()));
    }

    // A form that names the SVG drawings, as forms did before, still loads
    // and shows them; the PNGs our forms name show the same pixels.
    void eitherImages_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("widgets");
        QTest::addColumn<bool>("checked");
        const QStringList main {QStringLiteral("lab_logo"), QStringLiteral("lab_close"),
                                QStringLiteral("lab_picture")};
        const QStringList settings {QStringLiteral("lab_logo"), QStringLiteral("check_picdown")};
        QTest::newRow("main window") << QStringLiteral("main.ui") << main << false;
        QTest::newRow("settings, boxes unchecked")
            << QStringLiteral("config.ui") << settings << false;
        QTest::newRow("settings, boxes checked") << QStringLiteral("config.ui") << settings << true;
    }

    void eitherImages()
    {
        QFETCH(QString, form);
        QFETCH(QStringList, widgets);
        QFETCH(bool, checked);
        const QByteArray ours = ProgramFolder::ourForm(form);
        QVERIFY(ours.contains(".png)"));
        const QByteArray named = withSvgImages(ours);
        QVERIFY(named != ours);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString pngForm = folder.filePath(QStringLiteral("png.ui"));
        const QString svgForm = folder.filePath(QStringLiteral("svg.ui"));
        QFile png(pngForm);
        QFile svg(svgForm);
        QVERIFY(png.open(QIODevice::WriteOnly) && png.write(ours) == ours.size());
        QVERIFY(svg.open(QIODevice::WriteOnly) && svg.write(named) == named.size());
        png.close();
        svg.close();
        const auto fromPng = fromAnotherFolder(pngForm);
        const auto fromSvg = fromAnotherFolder(svgForm);
        QVERIFY(fromPng && fromSvg);
        for (const QString &name : widgets) {
            auto *a = fromPng->findChild<QWidget *>(name);
            auto *b = fromSvg->findChild<QWidget *>(name);
            QVERIFY2(a && b, qPrintable(name));
            if (auto *box = qobject_cast<QCheckBox *>(a))
                box->setChecked(checked);
            if (auto *box = qobject_cast<QCheckBox *>(b))
                box->setChecked(checked);
            const QImage shown = b->grab().toImage();
            // Something drawn: more than one colour.
            bool drawn = false;
            for (int y = 0; y < shown.height() && !drawn; ++y) {
                for (int x = 0; x < shown.width() && !drawn; ++x)
                    drawn = shown.pixel(x, y) != shown.pixel(0, 0);
            }
            QVERIFY2(drawn, qPrintable(name));
            QCOMPARE(a->grab().toImage(), shown);
        }
    }
};

// Made before the application, which would leave a runtime folder of its
// own in TMPDIR, and removed after it.
static const TestSystem::RuntimeFolder runtimeFolder;

int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(icons);
    QApplication app(argc, argv);
    TestIcons test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_icons.moc"
