#pragma once

#include <vector>

#include <QDialog>

#include "history.h"

class QTreeWidget;
class Window;

// The past cleans from the history file, newest first: when, how each was
// started, per account what moved (items and bytes), and every item that
// was refused with its reason.  A plain dialog with one list, read by
// keyboard and screen reader as it is.
class HistoryDialog : public QDialog
{
    Q_OBJECT

public:
    // `entries` oldest first, as History::read gives them; texts in the
    // language of `window`, which is also the parent.
    HistoryDialog(const std::vector<History::Entry> &entries, Window *window);

    // One clean as it is listed: the heading line, then a line per account
    // and per refusal.
    static QStringList linesFor(const History::Entry &entry, const Window &window);

private:
    QTreeWidget *m_list = nullptr;
};
