// The settings window: its form, the document it read last, and how an
// account's record goes to the screen and back.

#include "configwindow.h"

#include <algorithm>
#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalBlocker>

#include "accountsettings.h"
#include "error.h"
#include "estimator.h"
#include "programfiles.h"
#include "selectversion.h"
#include "storedpath.h"
#include "wholenumber.h"

namespace {

// The window's messages; shown() gives them in the window's language.
const char *const loadedText = QT_TRANSLATE_NOOP("ConfigWindow", "加载配置文件成功");
const char *const updatedText = QT_TRANSLATE_NOOP("ConfigWindow", "更新配置文件成功");
const char *const noDefaultText
    = QT_TRANSLATE_NOOP("ConfigWindow", "默认位置没有微信，请自定义位置");
const char *const wrongFolderText
    = QT_TRANSLATE_NOOP("ConfigWindow", "请选择正确的文件夹！一般是WeChat Files文件夹。");
const char *const pathReadText = QT_TRANSLATE_NOOP("ConfigWindow", "读取路径成功！");
const char *const readFailedText
    = QT_TRANSLATE_NOOP("ConfigWindow", "配置文件读取失败，请检查config.json");
const char *const writeFailedText = QT_TRANSLATE_NOOP("ConfigWindow", "配置文件写入失败");
const char *const noAccountText = QT_TRANSLATE_NOOP("ConfigWindow", "没有找到微信账号");
const char *const dialogTitle = QT_TRANSLATE_NOOP("ConfigWindow", "选择微信数据目录");

namespace Key = ConfigFile::Key;

ConfigWindow::FolderDialog &folderDialog()
{
    static ConfigWindow::FolderDialog dialog;
    return dialog;
}

// The stored folder of the record at `position`; empty when there is none.
QString folderAt(const Document &document, std::size_t position)
{
    const auto folders = document.find(Key::dataDir);
    if (folders == document.end() || !folders->is_array() || position >= folders->size()
        || !(*folders)[position].is_string())
        return QString();
    return QString::fromStdString((*folders)[position].get<std::string>());
}

// A stored folder as a key: one spelling for every way of writing it.
QString folderKey(const QString &folder)
{
    const QString joined = StoredPath::components(folder).join(QLatin1Char('/'));
    return StoredPath::hasDriveLetter(folder) ? joined.toCaseFolded() : joined;
}

// What the chooser shows for each record: its wechat_id, and where two
// records share one (an account kept by both the old and the new client),
// the data folder it lies in: its name, or its whole path when that is
// shared too.
QStringList chooserTexts(const Document &document)
{
    const Document &records = document[Key::users];
    QStringList ids;
    QStringList trees;
    QStringList dataFolders;
    for (std::size_t i = 0; i < records.size(); ++i) {
        ids << QString::fromStdString(ConfigFile::wechatId(records[i]));
        // The data folder as stored, in the stored path's own form.
        QString folder = folderAt(document, i);
        while (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
            folder.chop(1);
        folder.truncate(
            std::max<qsizetype>(0,
                                std::max<qsizetype>(folder.lastIndexOf(QLatin1Char('/')),
                                                    folder.lastIndexOf(QLatin1Char('\\')))));
        const QStringList parts = StoredPath::components(folder);
        trees << (parts.isEmpty() ? QString() : parts.last());
        dataFolders << folder;
    }
    QStringList texts;
    for (int i = 0; i < ids.size(); ++i) {
        bool sharedId = false;
        bool sharedTree = false;
        for (int j = 0; j < ids.size(); ++j) {
            if (j == i || ids[j] != ids[i])
                continue;
            sharedId = true;
            sharedTree = sharedTree || trees[j].compare(trees[i], Qt::CaseInsensitive) == 0;
        }
        if (!sharedId || trees[i].isEmpty())
            texts << ids[i];
        else
            texts << QStringLiteral("%1 (%2)").arg(ids[i], sharedTree ? dataFolders[i] : trees[i]);
    }
    return texts;
}

} // namespace

ConfigWindow::ConfigWindow(const QString &workingDir)
    : m_configPath(ProgramFiles::of(workingDir).configFile())
{
    loadForm(workingDir + QStringLiteral("/ui/config.ui"));
    m_user = requireWidget<QComboBox>(QStringLiteral("combo_user"));
    m_days = requireWidget<QLineEdit>(QStringLiteral("line_gobackdays"));
    m_flags = {
        {Key::isClean, requireWidget<QCheckBox>(QStringLiteral("check_is_clean"))},
        {Key::cleanPic, requireWidget<QCheckBox>(QStringLiteral("check_picdown"))},
        {Key::cleanFile, requireWidget<QCheckBox>(QStringLiteral("check_files"))},
        {Key::cleanVideo, requireWidget<QCheckBox>(QStringLiteral("check_video"))},
        {Key::cleanPicCache, requireWidget<QCheckBox>(QStringLiteral("check_picscache"))},
    };
    m_close = requireWidget<QAbstractButton>(QStringLiteral("btn_close"));
    m_pick = requireWidget<QAbstractButton>(QStringLiteral("btn_file"));

    _frame();
    _connect();
    _connectEstimate();
    doFadeIn();
    create_config();
    show();
}

ConfigWindow::~ConfigWindow() = default;

void ConfigWindow::setFolderDialog(FolderDialog dialog)
{
    folderDialog() = std::move(dialog);
}

void ConfigWindow::_connect()
{
    connect(m_user, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ConfigWindow::refresh_ui);
    connect(m_close, &QAbstractButton::clicked, this, &ConfigWindow::save_config);
    connect(m_pick, &QAbstractButton::clicked, this, &ConfigWindow::open_file);
}

bool ConfigWindow::check_wechat_exists()
{
    const auto found = selectVersion().getAllPath();
    version_scan = found.first;
    users_scan = found.second;
    return !version_scan.isEmpty();
}

void ConfigWindow::create_config()
{
    if (ConfigFile::exists(m_configPath)) {
        setSuccessinfo(shown(loadedText));
        load_config();
        return;
    }

    bool found = false;
    try {
        found = check_wechat_exists();
    } catch (const Error &) {
        // No login name or an unreadable default folder: the user can still
        // pick the folder by hand, as when there is none.
    }
    if (!found) {
        forgetAccounts();
        setWarninginfo(shown(noDefaultText));
        return;
    }

    Document document = ConfigFile::emptyDocument();
    for (const QString &path : qAsConst(version_scan))
        document[Key::dataDir].push_back(path.toStdString());
    for (const QString &name : qAsConst(users_scan))
        document[Key::users].push_back(ConfigFile::discoveredRecord(name.toStdString()));
    if (!writeConfig(document))
        return;
    load_config();
    if (!config.is_null())
        setSuccessinfo(shown(loadedText));
}

void ConfigWindow::load_config()
{
    if (!readConfig())
        return;

    // Refilling the chooser re-reads the file through refresh_ui, which
    // replaces `config`: take the names first.  Each entry shows the record
    // at its own position, whatever its text.
    const QStringList texts = chooserTexts(config);
    m_user->clear();
    for (int i = 0; i < texts.size(); ++i)
        m_user->addItem(texts[i], i);
    if (config.is_null()) {
        forgetAccounts(); // a re-read failed meanwhile, and has said so
        return;
    }

    try {
        showRecord(config[Key::users].front());
    } catch (const Error &) {
        forgetAccounts();
        setWarninginfo(shown(readFailedText));
        return;
    }
    setSuccessinfo(shown(loadedText));
}

std::optional<std::size_t> ConfigWindow::shownPosition() const
{
    bool isNumber = false;
    const int position = m_user->currentData().toInt(&isNumber);
    if (!isNumber || position < 0 || config.is_null() || !config.contains(Key::users)
        || std::size_t(position) >= config[Key::users].size())
        return std::nullopt;
    return std::size_t(position);
}

void ConfigWindow::refresh_ui()
{
    if (!readConfig())
        return;
    try {
        if (const auto position = shownPosition())
            showRecord(config[Key::users][*position]);
    } catch (const Error &) {
        forgetAccounts();
        setWarninginfo(shown(readFailedText));
    }
}

bool ConfigWindow::update_config()
{
    if (config.is_null())
        return true;

    // An age left as shown keeps its stored value, whatever its type: only
    // typed text goes through the rule, or opening and closing the window
    // would turn a stored 30.0 or "thirty" into "0", an age limit of 0 days.
    const QString typed = m_days->text();
    const bool edited = typed != m_shownDays;
    const std::optional<qint64> days = WholeNumber::fromText(typed);
    const std::string storedDays = days && *days >= 0 ? typed.toStdString() : std::string("0");
    // Only the record on show changes, even when another shares its id.
    if (const auto position = shownPosition()) {
        Document &record = config[Key::users][*position];
        if (edited)
            record[Key::cleanDays] = storedDays;
        for (const auto &[key, box] : m_flags)
            record[key] = box->isChecked();
    }
    if (!writeConfig(config))
        return false;
    setSuccessinfo(shown(updatedText));
    Q_EMIT Signal_OneParameter(1);
    return true;
}

void ConfigWindow::save_config()
{
    // A failed write keeps the window open, so that its warning is seen.
    if (update_config())
        doFadeOut();
}

void ConfigWindow::open_file()
{
    const FolderDialog &dialog = folderDialog();
    const QString title = shown(dialogTitle);
    const QString folder
        = dialog ? dialog(this, title) : QFileDialog::getExistingDirectory(this, title);
    if (folder.isEmpty())
        return;

    std::optional<PickedAccounts> found;
    try {
        found = accountsIn(folder);
    } catch (const Error &) {
        // A folder that cannot be listed is no data folder either; the same
        // warning says so below.
    }
    if (!found) {
        setWarninginfo(shown(wrongFolderText));
        return;
    }
    setSuccessinfo(shown(pathReadText));

    std::map<std::string, Document> stored;
    std::map<QString, Document> storedByFolder;
    try {
        stored = ConfigFile::existing_user_config(m_configPath);
        if (!stored.empty()) {
            // An account kept in two trees has a record for each: the one of
            // the same folder is its own.
            const Document previous = ConfigFile::read(m_configPath);
            const Document &records = ConfigFile::accounts(previous, m_configPath);
            for (std::size_t i = 0; i < records.size(); ++i) {
                const QString place = folderAt(previous, i);
                if (!place.isEmpty())
                    storedByFolder[folderKey(place)] = records[i];
            }
        }
    } catch (const Error &) {
        // Never replace a file we could not read: the user may want to mend it.
        setWarninginfo(shown(readFailedText));
        return;
    }

    Document document = ConfigFile::emptyDocument();
    for (int i = 0; i < found->names.size(); ++i) {
        const std::string id = found->names[i].toStdString();
        document[Key::dataDir].push_back(found->paths[i].toStdString());
        const auto sameFolder = storedByFolder.find(folderKey(found->paths[i]));
        const auto sameId = stored.find(id);
        if (sameFolder != storedByFolder.end() && ConfigFile::wechatId(sameFolder->second) == id)
            document[Key::users].push_back(sameFolder->second);
        else if (sameId != stored.end())
            document[Key::users].push_back(sameId->second);
        else
            document[Key::users].push_back(ConfigFile::pickedRecord(id));
    }
    if (!writeConfig(document))
        return;
    load_config();
}

bool ConfigWindow::readConfig()
{
    try {
        Document document = ConfigFile::read(m_configPath);
        if (ConfigFile::accounts(document, m_configPath).empty()) {
            forgetAccounts();
            setWarninginfo(shown(noAccountText));
            return false;
        }
        config = std::move(document);
        return true;
    } catch (const Error &) {
        forgetAccounts();
        setWarninginfo(shown(readFailedText));
        return false;
    }
}

void ConfigWindow::showRecord(const Document &record)
{
    // Read whole before anything is shown, so that a record lacking a
    // setting leaves the screen as it was.
    const ShownSettings settings = ShownSettings::of(record);
    m_shownDays = settings.days;
    m_days->setText(m_shownDays);
    box(Key::isClean)->setChecked(settings.enabled);
    box(Key::cleanPic)->setChecked(settings.pictures);
    box(Key::cleanFile)->setChecked(settings.files);
    box(Key::cleanVideo)->setChecked(settings.videos);
    box(Key::cleanPicCache)->setChecked(settings.pictureCache);
    setEditable(true);
}

void ConfigWindow::forgetAccounts()
{
    config = Document();
    const QSignalBlocker blocker(m_user);
    m_user->clear();
    // Nothing can be edited, nor seems set, until a document is on screen again.
    m_days->clear();
    m_shownDays.clear();
    for (const auto &flag : m_flags)
        flag.second->setChecked(false);
    setEditable(false);
}

QCheckBox *ConfigWindow::box(const char *key) const
{
    for (const auto &flag : m_flags) {
        if (std::strcmp(flag.first, key) == 0)
            return flag.second;
    }
    throw Error(std::string("no check box for ") + key);
}

void ConfigWindow::setEditable(bool editable)
{
    m_user->setEnabled(editable);
    m_days->setEnabled(editable);
    for (const auto &flag : m_flags)
        flag.second->setEnabled(editable);
}

bool ConfigWindow::writeConfig(const Document &document)
{
    try {
        ConfigFile::write(m_configPath, document);
        return true;
    } catch (const Error &) {
        setWarninginfo(shown(writeFailedText));
        return false;
    }
}
