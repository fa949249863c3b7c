#include "trashinfo.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "uniquefd.h"

namespace TrashInfo {

namespace {

// Numbered names are tried first because they read well in a file manager;
// past these a random suffix keeps the search short however many items of the
// same name are already in the trash.
constexpr int numberedAttempts = 4;
// An extension longer than this is taken as part of the name.
constexpr std::size_t longestExtension = 16;

bool keptAsIs(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '/':
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string encodePath(const std::string &path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size() + path.size() / 4);
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (keptAsIs(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string fileText(const std::string &path, std::time_t when)
{
    struct tm local;
    char date[32] = "";
    if (localtime_r(&when, &local))
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::string text = "[Trash Info]\nPath=";
    text += encodePath(path);
    text += "\nDeletionDate=";
    text += date;
    text += '\n';
    return text;
}

std::string nameInTrash(const std::string &name, int attempt, std::size_t maxBytes,
                        std::uint64_t random)
{
    std::string stem = name;
    std::string extension;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= longestExtension) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }

    std::string suffix;
    if (attempt > 0 && attempt < numberedAttempts) {
        suffix = "." + std::to_string(attempt + 1);
    } else if (attempt >= numberedAttempts) {
        static const char letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        suffix = ".";
        for (int i = 0; i < 8; ++i) {
            suffix += letters[random % 36];
            random /= 36;
        }
    }

    if (stem.size() + suffix.size() + extension.size() > maxBytes) {
        if (suffix.size() + extension.size() >= maxBytes) {
            // Only a tiny limit gets here; the extension goes first.
            extension.clear();
        }
        const std::size_t room = maxBytes > suffix.size() + extension.size()
            ? maxBytes - suffix.size() - extension.size()
            : 0;
        std::size_t cut = std::min(room, stem.size());
        // Back up to the start of a UTF-8 character (continuation bytes are
        // 10xxxxxx), so a shortened valid name stays valid.
        while (cut > 0 && cut < stem.size()
               && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.resize(cut);
        if (stem.empty() && suffix.empty())
            suffix = "_";
    }
    return stem + suffix + extension;
}

std::string storedPath(int infoDir, const std::string &name)
{
    UniqueFd fd(openat(infoDir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return {};
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || text.size() > 65536)
            break;
        text.append(buffer, std::size_t(n));
    }
    const std::size_t at = text.find("\nPath=");
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + 6;
    return text.substr(start, text.find('\n', start) - start);
}

} // namespace TrashInfo
