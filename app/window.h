#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QStringList>

class QLabel;
class QPropertyAnimation;

// The frameless, shadowed, draggable, fading base of both windows.  Its
// content comes from a Designer form loaded at run time; the form must hold a
// `mainFrame` (gets the shadow) and a label `lab_info` (the status line).
class Window : public QMainWindow
{
    Q_OBJECT

public:
    explicit Window(QWidget *parent = nullptr);

    // Every message of the program goes through one of these two: the text in
    // a pale red (warning) or pale green (success) box.
    void setWarninginfo(const QString &text);
    void setSuccessinfo(const QString &text);

    // Fades the window in over 250 ms, replacing any earlier animation.
    void doFadeIn();
    // Fades the window out over 250 ms and closes it when the fade has run to
    // its end.  A call during a fade restarts it from fully opaque.
    void doFadeOut();

protected:
    // Loads the form at `path` onto this window.  Throws Error naming the file
    // when it is missing or unreadable, or naming the first widget of
    // `requiredWidgets` (and of "mainFrame", "lab_info") that it lacks.
    void loadForm(const QString &path, const QStringList &requiredWidgets);

    // A widget of the loaded form by object name; loadForm has checked it.
    template<typename T>
    T *formWidget(const QString &name) const
    {
        return findChild<T *>(name);
    }

    void _frame();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setInfo(const QString &styleSheet, const QString &text);

    bool m_drag = false;
    QPoint m_DragPosition;
    QPropertyAnimation *animation = nullptr;
    QLabel *m_info = nullptr;
};
