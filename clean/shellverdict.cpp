#include "shellverdict.h"

ShellVerdict::ShellVerdict(std::size_t items)
    : m_states(items, State::Waiting)
{ }

bool ShellVerdict::inUse(std::int32_t code)
{
    switch (std::uint32_t(code)) {
    case 0x80070020: // HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)
    case 0x80070021: // HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION)
    case 0x800704C8: // HRESULT_FROM_WIN32(ERROR_USER_MAPPED_FILE)
    case 0x80270027: // COPYENGINE_E_SHARING_VIOLATION_SRC
        return true;
    default:
        return false;
    }
}

void ShellVerdict::fail(Why why, std::int32_t code)
{
    if (m_failure || m_next >= m_states.size())
        return;
    m_failure = Failure {m_next, why, code};
    m_states[m_next] = State::Failed;
    for (std::size_t i = m_next + 1; i < m_states.size(); ++i)
        m_states[i] = State::Stayed;
}

bool ShellVerdict::preDelete(std::ptrdiff_t index, std::uint32_t flags)
{
    if (m_failure)
        return false;
    // An item out of turn may be a part of a folder that the shell takes
    // apart to delete it piece by piece, or one it skipped without a word:
    // either way the batch no longer goes as queued.
    if (index < 0 || std::size_t(index) != m_next) {
        fail(Why::Unexpected, 0);
        return false;
    }
    if (!(flags & recycleFlag)) {
        fail(Why::WouldDelete, 0);
        return false;
    }
    return true;
}

bool ShellVerdict::postDelete(std::ptrdiff_t index, std::int32_t result, bool recycled)
{
    if (m_failure)
        return false;
    if (index < 0 || std::size_t(index) != m_next) {
        fail(Why::Unexpected, 0);
        return false;
    }
    // A success code alone is not enough: "skipped" and "deleted for good"
    // are successes too; only a named item in the bin is a move.
    if (result < 0) {
        fail(Why::ItemFailed, result);
        return false;
    }
    if (!recycled) {
        fail(Why::NotRecycled, result);
        return false;
    }
    m_states[m_next++] = State::Moved;
    return true;
}

void ShellVerdict::finish(std::int32_t result, bool aborted)
{
    if (result < 0 || aborted)
        fail(Why::Cancelled, result < 0 ? result : 0);
    else
        fail(Why::NoReport, 0);
}
