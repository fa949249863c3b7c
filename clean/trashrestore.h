#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cleanrecord.h"

// Puts an item of the clean record back from the trash to its original
// place.  Nothing at the original place is ever replaced.
class TrashRestore
{
public:
    enum class Outcome {
        PutBack,
        PlaceTaken, // something of that name is at the original place now
        NotInTrash, // emptied, restored by hand, or its trash slot holds another item
        InPlace, // it never left: noted, then the clean stopped before it moved
        Failed, // anything else; `why` says what
    };

    virtual ~TrashRestore() = default;

    // Moves the item of `entry` back.  Only PutBack changes anything; for
    // Failed, `why` gets a message for developers.
    virtual Outcome putBack(const CleanRecord::Entry &entry, std::string &why) = 0;

    // The account folders that the settings name (native bytes).  Once set,
    // the freedesktop trash puts an item back only below one of them
    // (compared by real path; set before the first putBack), so that a
    // forged record puts nothing anywhere else; Failed otherwise.
    void setAccountFolders(std::vector<std::string> folders) { m_accounts = std::move(folders); }

    // This platform's own.
    static std::unique_ptr<TrashRestore> forPlatform();

protected:
    std::vector<std::string> m_accounts;
};
