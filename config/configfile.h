#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <QString>

// The settings document as read from and written to "config.json": a JSON
// object that keeps its members in file order and carries unknown members
// along.  Strings are UTF-8.
using Document = nlohmann::ordered_json;

namespace ConfigFile {

// The names of the document's members and of an account record's.
namespace Key {
inline constexpr char dataDir[] = "data_dir";
inline constexpr char users[] = "users";
inline constexpr char wechatId[] = "wechat_id";
inline constexpr char cleanDays[] = "clean_days";
inline constexpr char isClean[] = "is_clean";
inline constexpr char cleanPicCache[] = "clean_pic_cache";
inline constexpr char cleanFile[] = "clean_file";
inline constexpr char cleanPic[] = "clean_pic";
inline constexpr char cleanVideo[] = "clean_video";
inline constexpr char isTimer[] = "is_timer";
inline constexpr char timer[] = "timer";
} // namespace Key

// A document without accounts: {"data_dir": [], "users": []}.
Document emptyDocument();

// The account records of `document`: its `users` list, once every record in
// it is known to be an object with a `wechat_id` string.  Throws Error naming
// `origin` otherwise.  What the settings window and existing_user_config need.
const Document &accounts(const Document &document, const QString &origin);
// The `wechat_id` of a record that accounts() has accepted.
std::string wechatId(const Document &record);

// True when anything (a file, or even a folder) stands at `path`.
bool exists(const QString &path);

// Reads and parses the whole file.  Throws Error when it cannot be read, is
// not valid UTF-8, starts with a byte-order mark or is not valid JSON; the
// message names the file and the place (line and byte offset).  Of two members
// with the same name the later value counts, at the first one's place.  Also
// refused: a document that is not an object (every reader needs `users`) and
// one nested more than 1000 levels deep.  Numbers that neither 64 bits nor a
// finite double hold are kept as their text (see numberText).
Document read(const QString &path);

// The same over bytes already in memory; `origin` names them in messages.
Document parse(const std::string &bytes, const QString &origin);

// The document in its written form: one line of pure ASCII, ", " and ": " as
// separators, no final line break; the bytes Python's json.dumps gives with
// its defaults.  Throws Error for what has no such text (a string that is not
// UTF-8, a number that is not finite).
std::string writtenForm(const Document &document);

// An integer beyond 64 bits (12345678901234567890123) or a number beyond a
// double's range (1e400), as read: its JSON text, written back unchanged.
// Held in the document as a binary value of our own subtype, which nothing
// else in a parsed document is.  numberText gives nothing for other values.
Document numberFromText(const std::string &text);
std::optional<std::string> numberText(const Document &value);

// Replaces the file's whole content with the written form of `document`
// through a temporary file in the same folder, so a failure at any point
// leaves the old content as it was.  Throws Error on failure.
void write(const QString &path, const Document &document);

// Account records of the file by `wechat_id`; the later record wins when two
// share one.  Empty when the file does not exist (nothing is created).
// Throws Error when the file exists but cannot be read or lacks `users` or a
// `wechat_id`.
std::map<std::string, Document> existing_user_config(const QString &path);

// A new account record as discovery writes it (`clean_days` the number 365).
Document discoveredRecord(const std::string &wechatId);
// A new account record as a hand-picked folder writes it (`clean_days` "365").
Document pickedRecord(const std::string &wechatId);

} // namespace ConfigFile

// Whether a flag (`is_clean`, a category) counts as set: unless it holds
// false, 0, "", [], {} or null.
bool isSet(const Document &value);
