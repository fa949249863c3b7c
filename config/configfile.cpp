#include "configfile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "error.h"
#include "regularfile.h"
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

// An Error for the fault at `offset` of `bytes`, with its line and column
// (in characters, as an editor counts them) for the windows to show.
Error placedError(const std::string &message, const std::string &bytes, std::size_t offset,
                  const std::string &after = std::string())
{
    offset = std::min(offset, bytes.size());
    const auto line = std::count(bytes.begin(), bytes.begin() + offset, '\n') + 1;
    const std::size_t lineEnd = offset == 0 ? std::string::npos : bytes.rfind('\n', offset - 1);
    std::size_t from = lineEnd == std::string::npos ? 0 : lineEnd + 1;
    int column = 1;
    for (; from < offset; ++from) {
        // Continuation bytes belong to the character before them.
        if ((static_cast<unsigned char>(bytes[from]) & 0xC0) != 0x80)
            ++column;
    }
    return Error(message + placeOf(bytes, offset) + after).at(int(line), column);
}

// Calls `visit(i)` at every byte i outside strings; it returns how many
// bytes after i it has taken as well.  The parser judges malformed input.
template<typename Visit>
void outsideStrings(const std::string &bytes, Visit visit)
{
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
        } else {
            i += visit(i);
        }
    }
}

// The offset of the bracket that opens one level more than allowed, or npos.
std::size_t tooDeepAt(const std::string &bytes)
{
    int depth = 0;
    std::size_t found = std::string::npos;
    outsideStrings(bytes, [&](std::size_t i) -> std::size_t {
        const char c = bytes[i];
        if (c == '[' || c == '{') {
            if (++depth > maximumDepth) {
                found = i;
                return bytes.size(); // no need to look further
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
        return 0;
    });
    return found;
}

// Numbers kept as their own text are binary values of this subtype; nothing
// else in a parsed document is binary.
constexpr std::uint64_t numberTextSubtype = 0x6e; // 'n'

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of the JSON number at bytes[at], or 0 when none starts there.
std::size_t numberLength(const std::string &bytes, std::size_t at)
{
    const std::size_t start = at;
    auto digits = [&] {
        const std::size_t from = at;
        while (at < bytes.size() && isDigit(bytes[at]))
            ++at;
        return at > from;
    };
    if (at < bytes.size() && bytes[at] == '-')
        ++at;
    if (at < bytes.size() && bytes[at] == '0')
        ++at;
    else if (!digits())
        return 0;
    if (at < bytes.size() && bytes[at] == '.') {
        ++at;
        if (!digits())
            return 0;
    }
    if (at < bytes.size() && (bytes[at] == 'e' || bytes[at] == 'E')) {
        ++at;
        if (at < bytes.size() && (bytes[at] == '+' || bytes[at] == '-'))
            ++at;
        if (!digits())
            return 0;
    }
    return at - start;
}

// A number the parser would refuse as too large for a double (1e400, or
// 400 digits), by its place among all the numbers of the document.
struct Overflow
{
    std::size_t ordinal;
    std::string text;
};

// Finds the overflowing numbers outside strings and blanks them out in a
// copy of `bytes` (a 0 and spaces, so offsets in messages stay true).  Does
// nothing for malformed input, which the parser refuses anyway.
std::vector<Overflow> takeOverflows(const std::string &bytes, std::string &blanked)
{
    std::vector<Overflow> found;
    std::size_t ordinal = 0;
    outsideStrings(bytes, [&](std::size_t i) -> std::size_t {
        if (bytes[i] != '-' && !isDigit(bytes[i]))
            return 0;
        const std::size_t length = numberLength(bytes, i);
        if (length == 0)
            return 0;
        // Without an exponent, 308 characters stay below a double's largest
        // value: most numbers need no closer look.
        const auto token = std::string_view(bytes).substr(i, length);
        const bool mayOverflow = length > 308 || token.find_first_of("eE") != token.npos;
        const std::string text = mayOverflow ? std::string(token) : std::string();
        if (mayOverflow && !std::isfinite(std::strtod(text.c_str(), nullptr))) {
            if (found.empty())
                blanked = bytes;
            blanked.replace(i, length, "0" + std::string(length - 1, ' '));
            found.push_back({ordinal, text});
        }
        ++ordinal;
        return length - 1;
    });
    return found;
}

bool isIntegerText(const std::string &text)
{
    return text.find_first_of(".eE") == std::string::npos;
}

// Builds the document from the parser's events: nlohmann's own builder, but
// integers beyond 64 bits and overflowing numbers keep their text.
class Builder : public nlohmann::json_sax<Document>
{
public:
    Builder(std::string where, const std::string &bytes, std::vector<Overflow> overflows)
        : m_where(std::move(where))
        , m_bytes(bytes)
        , m_overflows(std::move(overflows))
    { }

    Document take() { return std::move(m_root); }

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return number(value); }
    bool number_unsigned(number_unsigned_t value) override { return number(value); }
    bool number_float(number_float_t value, const string_t &text) override
    {
        // An integer literal that reaches here did not fit in 64 bits.
        if (isIntegerText(text)) {
            ++m_ordinal;
            return add(ConfigFile::numberFromText(text));
        }
        return number(value);
    }
    bool string(string_t &value) override { return add(std::move(value)); }
    bool binary(binary_t &value) override { return add(Document::binary(std::move(value))); }
    bool start_object(std::size_t) override { return open(Document::object()); }
    bool key(string_t &name) override
    {
        m_key = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Document::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string &,
                     const nlohmann::detail::exception &e) override
    {
        // `position` counts from 1 and points at the last character read.
        throw placedError(m_where + "not valid JSON at ", m_bytes, position > 0 ? position - 1 : 0,
                          std::string(": ") + e.what());
    }

private:
    template<typename T>
    bool number(T value)
    {
        const std::size_t ordinal = m_ordinal++;
        if (m_next < m_overflows.size() && m_overflows[m_next].ordinal == ordinal)
            return add(ConfigFile::numberFromText(m_overflows[m_next++].text));
        return add(value);
    }

    Document *place()
    {
        if (m_open.empty())
            return &m_root;
        Document &parent = *m_open.back();
        if (parent.is_array()) {
            parent.push_back(nullptr);
            return &parent.back();
        }
        // Of two members with the same name the later value counts, at the
        // first one's place.
        return &parent[m_key];
    }

    bool add(Document value)
    {
        *place() = std::move(value);
        return true;
    }

    bool open(Document container)
    {
        Document *at = place();
        *at = std::move(container);
        m_open.push_back(at);
        return true;
    }

    bool close()
    {
        m_open.pop_back();
        return true;
    }

    std::string m_where;
    const std::string &m_bytes;
    std::vector<Overflow> m_overflows;
    std::size_t m_next = 0; // the next of m_overflows to come
    std::size_t m_ordinal = 0; // numbers seen so far
    Document m_root;
    std::vector<Document *> m_open;
    std::string m_key;
};

Document newRecord(const std::string &id, Document cleanDays)
{
    using namespace ConfigFile;
    return {{Key::wechatId, id},     {Key::cleanDays, std::move(cleanDays)},
            {Key::isClean, false},   {Key::cleanPicCache, true},
            {Key::cleanFile, false}, {Key::cleanPic, true},
            {Key::cleanVideo, true}, {Key::isTimer, true},
            {Key::timer, "0h"}};
}

} // namespace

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
        throw placedError(where + "not valid UTF-8 at ", bytes, invalid);
    const std::size_t deep = tooDeepAt(bytes);
    if (deep != std::string::npos)
        throw placedError(where + "nested more than " + std::to_string(maximumDepth)
                              + " levels deep at ",
                          bytes, deep);

    std::string blanked;
    std::vector<Overflow> overflows = takeOverflows(bytes, blanked);
    const std::string &parsed = overflows.empty() ? bytes : blanked;
    Builder builder(where, bytes, std::move(overflows));
    try {
        Document::sax_parse(parsed, &builder);
    } catch (const Document::exception &e) {
        throw Error(where + "not valid JSON: " + e.what());
    }
    Document document = builder.take();
    if (!document.is_object())
        throw Error(where + "holds JSON but not an object");
    return document;
}

Document ConfigFile::read(const QString &path)
{
    return parse(readRegularFile(path), path);
}

void ConfigFile::write(const QString &path, const Document &document)
{
    const QByteArray bytes = QByteArray::fromStdString(writtenForm(document));
    // The user's configuration folder may not exist before the first save.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw Error(QStringLiteral("cannot write %1: cannot make its folder").arg(path));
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

Document ConfigFile::emptyDocument()
{
    return {{Key::dataDir, Document::array()}, {Key::users, Document::array()}};
}

const Document &ConfigFile::accounts(const Document &document, const QString &origin)
{
    const std::string where = origin.toStdString() + ": ";
    const auto users = document.is_object() ? document.find(Key::users) : document.end();
    if (users == document.end() || !users->is_array())
        throw Error(where + "has no \"users\" list");
    std::size_t position = 0;
    for (const Document &record : *users) {
        const auto id = record.find(Key::wechatId); // end() for anything but an object
        if (id == record.end() || !id->is_string())
            throw Error(where + "record " + std::to_string(position)
                        + " has no \"wechat_id\" string");
        ++position;
    }
    return *users;
}

std::string ConfigFile::wechatId(const Document &record)
{
    return record.at(Key::wechatId).get<std::string>();
}

std::map<std::string, Document> ConfigFile::existing_user_config(const QString &path)
{
    std::map<std::string, Document> records;
    if (!exists(path))
        return records;
    const Document document = read(path);
    for (const Document &record : accounts(document, path))
        records[wechatId(record)] = record;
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

Document ConfigFile::numberFromText(const std::string &text)
{
    return Document::binary(std::vector<std::uint8_t>(text.begin(), text.end()), numberTextSubtype);
}

std::optional<std::string> ConfigFile::numberText(const Document &value)
{
    if (!value.is_binary() || !value.get_binary().has_subtype()
        || value.get_binary().subtype() != numberTextSubtype)
        return std::nullopt;
    const auto &bytes = value.get_binary();
    return std::string(bytes.begin(), bytes.end());
}

bool isSet(const Document &value)
{
    switch (value.type()) {
    case Document::value_t::null:
        return false;
    case Document::value_t::boolean:
        return value.get<bool>();
    case Document::value_t::number_integer:
        return value.get<qint64>() != 0;
    case Document::value_t::number_unsigned:
        return value.get<quint64>() != 0;
    case Document::value_t::number_float:
        return value.get<double>() != 0.0; // NaN counts as set, as in Python
    case Document::value_t::string:
        return !value.get_ref<const std::string &>().empty(); // empty() is false for any string
    case Document::value_t::array:
    case Document::value_t::object:
        return !value.empty();
    case Document::value_t::binary:
        return !value.get_binary().empty();
    case Document::value_t::discarded:
        break;
    }
    return false;
}
