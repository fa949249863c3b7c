#include "accountfixture.h"

#include <ctime>

#include <QDir>
#include <QFile>

#include "configjson.h"
#include "fixturetree.h"
#include "testsystem.h"

namespace AccountFixture {

namespace {

const long long day = 86400;

std::string file(const std::string &path, const std::string &content, long long ageDays)
{
    if (TestSystem::makeFileModifiedAt(QByteArray::fromStdString(path),
                                       std::time(nullptr) - ageDays * day,
                                       QByteArray::fromStdString(content)))
        return std::string();
    return "cannot make " + path;
}

// A name in no encoding where names are bytes; where they are Unicode, one
// that a byte-for-byte path would spoil.
std::string oddName()
{
    return TestSystem::namesAreBytes() ? "old list \xff.txt" : "old list \xc3\xbc.txt";
}

} // namespace

std::string linkTarget()
{
    return TestSystem::hasSymbolicLinks() ? "../../../Video/old.mp4" : std::string();
}

std::string build(const std::string &a)
{
    for (const char *folder :
         {"", "/Image", "/Image/Image", "/Files", "/Video", "/Attachment", "/FileStorage",
          "/FileStorage/Image", "/FileStorage/Image/2019-01", "/FileStorage/Image/2019-01/sub",
          "/FileStorage/File", "/FileStorage/File/2019-02", "/FileStorage/Cache",
          "/FileStorage/Cache/2018-05", "/FileStorage/Video", "/FileStorage/Video/2099-12"}) {
        const std::string why = FixtureTree::makeFolder(a + folder);
        if (!why.empty())
            return why;
    }
    const std::string files[][3] = {
        {"/Image/Image/old.jpg", std::string(3000, 'p'), "900"},
        {"/Image/Image/new.jpg", "fresh", "1"},
        {"/FileStorage/Image/2019-01/a.jpg", std::string(5000, 'a'), "900"},
        {"/FileStorage/Image/2019-01/sub/b.jpg", std::string(700, 'b'), "900"},
        {"/FileStorage/File/2019-02/report.pdf", std::string(12345, 'r'), "800"},
        {"/FileStorage/Cache/2018-05/x.dat", "cache", "1200"},
        {"/FileStorage/Video/2099-12/later.mp4", "later", "1"},
        {"/Files/" + oddName(), "no encoding", "500"},
        {"/Files/recent.txt", "recent", "10"},
        {"/Video/old.mp4", std::string(40000, 'v'), "400"},
        {"/Attachment/old.dat", "attachment", "366"},
    };
    for (const auto &entry : files) {
        const std::string why = file(a + entry[0], entry[1], std::stoll(entry[2]));
        if (!why.empty())
            return why;
    }
    // A link in a month folder moves as the link, its target stays.
    if (linkTarget().empty())
        return std::string();
    return FixtureTree::makeLink(linkTarget(), a + "/FileStorage/Image/2019-01/link");
}

Document settings(const std::string &account)
{
    return Document::parse(
        ConfigJson::document({QString::fromStdString(account)},
                             {ConfigJson::record("wxid_a", "365", "true", "cfpv")})
            .toStdString());
}

std::map<std::string, std::string> contents(const std::string &root)
{
    std::map<std::string, std::string> tree = FixtureTree::snapshot(root);
    for (auto &entry : tree) {
        std::string &line = entry.second;
        const std::size_t folder = line.rfind(" folder");
        if (folder != std::string::npos && folder + 7 == line.size())
            line = line.substr(0, line.find(' ')) + " folder";
    }
    return tree;
}

std::string prepareWindows(const QString &root, const QString &formsFolder, Scratch &scratch)
{
    TestSystem::setTrashHome(root + QStringLiteral("/home"), root + QStringLiteral("/home/share"));
    qputenv("WINEPREFIX", QFile::encodeName(root + QStringLiteral("/wine")));
    scratch.program = root + QStringLiteral("/program");
    if (!QDir().mkpath(scratch.program + QStringLiteral("/ui")))
        return "cannot make " + scratch.program.toStdString() + "/ui";
    for (const QString &form : {QStringLiteral("/main.ui"), QStringLiteral("/config.ui")}) {
        if (!QFile::copy(formsFolder + form, scratch.program + QStringLiteral("/ui") + form))
            return "cannot copy the form " + form.toStdString();
    }
    const std::string data = root.toStdString() + "/data";
    const std::string made = FixtureTree::makeFolder(data);
    if (!made.empty())
        return made;
    scratch.account = data + "/wxid_a";
    return build(scratch.account);
}

} // namespace AccountFixture
