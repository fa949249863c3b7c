#include "layoutfixture.h"

#include <algorithm>
#include <iterator>

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "testsystem.h"

namespace LayoutFixture {

namespace {

using F = Fate;

struct Row
{
    const char *path;
    int ageDays;
    Fate fate;
    char category;
};

// {old}: a month well before the threshold month; {at}: the threshold
// month; {after}: a later month of another number; {again}: the threshold
// month's number a year later.  {chat1}…: per-chat folders.
const Row classic39[] = {
    // The client's own, never in the table.
    {"Msg/MicroMsg.db", 900, F::Stays, 0},
    {"Msg/Multi/MSG0.db", 900, F::Stays, 0},
    // Month-named folders where the 4.x client keeps its media, but under the
    // classic "Msg", which a file system that ignores case would open as "msg".
    {"Msg/file/{old}/", 0, F::Stays, 0},
    {"Msg/video/{old}/v.mp4", 900, F::Stays, 0},
    {"config/AccInfo.dat", 900, F::Stays, 0},
    {"BackupFiles/{old}/b.bak", 900, F::Stays, 0},
    {"FileStorage/Fav/{old}/f.dat", 900, F::Stays, 0},
    {"FileStorage/Sns/Cache/{old}/s.jpg", 900, F::Stays, 0},
    {"cache/{old}/c.dat", 900, F::Stays, 0},
    // The flat folders and month folders of the older clients.
    {"Attachment/old.dat", 900, F::File, 'c'},
    {"Attachment/new.dat", 10, F::Stays, 0},
    {"FileStorage/Cache/{old}/", 0, F::Folder, 'c'},
    {"FileStorage/Cache/{at}/old.jpg", 400, F::File, 'c'},
    {"Files/old.doc", 900, F::File, 'f'},
    {"FileStorage/File/{old}/", 0, F::Folder, 'f'},
    {"FileStorage/File/{old}/kept/report.pdf", 900, F::With, 'f'},
    {"Image/Image/old.jpg", 900, F::File, 'p'},
    {"FileStorage/Image/Thumb/", 0, F::Stays, 0},
    {"FileStorage/Image/{old}/a.dat", 900, F::With, 'p'},
    {"FileStorage/Image/{old}/", 0, F::Folder, 'p'},
    {"Video/old.mp4", 900, F::File, 'v'},
    {"FileStorage/Video/{after}/v.mp4", 900, F::Stays, 0},
    {"FileStorage/Video/{old}/", 0, F::Folder, 'v'},
    // Pictures per chat, from 3.7 on.
    {"FileStorage/MsgAttach/{chat1}/Image/{old}/", 0, F::Folder, 'p'},
    {"FileStorage/MsgAttach/{chat1}/Image/{old}/a.dat", 900, F::With, 'p'},
    {"FileStorage/MsgAttach/{chat1}/Image/{at}/old.dat", 400, F::File, 'p'},
    {"FileStorage/MsgAttach/{chat1}/Image/{at}/new.dat", 100, F::Stays, 0},
    {"FileStorage/MsgAttach/{chat1}/Image/{at}/sub/deep.dat", 900, F::Stays, 0},
    {"FileStorage/MsgAttach/{chat1}/Image/{after}/old.dat", 900, F::Stays, 0},
    {"FileStorage/MsgAttach/{chat1}/Image/{again}/old.dat", 400, F::File, 'p'},
    {"FileStorage/MsgAttach/{chat1}/Image/{again}/new.dat", 100, F::Stays, 0},
    {"FileStorage/MsgAttach/{chat1}/Image/loose.dat", 900, F::Stays, 0},
    {"FileStorage/MsgAttach/{chat1}/Thumb/{old}/", 0, F::Folder, 'p'},
    {"FileStorage/MsgAttach/{chat1}/Thumb/{old}/a_t.dat", 900, F::With, 'p'},
    {"FileStorage/MsgAttach/{chat1}/Video/{old}/v.mp4", 900, F::Stays, 0},
    {"FileStorage/MsgAttach/{chat2}/Image/{old}/", 0, F::Folder, 'p'},
    // Received files per chat, as some 3.6 and 3.7.0 clients kept them.
    {"FileStorage/MsgAttach/{chat2}/File/{old}/", 0, F::Folder, 'f'},
    {"FileStorage/MsgAttach/{chat2}/File/{old}/new/new/n.doc", 900, F::With, 'f'},
    {"FileStorage/MsgAttach/{chat2}/File/{at}/old.doc", 400, F::File, 'f'},
    {"FileStorage/MsgAttach/loose.dat", 900, F::Stays, 0},
};

const Row classic39Links[] = {
    // A month folder that is a link goes as the link; its target stays.
    {"FileStorage/MsgAttach/{chat2}/Thumb/{old}>../../{chat1}/Image/{after}", 900, F::Folder, 'p'},
    // A per-chat folder that is a link is never entered.
    {"FileStorage/MsgAttach/{chat3}>{chat1}", 900, F::Stays, 0},
    {"FileStorage/MsgAttach/{chat2}/Image/{at}/link.dat>../{old}", 900, F::File, 'p'},
};

const Row current[] = {
    // The message databases and the client's other folders.
    {"db_storage/message/message_0.db", 900, F::Stays, 0},
    {"db_storage/{old}/x.db", 900, F::Stays, 0},
    {"resource/{old}/r.dat", 900, F::Stays, 0},
    {"config/{old}/c.ini", 900, F::Stays, 0},
    {"temp/{old}/t.dat", 900, F::Stays, 0},
    {"msg/{old}/m.dat", 900, F::Stays, 0},
    // The classic places mean nothing here.
    {"FileStorage/Image/{old}/a.dat", 900, F::Stays, 0},
    {"Files/old.doc", 900, F::Stays, 0},
    // Pictures: only the Img part of a chat's month folder goes.
    {"msg/attach/{chat1}/{old}/Img/", 0, F::Folder, 'p'},
    {"msg/attach/{chat1}/{old}/Img/a.dat", 900, F::With, 'p'},
    {"msg/attach/{chat1}/{old}/Img/a_t.dat", 900, F::With, 'p'},
    {"msg/attach/{chat1}/{old}/Img/a_h.dat", 900, F::With, 'p'},
    {"msg/attach/{chat1}/{old}/Rec/0123456789abcdef/F/1/r.doc", 900, F::Stays, 0},
    {"msg/attach/{chat1}/{old}/loose.dat", 900, F::Stays, 0},
    {"msg/attach/{chat1}/{at}/Img/old.dat", 400, F::File, 'p'},
    {"msg/attach/{chat1}/{at}/Img/new.dat", 100, F::Stays, 0},
    {"msg/attach/{chat1}/{at}/Img/sub/deep.dat", 900, F::Stays, 0},
    {"msg/attach/{chat1}/{at}/direct.dat", 900, F::Stays, 0},
    {"msg/attach/{chat1}/{after}/Img/old.dat", 900, F::Stays, 0},
    {"msg/attach/{chat1}/{again}/Img/old.dat", 400, F::File, 'p'},
    {"msg/attach/{chat2}/{old}/Img/b.dat", 900, F::With, 'p'},
    {"msg/attach/{chat2}/{old}/Img/", 0, F::Folder, 'p'},
    {"msg/attach/{chat2}/{old}/Rec/", 0, F::Stays, 0},
    {"msg/attach/{chat2}/2019-13/", 0, F::Stays, 0},
    {"msg/attach/{chat2}/loose.dat", 900, F::Stays, 0},
    // Received files, videos, caches.
    {"msg/file/{old}/", 0, F::Folder, 'f'},
    {"msg/file/{old}/pp(1)/pp/x.doc", 900, F::With, 'f'},
    {"msg/file/{at}/old.pdf", 400, F::File, 'f'},
    {"msg/file/{at}/new.pdf", 100, F::Stays, 0},
    {"msg/file/{at}/folder/in.pdf", 900, F::Stays, 0},
    {"msg/video/{old}/", 0, F::Folder, 'v'},
    {"msg/video/{old}/v.mp4", 900, F::With, 'v'},
    {"msg/video/{at}/old.mp4", 400, F::File, 'v'},
    {"msg/video/{after}/old.mp4", 900, F::Stays, 0},
    {"cache/{old}/", 0, F::Folder, 'c'},
    {"cache/{old}/Sns/Img/ab/0123456789abcdef0123456789abcd", 900, F::With, 'c'},
    {"cache/{at}/Sns/Img/ab/0123456789abcdef0123456789abcd", 900, F::Stays, 0},
    {"cache/{at}/old.dat", 400, F::File, 'c'},
};

const Row currentLinks[] = {
    // Where an item goes, a link goes as itself; where a folder would be
    // entered, it is left alone.
    {"msg/attach/{chat3}/{old}/Img>../../{chat1}/{after}/Img", 900, F::Folder, 'p'},
    {"msg/attach/{chat3}/{at}/Img>../../{chat1}/{after}/Img", 900, F::Stays, 0},
    {"msg/attach/{chat3}/{old}/Rec/", 0, F::Stays, 0},
    {"msg/attach/{chat4}/{old}>../{chat1}/{old}", 900, F::Stays, 0},
    {"msg/attach/{chat5}>{chat1}", 900, F::Stays, 0},
    {"msg/video/{at}/link.mp4>../{after}/old.mp4", 900, F::File, 'v'},
};

const char *const chats[]
    = {"{chat1}", "1a2b3c4d5e6f708192a3b4c5d6e7f809", "{chat2}", "ffeeddccbbaa99887766554433221100",
       "{chat3}", "00112233445566778899aabbccddeeff", "{chat4}", "0f1e2d3c4b5a69788796a5b4c3d2e1f0",
       "{chat5}", "abcdefabcdefabcdefabcdefabcdef01"};

QByteArray monthName(const QDate &date)
{
    return QByteArray::number(date.year()).rightJustified(4, '0') + '-'
        + QByteArray::number(date.month()).rightJustified(2, '0');
}

} // namespace

QByteArray accountName(Layout layout)
{
    return layout == Layout::Classic39 ? "wxid_classic39" : "someone_ba4b";
}

QByteArray dataFolder(Layout layout)
{
    return layout == Layout::Classic39 ? "WeChat Files" : "xwechat_files";
}

std::vector<Entry> entries(Layout layout, qint64 now)
{
    // As the scan counts: local calendar days back from today.
    const QDate at = QDateTime::fromSecsSinceEpoch(now).date().addDays(-days);
    const QDate first(at.year(), at.month(), 1);
    const QByteArray tokens[][2] = {
        {"{old}", monthName(first.addMonths(-15))},
        {"{at}", monthName(first)},
        {"{after}", monthName(first.addMonths(2))},
        {"{again}", monthName(first.addMonths(12))},
    };
    std::vector<const Row *> rows;
    const auto add = [&rows](const auto &table) {
        for (const Row &row : table)
            rows.push_back(&row);
    };
    if (layout == Layout::Classic39) {
        add(classic39);
        if (TestSystem::hasSymbolicLinks())
            add(classic39Links);
    } else {
        add(current);
        if (TestSystem::hasSymbolicLinks())
            add(currentLinks);
    }
    std::vector<Entry> result;
    for (const Row *row : rows) {
        QByteArray path = row->path;
        for (const auto &token : tokens)
            path.replace(token[0], token[1]);
        for (std::size_t i = 0; i < std::size(chats); i += 2)
            path.replace(chats[i], chats[i + 1]);
        result.push_back({path, row->ageDays, row->fate, row->category});
    }
    return result;
}

QByteArray build(const QByteArray &account, const std::vector<Entry> &entries, qint64 now)
{
    if (!QDir().mkpath(QFile::decodeName(account)))
        return "cannot make " + account;
    for (const Entry &entry : entries) {
        const QByteArray path = account + '/' + entry.path;
        const qint64 time = now - entry.ageDays * 86400;
        if (entry.path.endsWith('/')) {
            if (!QDir().mkpath(QFile::decodeName(path)))
                return "cannot make " + path;
            continue;
        }
        const int link = path.indexOf('>');
        if (link < 0) {
            if (!TestSystem::makeFileModifiedAt(path, time, entry.path))
                return "cannot make " + path;
            continue;
        }
        const QByteArray at = path.left(link);
        if (!QDir().mkpath(QFileInfo(QFile::decodeName(at)).path())
            || !TestSystem::makeSymbolicLink(path.mid(link + 1), at)
            || !TestSystem::setLinkModified(at, time))
            return "cannot make the link " + at;
    }
    // A mistake in a table, not in the program: what goes with a folder must
    // lie in one.
    for (const Entry &entry : entries) {
        if (entry.fate != Fate::With)
            continue;
        const bool inside = std::any_of(entries.begin(), entries.end(), [&](const Entry &other) {
            return other.fate == Fate::Folder && entry.path.startsWith(other.path);
        });
        if (!inside)
            return entry.path + " goes with no folder of the table";
    }
    return QByteArray();
}

QByteArrayList items(const std::vector<Entry> &entries, Fate fate, const QByteArray &flags)
{
    QByteArrayList result;
    for (const Entry &entry : entries) {
        if (entry.fate != fate || !flags.contains(entry.category))
            continue;
        QByteArray path = entry.path;
        if (path.contains('>'))
            path.truncate(path.indexOf('>'));
        if (path.endsWith('/'))
            path.chop(1);
        result << path;
    }
    return result;
}

Manifest manifest(const QByteArray &root)
{
    Manifest result;
    const QString top = QFile::decodeName(root);
    QDirIterator it(top, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QByteArray key = QFile::encodeName(path.mid(top.size() + 1));
        if (info.isSymLink()) {
            result[key] = "link " + QFile::encodeName(info.symLinkTarget());
        } else if (info.isDir()) {
            result[key] = "folder";
        } else {
            QFile file(path);
            const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : "unread";
            result[key] = QByteArray::number(info.size()) + ' '
                + QByteArray::number(info.lastModified().toSecsSinceEpoch()) + ' '
                + QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
        }
    }
    return result;
}

Manifest without(Manifest manifest, const QByteArrayList &gone)
{
    for (auto it = manifest.begin(); it != manifest.end();) {
        const bool below = std::any_of(gone.begin(), gone.end(), [&](const QByteArray &item) {
            return it->first == item || it->first.startsWith(item + '/');
        });
        it = below ? manifest.erase(it) : std::next(it);
    }
    return manifest;
}

QByteArray difference(const Manifest &actual, const Manifest &expected)
{
    QByteArray lines;
    for (const auto &entry : expected) {
        const auto found = actual.find(entry.first);
        if (found == actual.end())
            lines += "missing: " + entry.first + '\n';
        else if (found->second != entry.second)
            lines += "changed: " + entry.first + '\n';
    }
    for (const auto &entry : actual) {
        if (expected.find(entry.first) == expected.end())
            lines += "added: " + entry.first + '\n';
    }
    return lines;
}

} // namespace LayoutFixture
