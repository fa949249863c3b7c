#include "refusal.h"

#include <system_error>

namespace Refusals {

namespace {

struct Named
{
    RefusalKind kind;
    const char *name;
};

constexpr Named names[] = {
    {RefusalKind::Other, "other"},
    {RefusalKind::SourceDenied, "source_denied"},
    {RefusalKind::TrashDenied, "trash_denied"},
    {RefusalKind::TrashUnusable, "trash_unusable"},
    {RefusalKind::InUse, "in_use"},
    {RefusalKind::NoRoom, "no_room"},
    {RefusalKind::PathTooLong, "path_too_long"},
    {RefusalKind::Link, "link"},
    {RefusalKind::Changed, "changed"},
    {RefusalKind::WouldDelete, "would_delete"},
};

} // namespace

const char *name(RefusalKind kind)
{
    for (const Named &named : names) {
        if (named.kind == kind)
            return named.name;
    }
    return "other";
}

RefusalKind fromName(std::string_view name)
{
    for (const Named &named : names) {
        if (name == named.name)
            return named.kind;
    }
    return RefusalKind::Other;
}

RefusalKind ofSystemError(int error, MoveSide side)
{
    // std::errc names the POSIX numbers on every platform.
    const std::error_condition condition = std::generic_category().default_error_condition(error);
    const RefusalKind denied
        = side == MoveSide::Source ? RefusalKind::SourceDenied : RefusalKind::TrashDenied;
    if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted
        || condition == std::errc::read_only_file_system)
        return denied;
    if (condition == std::errc::no_space_on_device || condition == std::errc::too_many_links)
        return RefusalKind::NoRoom;
    if (condition == std::errc::filename_too_long)
        return RefusalKind::PathTooLong;
    if (condition == std::errc::too_many_symbolic_link_levels)
        return RefusalKind::Link;
    if (condition == std::errc::device_or_resource_busy || condition == std::errc::text_file_busy)
        return RefusalKind::InUse;
    return RefusalKind::Other;
}

RefusalKind ofShellResult(std::int32_t code)
{
    switch (std::uint32_t(code)) {
    case 0x80070020: // HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)
    case 0x80070021: // HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION)
    case 0x800704C8: // HRESULT_FROM_WIN32(ERROR_USER_MAPPED_FILE)
    case 0x80270027: // COPYENGINE_E_SHARING_VIOLATION_SRC
        return RefusalKind::InUse;
    case 0x80070005: // E_ACCESSDENIED, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)
    case 0x80070013: // HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT)
    case 0x80270002: // COPYENGINE_E_REQUIRES_ELEVATION
    case 0x80270021: // COPYENGINE_E_ACCESS_DENIED_SRC
        return RefusalKind::SourceDenied;
    case 0x80270022: // COPYENGINE_E_ACCESS_DENIED_DEST
        return RefusalKind::TrashDenied;
    case 0x800700CE: // HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)
    case 0x8027001D: // COPYENGINE_E_PATH_TOO_DEEP_SRC
    case 0x8027001E: // COPYENGINE_E_PATH_TOO_DEEP_DEST
    case 0x80270038: // COPYENGINE_E_RECYCLE_PATH_TOO_LONG
    case 0x8027003B: // COPYENGINE_E_NEWFILE_NAME_TOO_LONG
    case 0x8027003C: // COPYENGINE_E_NEWFOLDER_NAME_TOO_LONG
        return RefusalKind::PathTooLong;
    case 0x80070070: // HRESULT_FROM_WIN32(ERROR_DISK_FULL)
    case 0x80070027: // HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL)
    case 0x80270032: // COPYENGINE_E_DISK_FULL
    case 0x80270033: // COPYENGINE_E_DISK_FULL_CLEAN
    case 0x80270037: // COPYENGINE_E_RECYCLE_SIZE_TOO_BIG
        return RefusalKind::NoRoom;
    case 0x80270036: // COPYENGINE_E_RECYCLE_FORCE_NUKE
        return RefusalKind::WouldDelete;
    case 0x8027003A: // COPYENGINE_E_RECYCLE_BIN_NOT_FOUND
        return RefusalKind::TrashUnusable;
    default:
        return RefusalKind::Other;
    }
}

} // namespace Refusals
