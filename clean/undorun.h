#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "cleanrecord.h"
#include "configfile.h"
#include "trashrestore.h"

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
        // Noted by a clean that stopped before moving them: nothing to do,
        // and nothing the user lost.
        int inPlace = 0;
        // Ended early because a stop was asked for, with items still to do.
        bool stopped = false;
    };

    explicit UndoRun(const QString &recordPath,
                     std::unique_ptr<TrashRestore> back = TrashRestore::forPlatform());

    // The account folders that the settings name: items go back only below
    // them, and run() first removes the info files that a clean stopped
    // mid-move left without their item in their trashes.  Not set, the
    // record's own account folders are trusted, and nothing is swept.
    void setAccountFolders(std::vector<std::string> folders);
    // The account folders of a settings document, as the clean reads them;
    // none when it has no list of them.
    static std::vector<std::string> accountFoldersOf(const Document &config);

    // Reads the record.  Throws Error when it exists but cannot be read.
    void load();
    int total() const { return int(m_offsets.size()); }

    // Called after each item with the number handled so far.
    void setProgress(std::function<void(int handled)> progress);
    // Asked after each item: true stops the undo there, with the record
    // still holding every item not yet back, for the next undo.
    void setStopAsked(std::function<bool()> stopAsked) { m_stopAsked = std::move(stopAsked); }

    // Puts the items back, the last moved first, noting each in the record
    // as it goes.  Afterwards the record is gone, unless some item failed for
    // another reason than its place or its absence: then it holds just
    // those, to be tried again; an undo stopped early leaves it with every
    // item still to do.  Never throws for one item; throws Error when
    // another instance is cleaning or undoing (it holds the lock beside the
    // record), or the record cannot be written (both before anything
    // moves) or replaced.
    Summary run();

private:
    QString m_path;
    std::unique_ptr<TrashRestore> m_back;
    std::vector<std::string> m_accounts;
    // Where each item's line begins in the record.
    std::vector<std::uint64_t> m_offsets;
    std::function<void(int)> m_progress;
    std::function<bool()> m_stopAsked;
};
