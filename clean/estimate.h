#pragma once

#include <array>
#include <functional>

#include <QString>

#include "configfile.h"
#include "expiredscan.h"
#include "tally.h"

class CleaningRun;
class ItemSize;

namespace Estimate {

// Called every few hundred entries; throwing from it gives the estimate up.
using Checkpoint = std::function<void()>;

// What a clean press would move right now: the run's own plan over every
// enabled account of `config`, the same items with the sizes the scan read.  Throws Error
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

// Each item that worker `worker` of a planned `run` would move, in the order
// it moves them (files first), with its category (the plan's own) and its
// bytes through `size`: what the estimate and the clean's ledger both count.
void eachPlanned(const CleaningRun &run, std::size_t worker, ItemSize &size,
                 const std::function<void(int category, bool folder, quint64 bytes)> &visit);
// The same summed per category.
ByCategory ofPlan(const CleaningRun &run, std::size_t worker, ItemSize &size);

// The items of the lists and their bytes, through `size`.
Tally ofItems(const ItemList &files, const ItemList &folders, ItemSize &size);

// Bytes in binary units with one decimal, as the desktop's file manager
// shows them: "512 B", "1.5 KB", "3.2 GB".
QString sizeText(quint64 bytes);

} // namespace Estimate
