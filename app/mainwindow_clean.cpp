#include "mainwindow.h"

#include "error.h"

// Temporary: the cleaning run is not built yet.  A clean press reports the
// usual failure warning until it is.
void MainWindow::justdoit()
{
    throw Error(QStringLiteral("cleaning run not built yet"));
}

void MainWindow::callback(int v)
{
    Q_UNUSED(v)
}
