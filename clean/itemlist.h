#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QtGlobal>

#include "folderlisting.h"

// One entry below an account folder: the account folder as the settings name
// it (native bytes; it may itself be a link), the folder below it as
// components joined with "/" (empty for the account folder itself), and the
// entry's name.  Nothing below the account folder is ever reached through a
// link, so an item is named by these parts rather than by a whole path.
struct Item
{
    std::string_view account;
    std::string_view folder;
    std::string_view name;
    // Its bytes as the scan read them with its status, where that was read
    // and gave them (ItemSize takes them as they are); -1 otherwise.
    qint64 size = -1;
    // The folder that held it when it was scanned, where known: the move
    // refuses an item whose folder has since been put in another's place.
    FolderId folderId {};
    // The item's own identity, for a folder that goes whole, where known.
    FolderId id {};

    // The whole path, joined with the platform's separator.
    std::string path() const;
};

// The expired items of one account, in the order the scan found them.  Each
// folder's path is stored once and each name once, in blocks that never
// move, so that a million items cost little more than their names.
class ItemList
{
public:
    explicit ItemList(std::string account = {});
    ItemList(ItemList &&) noexcept;
    ItemList &operator=(ItemList &&) noexcept;
    ~ItemList();

    const std::string &account() const { return m_account; }
    // For a list made empty: the account folder its items lie in.
    void setAccount(std::string account) { m_account = std::move(account); }

    // Appends `name` in `folder` (relative to the account, "/" between
    // components), with its bytes where known (Item::size), which the scan
    // found in the folder `id`.  Consecutive items of one folder share its
    // stored path; a folder keeps the first identity it was given.
    // `itemId` is the entry's own, for a folder that goes whole; only lists
    // given one pay for keeping them.
    void add(std::string_view folder, std::string_view name, qint64 size = -1, FolderId id = {},
             FolderId itemId = {});

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    class const_iterator
    {
    public:
        Item operator*() const;
        const_iterator &operator++();
        bool operator!=(const const_iterator &other) const { return m_index != other.m_index; }
        bool operator==(const const_iterator &other) const { return m_index == other.m_index; }

    private:
        friend class ItemList;
        const ItemList *m_list = nullptr;
        std::size_t m_index = 0;
        std::size_t m_block = 0;
        std::size_t m_offset = 0;
        std::size_t m_run = 0;
    };
    const_iterator begin() const;
    const_iterator end() const;

private:
    // A stretch of consecutive items in one folder.
    struct Run
    {
        std::size_t firstItem;
        std::uint32_t folder;
    };
    struct Block
    {
        std::unique_ptr<char[]> bytes;
        std::size_t used = 0;
        std::size_t capacity = 0;
    };

    std::string m_account;
    std::vector<std::string> m_folders;
    std::vector<FolderId> m_folderIds; // beside m_folders
    std::vector<FolderId> m_itemIds; // by item, up to the last one given
    std::vector<Run> m_runs;
    // Names, each followed by a zero byte (no file name holds one).
    std::vector<Block> m_blocks;
    void keepSize(qint64 size);
    qint64 sizeAt(std::size_t index) const;

    // Item::size of the items, from the first whose size is known, in
    // blocks that never move, so that a million of them cost 4 MB and are
    // never copied; a size of 4 GB or more is not kept.
    std::vector<std::unique_ptr<std::uint32_t[]>> m_sizeBlocks;
    std::size_t m_sized = 0;
    std::size_t m_size = 0;
};
