#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Judges what the Windows shell reports, item by item, while it recycles one
// batch: nothing it announces as a deletion for good may go ahead, and an item
// counts as moved only when the shell says so for that item and names where
// it now lies in the Recycle Bin.  Items must come in the order queued, so
// that the moved ones are always the first of the batch: the first item that
// is not moved ends it, and those after it stay where they are.
//
// Knows nothing of COM, so that it runs and is tested everywhere: the caller
// hands on the flags and result codes exactly as the shell gave them.
class ShellVerdict
{
public:
    // The transfer flag with which the shell says it will recycle the item
    // rather than delete it (TSF_DELETE_RECYCLE_IF_POSSIBLE).
    static constexpr std::uint32_t recycleFlag = 0x80;
    // An item the shell reports that was never queued.
    static constexpr std::ptrdiff_t unknownItem = -1;

    enum class State {
        Waiting, // nothing heard yet
        Moved, // in the Recycle Bin
        Failed, // the item that ended the batch
        Stayed, // left where it was after the batch ended
    };
    enum class Why {
        WouldDelete, // the shell announced a deletion for good; refused
        ItemFailed, // the shell's own result for the item was a failure
        NotRecycled, // the shell called it done without naming a recycled item
        Unexpected, // the shell reported an item out of turn, or one never queued
        Cancelled, // the operation ended (aborted or failed) before the item
        NoReport, // the operation ended without a word about the item
    };
    struct Failure
    {
        std::size_t index = 0;
        Why why = Why::NoReport;
        std::int32_t code = 0; // the HRESULT that goes with it, 0 when none
    };

    // True when `code`, a result the shell gave for an item, says that
    // another program holds it open (a sharing or lock violation, in the
    // system's or the copy engine's words): the item is in use, not refused.
    static bool inUse(std::int32_t code);

    // A batch of `items` items, queued in order.
    explicit ShellVerdict(std::size_t items);

    // Before the shell removes the item at `index` (unknownItem when it is
    // not one of ours) with the transfer `flags`.  True lets it go ahead;
    // false refuses it, and the caller returns a failure to the shell so that
    // the rest of the operation is cancelled.  Refused too: any item but the
    // next one in turn, and everything once an item has failed.
    bool preDelete(std::ptrdiff_t index, std::uint32_t flags);

    // After the shell has dealt with the item at `index`: `result` is its own
    // result code, `recycled` whether it named the item it created in the
    // Recycle Bin.  True when the operation may go on.
    bool postDelete(std::ptrdiff_t index, std::int32_t result, bool recycled);

    // After the whole operation: its result code and whether the shell says
    // any part of it was aborted.  Items never heard of are settled here.
    void finish(std::int32_t result, bool aborted);

    State state(std::size_t index) const { return m_states.at(index); }
    // How many items moved; always the first ones of the batch.
    std::size_t moved() const { return m_next; }
    // The item that ended the batch; nothing when every item moved.
    const std::optional<Failure> &failure() const { return m_failure; }

private:
    // Ends the batch at the next item in turn, unless it has ended already.
    void fail(Why why, std::int32_t code);

    std::vector<State> m_states;
    std::size_t m_next = 0; // the item in turn
    std::optional<Failure> m_failure;
};
