#include "accountsettings.h"

#include <QDir>

#include "error.h"
#include "storedpath.h"
#include "wholenumber.h"

namespace {

namespace Key = ConfigFile::Key;

// "account 2 (wxid_b)", or "account 2" where the record names none.
std::string nameOf(const Document &record, std::size_t position)
{
    std::string name = "account " + std::to_string(position);
    const auto id = record.is_object() ? record.find(Key::wechatId) : record.end();
    if (id != record.end() && id->is_string())
        name += " (" + id->get<std::string>() + ")";
    return name;
}

const Document &member(const Document &record, const char *key, const std::string &account)
{
    const auto found = record.find(key);
    if (found == record.end())
        throw Error(account + " lacks \"" + key + "\"");
    return *found;
}

bool flag(const Document &record, const char *key, const std::string &account)
{
    return isSet(member(record, key, account));
}

} // namespace

std::vector<AccountSettings> AccountSettings::forCleaning(const Document &document)
{
    const auto users = document.is_object() ? document.find(Key::users) : document.end();
    if (users == document.end())
        throw Error(std::string("the settings lack \"users\""));
    if (!users->is_array())
        throw Error(std::string("\"users\" is not a list"));

    std::vector<AccountSettings> accounts;
    accounts.reserve(users->size());
    std::size_t position = 0;
    for (const Document &record : *users) {
        const std::string account = nameOf(record, position);
        if (!record.is_object())
            throw Error(account + " is not an object");
        AccountSettings settings;
        settings.position = position;
        if (const auto id = record.find(Key::wechatId); id != record.end() && id->is_string())
            settings.wechatId = id->get<std::string>();
        settings.enabled = flag(record, Key::isClean, account);
        if (settings.enabled) {
            const std::optional<QString> folder = storedFolder(document, position);
            if (!folder)
                throw Error(account + " has no folder in \"data_dir\"");
            // A blank or relative entry would be looked up from the file
            // system's root or the working folder: never an account's folder.
            if (!QDir::isAbsolutePath(StoredPath::toNative(*folder)))
                throw Error(account + ": its \"data_dir\" entry is not an absolute path");
            settings.folder = *folder;
            const std::optional<qint64> days
                = WholeNumber::fromJson(member(record, Key::cleanDays, account));
            if (!days)
                throw Error(account + ": \"clean_days\" is not a whole number");
            settings.ageDays = *days;
            settings.pictureCache = flag(record, Key::cleanPicCache, account);
            settings.files = flag(record, Key::cleanFile, account);
            settings.pictures = flag(record, Key::cleanPic, account);
            settings.videos = flag(record, Key::cleanVideo, account);
        }
        accounts.push_back(std::move(settings));
        ++position;
    }
    return accounts;
}

ShownSettings ShownSettings::of(const Document &record)
{
    // Every setting is looked up before any is used, so that a record
    // lacking one gives nothing.
    std::string account = "the shown account";
    const auto id = record.is_object() ? record.find(Key::wechatId) : record.end();
    if (id != record.end() && id->is_string())
        account += " (" + id->get<std::string>() + ")";
    if (!record.is_object())
        throw Error(account + " is not an object");
    const Document &days = member(record, Key::cleanDays, account);
    ShownSettings settings;
    settings.enabled = flag(record, Key::isClean, account);
    settings.pictures = flag(record, Key::cleanPic, account);
    settings.files = flag(record, Key::cleanFile, account);
    settings.videos = flag(record, Key::cleanVideo, account);
    settings.pictureCache = flag(record, Key::cleanPicCache, account);
    settings.days = QString::fromStdString(days.is_string() ? days.get<std::string>()
                                                            : ConfigFile::writtenForm(days));
    return settings;
}

std::optional<QString> storedFolder(const Document &document, std::size_t position)
{
    const auto folders = document.is_object() ? document.find(Key::dataDir) : document.end();
    if (folders == document.end() || !folders->is_array() || position >= folders->size())
        return std::nullopt;
    const Document &folder = (*folders)[position];
    if (!folder.is_string())
        return std::nullopt;
    return QString::fromStdString(folder.get<std::string>());
}
