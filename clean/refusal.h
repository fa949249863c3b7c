#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error.h"

// Why the Recycle Bin left an item where it was, decided where the failing
// call is known, so that the window can say it in the user's words and blame
// the right place.  An item already gone is not a refusal (Trashed::gone).
enum class RefusalKind {
    Other, // none of these; the platform's text says more
    SourceDenied, // no permission in the item's own folder (or on the item)
    TrashDenied, // no permission in the recycle bin's folders
    TrashUnusable, // no bin that could take it (none made, none on its disk)
    InUse, // another program holds it open
    NoRoom, // the bin, or the disk it lies on, is full
    PathTooLong, // longer than the system or the shell takes
    Link, // a link, or a link where a folder was: not followed
    Changed, // its account folder is no longer the one scanned
    WouldDelete, // the bin would only delete it for good
};

// Which side of a move a failing system call worked on.
enum class MoveSide { Source, Trash };

namespace Refusals {

// A stable name for the history ("source_denied", …) and back; a name not
// known (a newer version's) reads as Other.
const char *name(RefusalKind kind);
RefusalKind fromName(std::string_view name);

// The kind of a POSIX error number (errno) from a call on `side`: a
// permission error blames that side, a full disk is NoRoom, and so on.
// Other for the rest.
RefusalKind ofSystemError(int error, MoveSide side);

// The kind of an HRESULT that the Windows shell gave for an item, or a
// Win32 error code wrapped in one (HRESULT_FROM_WIN32).  A plain "access
// denied" blames the source: the shell names the bin's side apart
// (COPYENGINE_E_ACCESS_DENIED_DEST).  Other for codes not known here.
RefusalKind ofShellResult(std::int32_t code);

} // namespace Refusals

// A move that the Recycle Bin refused, with why; its message names the path
// and holds the platform's text.  Caught as Error wherever the kind does not
// matter.
class Refused : public Error
{
public:
    Refused(RefusalKind kind, const std::string &message)
        : Error(message)
        , m_kind(kind)
    { }

    RefusalKind kind() const { return m_kind; }

private:
    RefusalKind m_kind;
};
