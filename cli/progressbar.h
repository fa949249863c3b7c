#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// A one-line bar on standard error, redrawn in place: items and bytes done
// of the total.  Draws nothing unless enabled (a terminal, and not quiet).
class ProgressBar
{
public:
    ProgressBar(bool enabled, qint64 items, quint64 bytes);
    // Ends the line, if anything was drawn.
    ~ProgressBar();
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;

    void show(qint64 items, quint64 bytes);

private:
    bool m_enabled;
    bool m_drawn = false;
    qint64 m_items;
    quint64 m_bytes;
    QElapsedTimer m_sinceDrawn;
};
