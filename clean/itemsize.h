#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QtGlobal>

struct Item;

// What an item takes on disk as the file manager counts it: a file its size,
// a folder the sizes of everything under it.  Links are never followed (a
// link counts as the link itself), and a file reached twice through hard
// links is counted once per walk.
class ItemSize
{
public:
    // `checkpoint` is called every few hundred entries, so that a walk can be
    // given up (by throwing) when its result is no longer wanted.
    explicit ItemSize(std::function<void()> checkpoint = {});
    ~ItemSize();
    ItemSize(const ItemSize &) = delete;
    ItemSize &operator=(const ItemSize &) = delete;

    // Bytes of the item at `path` (native bytes), counting no file this object
    // has counted before.  An item that vanished meanwhile counts as 0; throws
    // Error when a folder on the way cannot be read.
    quint64 of(const std::string &path);
    // The same for an item of a scan: the bytes the scan read with its
    // status where it kept them (Item::size, a file of one name), else
    // looked up: below its account folder nothing on the way is followed
    // through a link (where the platform has folder descriptors), and an
    // item whose way holds one now counts as 0, as one that vanished.
    quint64 of(const Item &item);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
