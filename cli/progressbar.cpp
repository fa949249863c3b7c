#include "progressbar.h"

#include <algorithm>
#include <cstdio>

#include "estimate.h"
#include "terminal.h"

ProgressBar::ProgressBar(bool enabled, qint64 items, quint64 bytes)
    : m_enabled(enabled)
    , m_items(items)
    , m_bytes(bytes)
{ }

ProgressBar::~ProgressBar()
{
    if (m_drawn) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
}

void ProgressBar::show(qint64 items, quint64 bytes)
{
    if (!m_enabled)
        return;
    // A terminal redrawn for each of a million items would be the slow part.
    const bool last = items >= m_items;
    if (m_drawn && !last && m_sinceDrawn.isValid() && m_sinceDrawn.elapsed() < 100)
        return;
    m_sinceDrawn.start();
    const QString counts = QStringLiteral(" %1/%2 items, %3/%4")
                               .arg(items)
                               .arg(m_items)
                               .arg(Estimate::sizeText(bytes), Estimate::sizeText(m_bytes));
    const int room = std::max(10, Terminal::width() - int(counts.size()) - 3);
    const double share = m_items > 0 ? double(items) / double(m_items) : 1.0;
    const int full = std::clamp(int(share * room), 0, room);
    const QString bar = QStringLiteral("\r[") + QString(full, QLatin1Char('#'))
        + QString(room - full, QLatin1Char(' ')) + QLatin1Char(']') + counts;
    std::fputs(bar.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    m_drawn = true;
}
