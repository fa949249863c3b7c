#pragma once

#include <optional>

#include <QMainWindow>
#include <QPoint>
#include <QString>

#include "error.h"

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

    // A text this window shows, in its language: `source` is the Chinese
    // text, marked where it is written with QT_TR_NOOP (in a member of the
    // class) or QT_TRANSLATE_NOOP with the class's name, so that it has its
    // entry in translations/chatsweep_en.ts.  English when the user prefers
    // it and the window's form could be put into English; else `source`.
    QString shown(const char *source) const;

    // What to tell the user of config.json at `path` that failed with
    // `error`: its path, the line and column where the parser stopped when
    // it knows them, and what to do next.
    QString configProblemText(const QString &path, const Error &error) const;
    // The same for the file as it is now; nothing when it reads as a
    // settings document (with its list of accounts) or does not exist.
    std::optional<QString> configProblem(const QString &path) const;

    // Fades the window in over 250 ms, replacing any earlier animation.
    void doFadeIn();
    // Fades the window out over 250 ms and closes it when the fade has run to
    // its end.  A call during a fade restarts it from fully opaque.
    void doFadeOut();

protected:
    // Loads the form at `path` onto this window.  Throws Error naming the file
    // when it is missing or unreadable, or when it lacks the widget
    // "mainFrame" (gets the shadow) or the label "lab_info".
    void loadForm(const QString &path);

    // The widget of the loaded form named `name`, as a T.  Throws Error naming
    // the form, the widget and the type when the form has no T of that name.
    // Look each widget up once, right after loadForm.
    template<typename T>
    T *requireWidget(const QString &name) const
    {
        if (T *widget = findChild<T *>(name))
            return widget;
        throw Error(missingWidget(name, T::staticMetaObject.className()));
    }

    void _frame();

    // Shows `text` on `label` (one that wraps its words) and makes the
    // window as much taller as its layout then needs.  The forms are drawn
    // for one font size; other faces and larger desktop fonts measure text
    // larger, and a window that kept its drawn size would squeeze the label
    // under its neighbours.  Never shrinks the window, so that it does not
    // jump as texts change.
    void showGrowing(QLabel *label, const QString &text);

    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString missingWidget(const QString &name, const char *type) const;
    void scaleFonts(QWidget *root);
    // Makes the window as large as its layout needs at its width, wrapped
    // texts included; never smaller.
    void growToFit();
    void setInfo(const QString &styleSheet, const QString &text);

    bool m_english = false;
    bool m_drag = false;
    QPoint m_DragPosition;
    QPropertyAnimation *animation = nullptr;
    QString m_formPath;
    QWidget *m_frame = nullptr;
    QLabel *m_info = nullptr;
};
