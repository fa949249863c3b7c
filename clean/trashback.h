#pragma once

#include <memory>
#include <string>

#include "cleanrecord.h"

// Puts an item of the clean record back from the trash to its original
// place.  Nothing at the original place is ever replaced.
class TrashBack
{
public:
    enum class Outcome {
        PutBack,
        PlaceTaken, // something of that name is at the original place now
        NotInTrash, // emptied, restored by hand, or its trash slot holds another item
        Failed, // anything else; `why` says what
    };

    virtual ~TrashBack() = default;

    // Moves the item of `entry` back.  Only PutBack changes anything; for
    // Failed, `why` gets a message for developers.
    virtual Outcome putBack(const CleanRecord::Entry &entry, std::string &why) = 0;

    // This platform's own.
    static std::unique_ptr<TrashBack> forPlatform();
};
