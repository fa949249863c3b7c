#pragma once

#include <map>
#include <set>
#include <string>

// Small helpers for fixtures whose names are native bytes: raw bytes on Unix
// (QString cannot hold a name that is not UTF-8), UTF-8 on Windows.  Each
// returns an empty string on success and a message otherwise, for QVERIFY2.
namespace FixtureTree {

std::string writeFile(const std::string &path, const std::string &content);
// A new folder (an existing one is a failure) with the mode bits `mode`,
// where the system has them.
std::string makeFolder(const std::string &path, unsigned mode = 0755);
// Fails where the system has no symbolic links (TestSystem::hasSymbolicLinks).
std::string makeLink(const std::string &target, const std::string &path);
// Sets the modification (and access) time to `seconds` after the epoch, and
// 123456789 nanoseconds where the file system keeps them; a link's own time
// for a link.
std::string setTime(const std::string &path, long long seconds);

// Everything that must come back from the trash unchanged, keyed by path
// relative to `root` ("" is `root` itself): kind, mode, content, link
// target and modification time (to the nanosecond where the system keeps
// it), for every entry below.  Empty when `root` does not exist (not even
// as a dangling link).
std::map<std::string, std::string> snapshot(const std::string &root);

bool exists(const std::string &path); // a link counts, dangling or not
// The names in a folder, without "." and "..".
std::set<std::string> entries(const std::string &folder);
std::string readFile(const std::string &path);

} // namespace FixtureTree
