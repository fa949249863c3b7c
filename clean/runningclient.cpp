#include "runningclient.h"

#include <cctype>

namespace RunningClient {

namespace {

std::function<std::optional<std::string>()> &probe()
{
    static std::function<std::optional<std::string>()> instead;
    return instead;
}

bool sameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i]))
            != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

// Each platform's own look at its process list.
std::optional<std::string> findOnSystem();

bool isClientName(std::string_view name)
{
    return sameLetters(name, "WeChat.exe") || sameLetters(name, "Weixin.exe") || name == "wechat";
}

std::optional<std::string> find()
{
    if (probe())
        return probe()();
    return findOnSystem();
}

void setProbe(std::function<std::optional<std::string>()> instead)
{
    probe() = std::move(instead);
}

} // namespace RunningClient
