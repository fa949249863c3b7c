#include "history.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "error.h"

namespace History {

namespace {

constexpr const char *names[] = {"picture_cache", "files", "pictures", "videos"};

Document tallyJson(const Tally &tally)
{
    Document json = Document::object();
    json["files"] = tally.files;
    json["folders"] = tally.folders;
    json["bytes"] = tally.bytes;
    return json;
}

Tally tallyFrom(const Document &json)
{
    Tally tally;
    tally.files = json.at("files").get<qint64>();
    tally.folders = json.at("folders").get<qint64>();
    tally.bytes = json.at("bytes").get<quint64>();
    return tally;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

// The newest whole lines of `content` that fit in `room` bytes.
QByteArray newestLines(const QByteArray &content, qint64 room)
{
    qint64 start = content.size();
    while (start > 0) {
        const qint64 before = start >= 2 ? content.lastIndexOf('\n', int(start) - 2) + 1 : 0;
        if (content.size() - before > room)
            break;
        start = before;
    }
    return content.mid(int(start));
}

} // namespace

const char *categoryName(int category)
{
    return category >= 0 && category < 4 ? names[category] : "unknown";
}

Entry entryNow(const std::string &how, const CleanLedger &ledger)
{
    return {QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString(),
            how,
            ledger.moved(),
            ledger.refused(),
            {}};
}

std::string lineFor(const Entry &entry)
{
    Document json = Document::object();
    json["when"] = entry.when;
    json["how"] = entry.how;
    Document accounts = Document::array();
    for (const CleanLedger::Account &account : entry.moved) {
        Document categories = Document::object();
        for (int c = 0; c < 4; ++c)
            categories[names[c]] = tallyJson(account.categories[std::size_t(c)]);
        accounts.push_back({{"account", account.id}, {"moved", categories}});
    }
    json["accounts"] = accounts;
    Document refused = Document::array();
    for (const CleanLedger::Refusal &refusal : entry.refused) {
        Document line = {{"account", refusal.account},
                         {"reason", refusal.reason},
                         {"left_in_place", refusal.leftInPlace},
                         {"kind", Refusals::name(refusal.kind)}};
        if (!refusal.item.empty())
            line["item"] = refusal.item;
        refused.push_back(std::move(line));
    }
    json["refused"] = refused;
    if (!entry.note.empty())
        json["note"] = entry.note;
    // Names that are not UTF-8 must not make the entry unwritable.
    return json.dump(-1, ' ', true, Document::error_handler_t::replace);
}

Entry fromLine(const std::string &line)
{
    try {
        const Document json = Document::parse(line);
        Entry entry;
        entry.when = json.at("when").get<std::string>();
        entry.how = json.at("how").get<std::string>();
        for (const Document &account : json.at("accounts")) {
            CleanLedger::Account moved {account.at("account").get<std::string>(), {}};
            for (int c = 0; c < 4; ++c)
                moved.categories[std::size_t(c)] = tallyFrom(account.at("moved").at(names[c]));
            entry.moved.push_back(std::move(moved));
        }
        for (const Document &refusal : json.at("refused")) {
            // Entries written before items and kinds were kept have neither.
            const auto item = refusal.find("item");
            const auto kind = refusal.find("kind");
            entry.refused.push_back(
                {refusal.at("account").get<std::string>(), refusal.at("reason").get<std::string>(),
                 refusal.at("left_in_place").get<std::int64_t>(),
                 item != refusal.end() ? item->get<std::string>() : std::string(),
                 kind != refusal.end() ? Refusals::fromName(kind->get<std::string>())
                                       : RefusalKind::Other});
        }
        if (const auto note = json.find("note"); note != json.end())
            entry.note = note->get<std::string>();
        return entry;
    } catch (const Document::exception &error) {
        throw Error(std::string("not a history entry: ") + error.what());
    }
}

std::vector<Entry> read(const QString &path)
{
    std::vector<Entry> entries;
    if (!QFileInfo::exists(path))
        return entries;
    const QByteArray content = contentOf(path);
    for (const QByteArray &line : content.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        try {
            entries.push_back(fromLine(line.toStdString()));
        } catch (const Error &) {
            // A torn or damaged line costs only itself.
        }
    }
    return entries;
}

void append(const QString &path, const Entry &entry, qint64 bound)
{
    const QByteArray line = QByteArray::fromStdString(lineFor(entry)) + '\n';
    {
        // The record's folder may not be there yet (a first clean that kept
        // no record).
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
            throw Error(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
        QByteArray out;
        // A torn last line keeps to itself, so that it spoils no new entry.
        if (file.size() > 0 && file.seek(file.size() - 1) && file.read(1) != "\n")
            out += '\n';
        out += line;
        file.seek(file.size());
        if (file.write(out) != out.size() || !file.flush())
            throw Error(QStringLiteral("cannot append to %1: %2").arg(path, file.errorString()));
        if (file.size() <= bound)
            return;
    }
    const QByteArray kept = newestLines(contentOf(path), bound * 3 / 4);
    QSaveFile save(path);
    if (!save.open(QIODevice::WriteOnly) || save.write(kept) != kept.size() || !save.flush()) {
        save.cancelWriting();
        throw Error(QStringLiteral("cannot rewrite %1: %2").arg(path, save.errorString()));
    }
    if (!save.commit())
        throw Error(QStringLiteral("cannot replace %1: %2").arg(path, save.errorString()));
}

} // namespace History
