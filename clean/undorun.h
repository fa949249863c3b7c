#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "cleanrecord.h"
#include "trashback.h"

// Puts back every item the last clean moved, from its record, on the calling
// thread.  Items whose place is taken, or which are no longer in the trash,
// are left where they are and counted.
class UndoRun
{
public:
    struct Summary
    {
        int files = 0; // put back
        int folders = 0;
        int placeTaken = 0;
        int notInTrash = 0;
        int failed = 0;
    };

    explicit UndoRun(const QString &recordPath,
                     std::unique_ptr<TrashBack> back = TrashBack::forPlatform());

    // Reads the record.  Throws Error when it exists but cannot be read.
    void load();
    int total() const { return int(m_entries.size()); }

    // Called after each item with the number handled so far.
    void setProgress(std::function<void(int handled)> progress);

    // Puts the items back, the last moved first, noting each in the record
    // as it goes.  Afterwards the record is gone, unless some item failed for
    // another reason than its place or its absence: then it holds just
    // those, to be tried again.  Never throws for one item; throws Error when
    // the record cannot be written (before anything moves) or replaced.
    Summary run();

private:
    QString m_path;
    std::unique_ptr<TrashBack> m_back;
    std::vector<CleanRecord::Entry> m_entries;
    std::function<void(int)> m_progress;
};
