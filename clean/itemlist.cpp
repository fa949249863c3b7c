#include "itemlist.h"

#include <algorithm>
#include <cstring>

namespace {

#ifdef _WIN32
constexpr char separator = '\\';
#else
constexpr char separator = '/';
#endif

// Large enough that the blocks' own bookkeeping is lost in the noise, small
// enough that the last, partly filled one does not matter either.
constexpr std::size_t blockBytes = 64 * 1024;

} // namespace

std::string Item::path() const
{
    std::string result;
    result.reserve(account.size() + folder.size() + name.size() + 2);
    result.append(account);
    if (!folder.empty()) {
        result += separator;
        for (const char c : folder)
            result += c == '/' ? separator : c;
    }
    result += separator;
    result.append(name);
    return result;
}

ItemList::ItemList(std::string account)
    : m_account(std::move(account))
{ }

ItemList::ItemList(ItemList &&) noexcept = default;
ItemList &ItemList::operator=(ItemList &&) noexcept = default;
ItemList::~ItemList() = default;

namespace {

constexpr std::size_t sizesPerBlock = 4096;
constexpr std::uint32_t unknownSize = 0xffffffffu;

} // namespace

void ItemList::keepSize(qint64 size)
{
    const bool known = size >= 0 && size < qint64(unknownSize);
    if (!known && m_sized == 0)
        return;
    while (m_sized <= m_size) {
        if (m_sized % sizesPerBlock == 0)
            m_sizeBlocks.emplace_back(new std::uint32_t[sizesPerBlock]);
        m_sizeBlocks.back()[m_sized % sizesPerBlock]
            = m_sized == m_size && known ? std::uint32_t(size) : unknownSize;
        ++m_sized;
    }
}

qint64 ItemList::sizeAt(std::size_t index) const
{
    if (index >= m_sized)
        return -1;
    const std::uint32_t size = m_sizeBlocks[index / sizesPerBlock][index % sizesPerBlock];
    return size == unknownSize ? -1 : qint64(size);
}

void ItemList::add(std::string_view folder, std::string_view name, qint64 size, FolderId id,
                   FolderId itemId)
{
    keepSize(size);
    if (itemId.known()) {
        m_itemIds.resize(m_size);
        m_itemIds.push_back(itemId);
    }

    if (m_runs.empty() || m_folders[m_runs.back().folder] != folder) {
        // Folders come in stretches, and there are few of them.
        const auto known = std::find(m_folders.begin(), m_folders.end(), folder);
        const auto index = std::uint32_t(known - m_folders.begin());
        if (known == m_folders.end()) {
            m_folders.emplace_back(folder);
            m_folderIds.push_back(id);
        }
        m_runs.push_back({m_size, index});
    }

    const std::size_t needed = name.size() + 1;
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < needed) {
        Block block;
        block.capacity = std::max(blockBytes, needed);
        block.bytes.reset(new char[block.capacity]);
        m_blocks.push_back(std::move(block));
    }
    Block &block = m_blocks.back();
    std::memcpy(block.bytes.get() + block.used, name.data(), name.size());
    block.bytes[block.used + name.size()] = 0;
    block.used += needed;
    ++m_size;
}

ItemList::const_iterator ItemList::begin() const
{
    const_iterator it;
    it.m_list = this;
    return it;
}

ItemList::const_iterator ItemList::end() const
{
    const_iterator it;
    it.m_list = this;
    it.m_index = m_size;
    return it;
}

Item ItemList::const_iterator::operator*() const
{
    const Block &block = m_list->m_blocks[m_block];
    const char *name = block.bytes.get() + m_offset;
    const std::uint32_t folder = m_list->m_runs[m_run].folder;
    return {m_list->m_account,
            m_list->m_folders[folder],
            std::string_view(name, std::strlen(name)),
            m_list->sizeAt(m_index),
            m_list->m_folderIds[folder],
            m_index < m_list->m_itemIds.size() ? m_list->m_itemIds[m_index] : FolderId {}};
}

ItemList::const_iterator &ItemList::const_iterator::operator++()
{
    const Block *block = &m_list->m_blocks[m_block];
    m_offset += std::strlen(block->bytes.get() + m_offset) + 1;
    if (m_offset >= block->used) {
        ++m_block;
        m_offset = 0;
    }
    ++m_index;
    if (m_run + 1 < m_list->m_runs.size() && m_list->m_runs[m_run + 1].firstItem == m_index)
        ++m_run;
    return *this;
}
