// How both windows look at the desktop's font size and above it: texts
// follow the desktop's font, nothing is clipped at 1.25 times it, hint texts
// can be read, an unchecked box is empty and the windows carry our icon.

#include <cmath>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

#include "configwindow.h"
#include "mainwindow.h"
#include "programfolder.h"
#include "testsystem.h"
#include "toplevels.h"

namespace {

const QByteArray oneAccount
    = R"({"data_dir": ["C:\\d\\alice"], "users": [{"wechat_id": "alice", "clean_days": "365", )"
      R"("is_clean": false, "clean_pic_cache": true, "clean_file": false, "clean_pic": true, )"
      R"("clean_video": true, "is_timer": true, "timer": "0h"}]})";

// WCAG 2's relative luminance and contrast ratio.
double luminance(const QColor &colour)
{
    auto channel
        = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
        + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a widget shows of its own, which its size must hold: the leaves of
// the form that draw text or take input.
bool drawsText(const QWidget *widget)
{
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return !label->text().isEmpty();
    return widget->inherits("QAbstractButton") || widget->inherits("QComboBox")
        || widget->inherits("QLineEdit");
}

} // namespace

class TestLook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        useTestHome(m_home.path());
        m_desktop = QApplication::font();
        QFile file(m_folder.path() + QStringLiteral("/config.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(oneAccount), oneAccount.size());
    }

    void cleanup()
    {
        QApplication::setFont(m_desktop);
        closeWindowsBut(nullptr);
    }

    void windows_data()
    {
        QTest::addColumn<bool>("settings");
        QTest::addColumn<double>("scale");
        for (const double scale : {1.0, 1.25, 1.5}) {
            QTest::addRow("main window at %g", scale) << false << scale;
            QTest::addRow("settings window at %g", scale) << true << scale;
        }
    }

    // With the desktop's font made larger, every text grows with it, and
    // every control still gets the room its text needs, inside the panel
    // and clear of the others.
    void windows()
    {
        QFETCH(bool, settings);
        QFETCH(double, scale);

        QFont larger = m_desktop;
        larger.setPointSizeF(m_desktop.pointSizeF() * scale);
        QApplication::setFont(larger);
        std::unique_ptr<Window> window = open(settings);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // The title is drawn 1.08 times the desktop's size.
        auto *title = window->findChild<QLabel *>(QStringLiteral("lab_title"));
        QVERIFY(title);
        QCOMPARE(title->font().pointSizeF(), larger.pointSizeF() * 1.08);

        auto *frame = window->findChild<QWidget *>(QStringLiteral("mainFrame"));
        const QRect panel(frame->mapTo(window.get(), QPoint()), frame->size());
        QList<QWidget *> shown;
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            if (!widget->isVisible() || !frame->isAncestorOf(widget) || !drawsText(widget))
                continue;
            shown << widget;
            const QString name = widget->objectName();
            const QSize needs = widget->minimumSizeHint();
            QVERIFY2(widget->width() >= needs.width() && widget->height() >= needs.height(),
                     qPrintable(QStringLiteral("%1 is %2x%3, needs %4x%5")
                                    .arg(name)
                                    .arg(widget->width())
                                    .arg(widget->height())
                                    .arg(needs.width())
                                    .arg(needs.height())));
            if (auto *label = qobject_cast<QLabel *>(widget); label && label->wordWrap()) {
                QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                         qPrintable(name + QStringLiteral(" cuts its lines")));
            }
            const QRect at(widget->mapTo(window.get(), QPoint()), widget->size());
            QVERIFY2(panel.contains(at), qPrintable(name + QStringLiteral(" leaves the panel")));
        }
        QVERIFY(shown.size() >= 4);
        for (int i = 0; i < shown.size(); ++i) {
            for (int j = i + 1; j < shown.size(); ++j) {
                if (shown[i]->isAncestorOf(shown[j]) || shown[j]->isAncestorOf(shown[i]))
                    continue;
                const QRect a(shown[i]->mapTo(window.get(), QPoint()), shown[i]->size());
                const QRect b(shown[j]->mapTo(window.get(), QPoint()), shown[j]->size());
                QVERIFY2(!a.intersects(b),
                         qPrintable(shown[i]->objectName() + QStringLiteral(" overlaps ")
                                    + shown[j]->objectName()));
            }
        }
    }

    // Hint texts, on the white panel or their own ground, reach WCAG's 4.5:1.
    void hintContrast_data()
    {
        QTest::addColumn<bool>("settings");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("ownGround"); // else the panel's
        QTest::newRow("lab_subtitle") << false << QStringLiteral("lab_subtitle") << false;
        QTest::newRow("main lab_info") << false << QStringLiteral("lab_info") << true;
        QTest::newRow("lab_undo") << false << QStringLiteral("lab_undo") << false;
        QTest::newRow("main lab_estimate") << false << QStringLiteral("lab_estimate") << true;
        QTest::newRow("lab_hint") << true << QStringLiteral("lab_hint") << false;
        QTest::newRow("settings lab_info") << true << QStringLiteral("lab_info") << true;
        QTest::newRow("lab_days_unit") << true << QStringLiteral("lab_days_unit") << false;
    }

    void hintContrast()
    {
        QFETCH(bool, settings);
        QFETCH(QString, label);
        QFETCH(bool, ownGround);

        std::unique_ptr<Window> window = open(settings);
        auto *text = window->findChild<QLabel *>(label);
        QVERIFY(text);
        text->setEnabled(true); // the undo label is dimmed while there is nothing to undo
        auto *frame = window->findChild<QWidget *>(QStringLiteral("mainFrame"));
        text->ensurePolished();
        frame->ensurePolished();
        // The style sheets' colours, as the style puts them in the palettes.
        const QColor foreground = text->palette().color(text->foregroundRole());
        const QColor ground = ownGround ? text->palette().color(text->backgroundRole())
                                        : frame->palette().color(frame->backgroundRole());
        const double ratio = contrast(foreground, ground);
        QVERIFY2(ratio >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2: %3:1")
                                .arg(foreground.name(), ground.name())
                                .arg(ratio, 0, 'f', 2)));
    }

    // An unchecked box is an empty box: nothing inside its border, which a
    // grey tick would read as checked but disabled.
    void uncheckedBoxIsEmpty()
    {
        std::unique_ptr<Window> window = open(true);
        auto *box = window->findChild<QCheckBox *>(QStringLiteral("check_files"));
        QVERIFY(box);
        box->setChecked(false);
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator
            = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QVERIFY(indicator.width() >= 12);
        const QImage image = box->grab().toImage();
        // The inner half of the box, well clear of its border.
        const QRect inside = indicator.adjusted(indicator.width() / 4, indicator.height() / 4,
                                                -indicator.width() / 4, -indicator.height() / 4);
        const QColor first = image.pixelColor(inside.topLeft());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x)
                QCOMPARE(image.pixelColor(x, y), first);
        }
        // A checked box shows its tick there.
        box->setChecked(true);
        const QImage checked = box->grab().toImage();
        bool differs = false;
        for (int y = inside.top(); y <= inside.bottom() && !differs; ++y) {
            for (int x = inside.left(); x <= inside.right() && !differs; ++x)
                differs = checked.pixelColor(x, y) != checked.pixelColor(inside.topLeft());
        }
        QVERIFY2(differs, "the checked box shows nothing inside either");
    }

    // Both windows carry our drawing as their icon, for the task bar.
    void windowIcon_data()
    {
        QTest::addColumn<bool>("settings");
        QTest::newRow("main window") << false;
        QTest::newRow("settings window") << true;
    }

    void windowIcon()
    {
        QFETCH(bool, settings);
        std::unique_ptr<Window> window = open(settings);
        const QIcon icon = window->windowIcon();
        QVERIFY(!icon.isNull());
        const QImage drawn = QIcon(QStringLiteral(":/icon/chatsweep.svg")).pixmap(64, 64).toImage();
        QCOMPARE(icon.pixmap(64, 64).toImage(), drawn);
    }

private:
    std::unique_ptr<Window> open(bool settings)
    {
        if (settings)
            return std::make_unique<ConfigWindow>(m_folder.path());
        return std::make_unique<MainWindow>(m_folder.path());
    }

    QTemporaryDir m_home;
    ProgramFolder m_folder;
    QFont m_desktop;
};

int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(icons);
    // Made before the application, which would leave a runtime folder of its
    // own in TMPDIR, and removed after it.
    const TestSystem::RuntimeFolder runtimeFolder;
    QApplication app(argc, argv);
    TestLook test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_look.moc"
