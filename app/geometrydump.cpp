#include "geometrydump.h"

#include <QApplication>
#include <QEvent>
#include <QSaveFile>
#include <QWidget>
#include <QtGlobal>

#include <cstdio>

void GeometryDump::installIfAsked(QApplication *app)
{
    const QString path = qEnvironmentVariable("CHATSWEEP_GEOMETRY_FILE");
    if (!path.isEmpty())
        app->installEventFilter(new GeometryDump(path, app));
}

GeometryDump::GeometryDump(const QString &path, QApplication *app)
    : QObject(app)
    , m_path(path)
{
    // One write for the many events of a layout settling.
    m_soon.setSingleShot(true);
    m_soon.setInterval(20);
    connect(&m_soon, &QTimer::timeout, this, &GeometryDump::write);
}

bool GeometryDump::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        if (watched->isWidgetType())
            m_soon.start();
        break;
    default:
        break;
    }
    return false;
}

void GeometryDump::write() const
{
    QByteArray lines;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        // The native id only of a window that has one: asking for it would
        // make one.
        if (!window->isVisible() || !window->internalWinId())
            continue;
        const qreal ratio = window->devicePixelRatioF();
        const QByteArray id = QByteArray::number(quint64(window->internalWinId()));
        const QList<QWidget *> widgets = window->findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            // A window of its own (the settings window has the main one as
            // its parent) is listed under its own id.
            if (widget->objectName().isEmpty() || !widget->isVisible()
                || widget->window() != window)
                continue;
            const QRect box(widget->mapTo(window, QPoint(0, 0)), widget->size());
            lines += id + ' ' + widget->objectName().toUtf8();
            for (int value : {box.x(), box.y(), box.width(), box.height()})
                lines += ' ' + QByteArray::number(qRound(value * ratio));
            lines += '\n';
        }
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size() || !file.flush()
        || !file.commit()) {
        std::fprintf(stderr, "chatsweep: cannot write %s: %s\n", qPrintable(m_path),
                     qPrintable(file.errorString()));
    }
}
