#pragma once

#include <array>
#include <functional>

#include <QString>

#include "configfile.h"
#include "expiredscan.h"

class ItemSize;

// How much a clean would move, or has moved: items and their bytes.  A month
// folder counts as one folder, whatever it holds, as in the summary of a run.
struct Tally
{
    qint64 files = 0;
    qint64 folders = 0;
    quint64 bytes = 0;
    // The folders the scan left alone as not quite month folders; zero for
    // what a run moved.
    qint64 skippedFolders = 0;

    Tally &operator+=(const Tally &other);
};

namespace Estimate {

// Called every few hundred entries; throwing from it gives the estimate up.
using Checkpoint = std::function<void()>;

// What a clean press would move right now: the run's own planning over every
// enabled account of `config`, then the size of each item.  Throws Error
// where the clean press would fail, and whatever `checkpoint` throws.  An
// account the clean would refuse adds nothing.
Tally ofRun(const Document &config, const Checkpoint &checkpoint = {});

// The categories in the order of ExpiredScan::get_fileNum's flags.
enum Category { PictureCache, Files, Pictures, Videos };
using Flags = std::array<bool, 4>;
using ByCategory = std::array<Tally, 4>;

// One account folder (as stored in "config.json") with an age limit, per
// category; a category whose flag is off stays at zero and is not scanned.
// Throws Error, reading nothing, for a folder or age a clean would refuse.
ByCategory ofAccount(const QString &folder, qint64 day, const Flags &flags,
                     const Checkpoint &checkpoint = {});

// The items of the lists and their bytes, through `size`.
Tally ofItems(const ItemList &files, const ItemList &folders, ItemSize &size);

// Bytes in binary units with one decimal, as the desktop's file manager
// shows them: "512 B", "1.5 KB", "3.2 GB".
QString sizeText(quint64 bytes);

} // namespace Estimate
