#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

// The two texts of a freedesktop.org trash entry that must be exactly right
// for the item to come back under its own name: the info file, and the name
// the item gets in the trash's files/ folder.
namespace TrashInfo {

// `path` percent-encoded for a Path= line: every byte other than letters,
// digits, "/" and -_.!~*'() becomes %XX, so newlines, "%" and the bytes of a
// name that is not UTF-8 all survive the round trip.
std::string encodePath(const std::string &path);

// The whole info file for an item stored as `path` (absolute in the home
// trash, relative to the top folder in a top-directory trash), deleted at
// `when`, written in local time.
std::string fileText(const std::string &path, std::time_t when);

// The Path= value of the info file `name` in the open info/ folder
// `infoDir`, as stored (encoded); empty when the file cannot be read, is a
// link, or has no such line.  Reads no more than about 64 KiB.
std::string storedPath(int infoDir, const std::string &name);

// How many names nameInTrash hands out for one item before giving up.
constexpr int attempts = 24;

// The name to try in files/ for an item called `name`: attempt 0 is the name
// itself, the next few add ".2", ".3", ..., and later ones a random suffix
// taken from `random`, always before a short extension so that the trash
// still shows the kind of file.  The result is at most `maxBytes` long; a
// longer name loses bytes from its stem, never in the middle of a UTF-8
// character.
std::string nameInTrash(const std::string &name, int attempt, std::size_t maxBytes,
                        std::uint64_t random);

} // namespace TrashInfo
