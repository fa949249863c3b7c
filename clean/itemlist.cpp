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

void ItemList::add(std::string_view folder, std::string_view name, qint64 size)
{
    if (size >= 0 && m_sizes.size() < m_size)
        m_sizes.resize(m_size, -1);
    if (size >= 0 || !m_sizes.empty())
        m_sizes.push_back(size);

    if (m_runs.empty() || m_folders[m_runs.back().folder] != folder) {
        // Folders come in stretches, and there are few of them.
        const auto known = std::find(m_folders.begin(), m_folders.end(), folder);
        const auto index = std::uint32_t(known - m_folders.begin());
        if (known == m_folders.end())
            m_folders.emplace_back(folder);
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
    return {m_list->m_account, m_list->m_folders[m_list->m_runs[m_run].folder],
            std::string_view(name, std::strlen(name)),
            m_index < m_list->m_sizes.size() ? m_list->m_sizes[m_index] : -1};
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
