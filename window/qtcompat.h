#pragma once

// The few calls that Qt 5.15 and Qt 6 spell differently, in one place, so
// that the rest of the code reads the same on both.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QMouseEvent>
#include <QPoint>
#include <QString>

namespace QtCompat {

// Where the cursor was on the screen, in whole pixels.
inline QPoint globalPosition(const QMouseEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->globalPosition().toPoint();
#else
    return event->globalPos();
#endif
}

// The folder of Qt's own translations.
inline QString translationsPath()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

// Crisp frameless windows at 150 % and 200 %, at the screen's own factor (Qt
// 5 rounds 150 % up to 200 % by default).  Qt 6 always scales and keeps
// crisp pixmaps; Qt 5 must be asked, before the application object exists.
inline void scaleWithTheScreen()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

} // namespace QtCompat
