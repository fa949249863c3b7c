#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QApplication;

// For tests that click a widget as a user does, wherever the style and the
// scale put it.  With CHATSWEEP_GEOMETRY_FILE naming a file, the program
// keeps there one line per visible named widget of its visible windows:
//
//     <window id> <object name> <x> <y> <width> <height>
//
// in device pixels relative to its window; the window id is the native one
// (the X window on X11), as xdotool names it.  The file is written anew,
// whole, soon after a widget is shown, hidden, moved or resized.
class GeometryDump : public QObject
{
    Q_OBJECT

public:
    // Watches `app`'s widgets when the variable is set; does nothing when
    // it is not.  The dump is a child of `app`.
    static void installIfAsked(QApplication *app);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    GeometryDump(const QString &path, QApplication *app);
    void write() const;

    QString m_path;
    QTimer m_soon;
};
