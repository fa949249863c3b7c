#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Whether the chat client is running.  A running client holds some of its
// files open, and on Windows a file or a month folder in use cannot be
// moved, so a clean asks the user to close it first.
namespace RunningClient {

// True for the name of one of the client's own processes: "WeChat.exe" and
// "Weixin.exe" (the 4.x editions) in any case, and "wechat", the native
// Linux client.
bool isClientName(std::string_view name);

// The process name of a running client, or nothing.  Never throws: a process
// list that cannot be read says nothing.  One implementation per platform
// (clientprocess.cpp in platform/windows/ and platform/posix/).
std::optional<std::string> find();

// For tests: find() returns what `probe` returns instead of looking; an
// empty function looks again.
void setProbe(std::function<std::optional<std::string>()> probe);

} // namespace RunningClient
