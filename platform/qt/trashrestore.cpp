// Where the recycle bin gives no way to name one item for putting it back,
// an undo reports every item as failed and keeps the record.

#include "trashrestore.h"

namespace {

class UnsupportedTrashRestore : public TrashRestore
{
public:
    Outcome putBack(const CleanRecord::Entry &entry, std::string &why) override
    {
        why = "putting items back is not supported here: " + entry.original;
        return Outcome::Failed;
    }
};

} // namespace

std::unique_ptr<TrashRestore> TrashRestore::forPlatform()
{
    return std::make_unique<UnsupportedTrashRestore>();
}
