#pragma once

#include <QApplication>
#include <QList>
#include <QWidget>

// The program's windows on show, and a way to close all but one of them
// (settings windows opened by a test, which free themselves on close).
inline QList<QWidget *> visibleWindows()
{
    QList<QWidget *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            windows.append(widget);
    }
    return windows;
}

inline void closeWindowsBut(const QWidget *keep)
{
    for (QWidget *widget : visibleWindows()) {
        if (widget != keep)
            widget->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
