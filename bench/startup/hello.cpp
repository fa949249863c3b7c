// A Qt hello-world, the yardstick of the program's start-up: the same
// application set-up as app/main.cpp, one label, the event loop.

#include <QApplication>
#include <QLabel>

#include "qtcompat.h"

int main(int argc, char **argv)
{
    QtCompat::scaleWithTheScreen();
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Hello, world"));
    label.show();
    return app.exec();
}
