#include "configfile.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "error.h"
#include "utf8.h"

namespace {

// Deeper documents are refused so that writing one back (which recurses)
// cannot run out of stack.  Hand-written settings never come close.
constexpr int maximumDepth = 1000;

std::string placeOf(const std::string &bytes, std::size_t offset)
{
    offset = std::min(offset, bytes.size());
    const auto line = std::count(bytes.begin(), bytes.begin() + offset, '\n') + 1;
    return "line " + std::to_string(line) + ", byte " + std::to_string(offset);
}

// The offset of the bracket that opens one level more than allowed, or npos.
// Brackets inside strings do not count; malformed input is left to the parser.
std::size_t tooDeepAt(const std::string &bytes)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maximumDepth)
                return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string::npos;
}

Document newRecord(const std::string &wechatId, Document cleanDays)
{
    Document record = Document::object();
    record["wechat_id"] = wechatId;
    record["clean_days"] = std::move(cleanDays);
    record["is_clean"] = false;
    record["clean_pic_cache"] = true;
    record["clean_file"] = false;
    record["clean_pic"] = true;
    record["clean_video"] = true;
    record["is_timer"] = true;
    record["timer"] = "0h";
    return record;
}

} // namespace

QString ConfigFile::pathIn(const QString &workingDir)
{
    return QDir(workingDir).filePath(QStringLiteral("config.json"));
}

bool ConfigFile::exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

Document ConfigFile::parse(const std::string &bytes, const QString &origin)
{
    const std::string where = origin.toStdString() + ": ";
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        throw Error(where + "starts with a UTF-8 byte-order mark");
    const std::size_t invalid = Utf8::firstInvalid(bytes);
    if (invalid != std::string::npos)
        throw Error(where + "not valid UTF-8 at " + placeOf(bytes, invalid));
    const std::size_t deep = tooDeepAt(bytes);
    if (deep != std::string::npos)
        throw Error(where + "nested more than " + std::to_string(maximumDepth) + " levels deep at "
                    + placeOf(bytes, deep));

    Document document;
    try {
        document = Document::parse(bytes);
    } catch (const Document::parse_error &e) {
        // e.byte counts from 1 and points at the last character read.
        throw Error(where + "not valid JSON at " + placeOf(bytes, e.byte > 0 ? e.byte - 1 : 0)
                    + ": " + e.what());
    } catch (const Document::exception &e) {
        throw Error(where + "not valid JSON: " + e.what());
    }
    if (!document.is_object())
        throw Error(where + "holds JSON but not an object");
    return document;
}

Document ConfigFile::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return parse(bytes.toStdString(), path);
}

void ConfigFile::write(const QString &path, const Document &document)
{
    const QByteArray bytes = QByteArray::fromStdString(writtenForm(document));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw Error(QStringLiteral("cannot write %1: %2").arg(path, reason));
    }
    // Flush by hand: Qt 5's commit() ignores a failed flush of buffered data
    // and would rename a truncated file over the old one when the disk is full.
    if (!file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw Error(QStringLiteral("cannot write %1: %2").arg(path, reason));
    }
    // On failure commit() removes the temporary file and leaves the old one alone.
    if (!file.commit())
        throw Error(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

std::map<std::string, Document> ConfigFile::existing_user_config(const QString &path)
{
    std::map<std::string, Document> records;
    if (!exists(path))
        return records;
    const Document document = read(path);
    const std::string where = path.toStdString() + ": ";
    const auto users = document.find("users");
    if (users == document.end() || !users->is_array())
        throw Error(where + "has no \"users\" list");
    std::size_t position = 0;
    for (const Document &record : *users) {
        const auto id = record.find("wechat_id"); // end() for anything but an object
        if (id == record.end() || !id->is_string())
            throw Error(where + "record " + std::to_string(position)
                        + " has no \"wechat_id\" string");
        records[id->get<std::string>()] = record;
        ++position;
    }
    return records;
}

Document ConfigFile::discoveredRecord(const std::string &wechatId)
{
    return newRecord(wechatId, 365);
}

Document ConfigFile::pickedRecord(const std::string &wechatId)
{
    return newRecord(wechatId, "365");
}
