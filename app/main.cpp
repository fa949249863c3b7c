#include <cstdio>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

#include "error.h"
#include "geometrydump.h"
#include "mainwindow.h"
#include "qtcompat.h"
#include "runningmark.h"

int main(int argc, char **argv)
{
    // The icon tree lives in a static library: register it before any form
    // that refers to it is loaded.
    Q_INIT_RESOURCE(icons);

    // Crisp frameless windows at 150 % and 200 %.
    QtCompat::scaleWithTheScreen();

    // For the whole run: the installer waits for its end.
    const RunningMark running;

    // Arguments are ignored: the application sees only the program's name.
    int appArgc = 1;
    char *appArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    char fallbackName[] = "chatsweep";
    if (!appArgv[0])
        appArgv[0] = fallbackName;
    // Nothing here draws with OpenGL: without this Qt loads its GLX
    // integration under X as the first window opens, half the instructions
    // to the first frame.  The user's own choice stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(appArgc, appArgv);
    // Names the user's own settings folder (~/.config/chatsweep) whatever
    // the program file is called.
    QCoreApplication::setApplicationName(QStringLiteral("chatsweep"));
    // Where its widgets are, for tests that click them (off unless asked).
    GeometryDump::installIfAsked(&app);
    // The desktop's menu entry and our windows are then one program to the
    // task bar, which shows the entry's name and icon.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(CHATSWEEP_DESKTOP_ENTRY));

    // The forms sit beside the program, wherever it was started from;
    // ProgramFiles decides from there where config.json and the record live.
    const QString working_dir = QCoreApplication::applicationDirPath();

    try {
        MainWindow window(working_dir);
        app.exec();
    } catch (const Error &error) {
        std::fprintf(stderr, "chatsweep: %s\n", error.what());
        return 1;
    }
    // Not reached in practice: closing the main window ends the process.
    return 0;
}
