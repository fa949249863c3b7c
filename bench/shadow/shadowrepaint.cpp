// What a repaint of the main window costs with Qt's drop shadow on its panel
// and with the kept one (FrameShadow): the window rendered whole into an
// image, as a repaint of the progress bar renders the panel again, in turns
// of a few repaints each, the order inside a pair alternating.  Prints the
// time per repaint of each and the median and range of kept / Qt's.
//
//   shadowrepaint PROGRAM_FOLDER [PAIRS]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsDropShadowEffect>
#include <QImage>

#include "frameshadow.h"
#include "mainwindow.h"
#include "qtcompat.h"

namespace {

constexpr int repaintsPerTurn = 20;

void setUp(QGraphicsDropShadowEffect *shadow)
{
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(25, 25, 25, 170));
}

// Nanoseconds per repaint of `window` with `shadow` on its panel.
double turn(QWidget *window, QWidget *panel, QGraphicsDropShadowEffect *shadow, QImage &image)
{
    panel->setGraphicsEffect(shadow);
    image.fill(Qt::transparent);
    window->render(&image); // not timed: the kept shadow is made here
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < repaintsPerTurn; ++i) {
        image.fill(Qt::transparent);
        window->render(&image);
    }
    const double each = double(clock.nsecsElapsed()) / repaintsPerTurn;
    // Takes the effect's ownership back from the panel.
    panel->setGraphicsEffect(nullptr);
    return each;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: shadowrepaint PROGRAM_FOLDER [PAIRS]\n");
        return 2;
    }
    Q_INIT_RESOURCE(icons);
    // The program's own set-up (app/main.cpp): the screen's scale as it is.
    QtCompat::scaleWithTheScreen();
    QApplication app(argc, argv);
    const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
    MainWindow window(QString::fromLocal8Bit(argv[1]));
    QWidget *panel = window.findChild<QWidget *>(QStringLiteral("mainFrame"));
    QImage image(window.size() * window.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(window.devicePixelRatioF());

    std::vector<double> kept;
    std::vector<double> qts;
    std::vector<double> ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        double ours = 0;
        double theirs = 0;
        for (int step = 0; step < 2; ++step) {
            if ((pair + step) % 2 == 0) {
                auto *shadow = new FrameShadow;
                setUp(shadow);
                ours = turn(&window, panel, shadow, image);
            } else {
                auto *shadow = new QGraphicsDropShadowEffect;
                setUp(shadow);
                theirs = turn(&window, panel, shadow, image);
            }
        }
        kept.push_back(ours);
        qts.push_back(theirs);
        ratios.push_back(ours / theirs);
    }
    std::printf("kept shadow  per repaint: median %.3f ms\n", median(kept) / 1e6);
    std::printf("Qt's shadow  per repaint: median %.3f ms\n", median(qts) / 1e6);
    std::printf("kept / Qt's: median %.3f (range %.3f - %.3f, %d pairs)\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), pairs);
    return 0;
}
