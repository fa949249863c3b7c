#include "recycledrestore.h"

#include <cstdint>

#include "error.h"

namespace {

using Outcome = TrashRestore::Outcome;

// `size` bytes at `at`, least significant first.
std::uint64_t little(const std::string &bytes, std::size_t at, int size)
{
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    return value;
}

QString utf16At(const std::string &bytes, std::size_t at, std::size_t maxUnits)
{
    QString text;
    for (std::size_t i = 0; i < maxUnits && at + 2 * i + 1 < bytes.size(); ++i) {
        const char16_t unit = char16_t(static_cast<unsigned char>(bytes[at + 2 * i])
                                       | static_cast<unsigned char>(bytes[at + 2 * i + 1]) << 8);
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    return text;
}

std::size_t lastSeparator(const std::string &path)
{
    return path.find_last_of("\\/");
}

// The same place, as Windows compares names.
bool samePath(const QString &a, const QString &b)
{
    QString left = a;
    QString right = b;
    left.replace(QLatin1Char('/'), QLatin1Char('\\'));
    right.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return left.compare(right, Qt::CaseInsensitive) == 0;
}

} // namespace

RecycledTrashRestore::RecycledTrashRestore(std::unique_ptr<RecycledShell> shell)
    : m_shell(std::move(shell))
{ }

std::optional<QString> RecycledTrashRestore::originalPath(const std::string &info)
{
    if (info.size() < 24)
        return std::nullopt;
    const std::uint64_t version = little(info, 0, 8);
    QString path;
    if (version == 1 && info.size() >= 24 + 2 * 260) {
        path = utf16At(info, 24, 260);
    } else if (version == 2 && info.size() >= 28) {
        const std::uint64_t units = little(info, 24, 4);
        if (units == 0 || 28 + 2 * units > info.size())
            return std::nullopt;
        path = utf16At(info, 28, units);
    } else {
        return std::nullopt;
    }
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

bool RecycledTrashRestore::placeReady(const std::string &root, const std::string &folder)
{
    const QString below = QString::fromStdString(folder);
    const QString account = QString::fromStdString(root);
    const bool inside = !account.isEmpty() && below.size() > account.size()
        && samePath(below.left(account.size()), account)
        && (below.at(account.size()) == QLatin1Char('\\')
            || below.at(account.size()) == QLatin1Char('/'));
    // Without its account folder the item has no place to go back to.
    if (!inside || !m_shell->exists(root))
        throw Error("the account folder of " + folder + " is not there");
    std::size_t at = root.size() + 1;
    while (at <= folder.size()) {
        const std::size_t end = std::min(folder.find_first_of("\\/", at), folder.size());
        const std::string step = folder.substr(0, end);
        at = end + 1;
        if (!m_shell->exists(step))
            m_shell->makeFolder(step);
        else if (m_shell->isLink(step))
            return false;
    }
    return true;
}

std::optional<std::string> RecycledTrashRestore::foundInBin(const std::string &original)
{
    std::optional<std::string> found;
    std::uint64_t latest = 0;
    for (const std::string &item : m_shell->binItems(original)) {
        const std::size_t slash = lastSeparator(item);
        if (slash == std::string::npos || item.compare(slash + 1, 2, "$R") != 0)
            continue;
        std::string info = item;
        info[slash + 2] = 'I';
        const std::optional<std::string> bytes = m_shell->readFile(info);
        const std::optional<QString> recorded = bytes ? originalPath(*bytes) : std::nullopt;
        if (!recorded || !samePath(*recorded, QString::fromStdString(original)))
            continue;
        // The deletion time, a FILETIME after the size.
        const std::uint64_t deleted = little(*bytes, 16, 8);
        if (!found || deleted > latest) {
            found = item;
            latest = deleted;
        }
    }
    return found;
}

Outcome RecycledTrashRestore::putBack(const CleanRecord::Entry &entry, std::string &why)
{
    if (entry.pending()) {
        // Noted before it moved: it never left, or a kill came between its
        // move and its line, and only the bin's own "$I…" files tell where.
        try {
            if (m_shell->exists(entry.original))
                return Outcome::InPlace;
            const std::optional<std::string> location = foundInBin(entry.original);
            if (!location)
                return Outcome::NotInTrash;
            CleanRecord::Entry found = entry;
            found.location = *location;
            return putBack(found, why);
        } catch (const Error &error) {
            why = error.what();
            return Outcome::Failed;
        }
    }
    const std::size_t binSlash = lastSeparator(entry.location);
    const std::size_t placeSlash = lastSeparator(entry.original);
    if (binSlash == std::string::npos || entry.location.compare(binSlash + 1, 2, "$R") != 0
        || placeSlash == std::string::npos) {
        why = "not an item of the Recycle Bin: " + entry.location;
        return Outcome::Failed;
    }
    std::string info = entry.location;
    info[binSlash + 2] = 'I';
    const std::string folder = entry.original.substr(0, placeSlash);
    const std::string name = entry.original.substr(placeSlash + 1);
    try {
        if (!m_shell->exists(entry.location))
            return Outcome::NotInTrash;
        // Restored by hand, or emptied and the name given to another item:
        // only an "$I…" file that names our place lets the item go back.
        const std::optional<std::string> bytes = m_shell->readFile(info);
        const std::optional<QString> recorded = bytes ? originalPath(*bytes) : std::nullopt;
        if (!recorded || !samePath(*recorded, QString::fromStdString(entry.original)))
            return Outcome::NotInTrash;
        if (m_shell->exists(entry.original))
            return Outcome::PlaceTaken;
        if (!placeReady(entry.root, folder)) {
            why = "a link stands on the way to " + entry.original;
            return Outcome::Failed;
        }
        const std::string got = m_shell->moveInto(entry.location, folder, name);
        // The item has left the bin either way: its "$I…" file would only
        // show an entry without a file.
        m_shell->remove(info);
        if (got != name) {
            why = "put back as " + folder + "\\" + got + ": its place was taken at the last moment";
            return Outcome::Failed;
        }
        return Outcome::PutBack;
    } catch (const Error &error) {
        why = error.what();
        return Outcome::Failed;
    }
}
