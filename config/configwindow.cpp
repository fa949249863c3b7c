#include "configwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalBlocker>

#include "error.h"
#include "estimator.h"
#include "folderlisting.h"
#include "selectversion.h"
#include "storedpath.h"
#include "wholenumber.h"

namespace {

const QString loadedText = QStringLiteral("加载配置文件成功");
const QString updatedText = QStringLiteral("更新配置文件成功");
const QString noDefaultText = QStringLiteral("默认位置没有微信，请自定义位置");
const QString wrongFolderText = QStringLiteral("请选择正确的文件夹！一般是WeChat Files文件夹。");
const QString pathReadText = QStringLiteral("读取路径成功！");
const QString readFailedText = QStringLiteral("配置文件读取失败，请检查config.json");
const QString writeFailedText = QStringLiteral("配置文件写入失败");
const QString noAccountText = QStringLiteral("没有找到微信账号");
const QString dialogTitle = QStringLiteral("选择微信数据目录");

// What the window shows of an account; a record on screen must hold them all.
const char *const settingKeys[]
    = {"clean_days", "is_clean", "clean_pic", "clean_file", "clean_video", "clean_pic_cache"};

ConfigWindow::FolderDialog &folderDialog()
{
    static ConfigWindow::FolderDialog dialog;
    return dialog;
}

bool isMarker(const QString &name)
{
    return name == QLatin1String("All Users") || name == QLatin1String("Applet");
}

} // namespace

ConfigWindow::ConfigWindow(const QString &workingDir)
    : m_configPath(ConfigFile::pathIn(workingDir))
{
    loadForm(workingDir + QStringLiteral("/ui/config.ui"),
             {QStringLiteral("combo_user"), QStringLiteral("line_gobackdays"),
              QStringLiteral("check_is_clean"), QStringLiteral("check_picdown"),
              QStringLiteral("check_files"), QStringLiteral("check_video"),
              QStringLiteral("check_picscache"), QStringLiteral("btn_close"),
              QStringLiteral("btn_file")});
    m_user = formWidget<QComboBox>(QStringLiteral("combo_user"));
    m_days = formWidget<QLineEdit>(QStringLiteral("line_gobackdays"));
    m_isClean = formWidget<QCheckBox>(QStringLiteral("check_is_clean"));
    m_pictures = formWidget<QCheckBox>(QStringLiteral("check_picdown"));
    m_files = formWidget<QCheckBox>(QStringLiteral("check_files"));
    m_videos = formWidget<QCheckBox>(QStringLiteral("check_video"));
    m_pictureCache = formWidget<QCheckBox>(QStringLiteral("check_picscache"));
    if (!m_user || !m_days || !m_isClean || !m_pictures || !m_files || !m_videos || !m_pictureCache
        || !formWidget<QAbstractButton>(QStringLiteral("btn_close"))
        || !formWidget<QAbstractButton>(QStringLiteral("btn_file")))
        throw Error(QStringLiteral("form %1/ui/config.ui: a widget is not of the kind its name "
                                   "says")
                        .arg(workingDir));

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
    connect(formWidget<QAbstractButton>(QStringLiteral("btn_close")), &QAbstractButton::clicked,
            this, &ConfigWindow::save_config);
    connect(formWidget<QAbstractButton>(QStringLiteral("btn_file")), &QAbstractButton::clicked,
            this, &ConfigWindow::open_file);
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
        setSuccessinfo(loadedText);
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
        setWarninginfo(noDefaultText);
        return;
    }

    Document document = {{"data_dir", Document::array()}, {"users", Document::array()}};
    for (const QString &path : qAsConst(version_scan))
        document["data_dir"].push_back(path.toStdString());
    for (const QString &name : qAsConst(users_scan))
        document["users"].push_back(ConfigFile::discoveredRecord(name.toStdString()));
    if (!writeConfig(document))
        return;
    load_config();
    if (!config.is_null())
        setSuccessinfo(loadedText);
}

void ConfigWindow::load_config()
{
    if (!readConfig())
        return;

    // Refilling the chooser re-reads the file through refresh_ui, which
    // replaces `config`: take the names first.
    QStringList ids;
    for (const Document &record : config["users"])
        ids << QString::fromStdString(record["wechat_id"].get<std::string>());
    m_user->clear();
    for (const QString &id : qAsConst(ids))
        m_user->addItem(id);
    if (config.is_null()) {
        forgetAccounts(); // a re-read failed meanwhile, and has said so
        return;
    }

    try {
        showRecord(config["users"].front());
    } catch (const Error &) {
        forgetAccounts();
        setWarninginfo(readFailedText);
        return;
    }
    setSuccessinfo(loadedText);
}

void ConfigWindow::refresh_ui()
{
    if (!readConfig())
        return;
    const std::string current = m_user->currentText().toStdString();
    try {
        for (const Document &record : config["users"]) {
            if (record["wechat_id"] == current)
                showRecord(record);
        }
    } catch (const Error &) {
        forgetAccounts();
        setWarninginfo(readFailedText);
    }
}

bool ConfigWindow::update_config()
{
    if (config.is_null())
        return true;

    const std::string current = m_user->currentText().toStdString();
    // An age left as shown keeps its stored value, whatever its type: only
    // typed text goes through the rule, or opening and closing the window
    // would turn a stored 30.0 or "thirty" into "0", an age limit of 0 days.
    const QString typed = m_days->text();
    const bool edited = typed != m_shownDays;
    const std::optional<qint64> days = WholeNumber::fromText(typed);
    const std::string storedDays = days && *days >= 0 ? typed.toStdString() : std::string("0");
    for (Document &record : config["users"]) {
        if (record["wechat_id"] != current)
            continue;
        if (edited)
            record["clean_days"] = storedDays;
        record["is_clean"] = m_isClean->isChecked();
        record["clean_pic"] = m_pictures->isChecked();
        record["clean_file"] = m_files->isChecked();
        record["clean_video"] = m_videos->isChecked();
        record["clean_pic_cache"] = m_pictureCache->isChecked();
    }
    if (!writeConfig(config))
        return false;
    setSuccessinfo(updatedText);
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
    const QString folder
        = dialog ? dialog(this, dialogTitle) : QFileDialog::getExistingDirectory(this, dialogTitle);
    if (folder.isEmpty())
        return;

    QStringList names;
    try {
        if (check_dir(folder) != 0) {
            setWarninginfo(wrongFolderText);
            return;
        }
        listFolder(nativePath(StoredPath::toNative(folder)), ListingDetail::Kind,
                   [&names](const FolderEntry &entry) {
                       const QString name = displayPath(entry.name);
                       if (!isMarker(name))
                           names << name;
                   });
    } catch (const Error &) {
        setWarninginfo(wrongFolderText);
        return;
    }
    setSuccessinfo(pathReadText);

    std::map<std::string, Document> stored;
    try {
        stored = ConfigFile::existing_user_config(m_configPath);
    } catch (const Error &) {
        // Never replace a file we could not read: the user may want to mend it.
        setWarninginfo(readFailedText);
        return;
    }

    const bool endsInSeparator
        = folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'));
    const QString prefix = endsInSeparator ? folder : folder + QLatin1Char('\\');
    Document document = {{"data_dir", Document::array()}, {"users", Document::array()}};
    for (const QString &name : qAsConst(names)) {
        const std::string id = name.toStdString();
        document["data_dir"].push_back((prefix + name).toStdString());
        const auto known = stored.find(id);
        document["users"].push_back(known != stored.end() ? known->second
                                                          : ConfigFile::pickedRecord(id));
    }
    if (!writeConfig(document))
        return;
    load_config();
}

bool ConfigWindow::readConfig()
{
    try {
        Document document = ConfigFile::read(m_configPath);
        const auto users = document.is_object() ? document.find("users") : document.end();
        if (users == document.end() || !users->is_array())
            throw Error(QStringLiteral("%1 has no list of users").arg(m_configPath));
        for (const Document &record : *users) {
            const auto id = record.is_object() ? record.find("wechat_id") : record.end();
            if (id == record.end() || !id->is_string())
                throw Error(QStringLiteral("%1: a user without wechat_id").arg(m_configPath));
        }
        if (users->empty()) {
            forgetAccounts();
            setWarninginfo(noAccountText);
            return false;
        }
        config = std::move(document);
        return true;
    } catch (const Error &) {
        forgetAccounts();
        setWarninginfo(readFailedText);
        return false;
    }
}

void ConfigWindow::showRecord(const Document &record)
{
    for (const char *key : settingKeys) {
        if (!record.contains(key))
            throw Error(std::string("config.json: a shown user lacks ") + key);
    }
    const Document &days = record["clean_days"];
    m_shownDays = QString::fromStdString(days.is_string() ? days.get<std::string>()
                                                          : ConfigFile::writtenForm(days));
    m_days->setText(m_shownDays);
    m_isClean->setChecked(isSet(record["is_clean"]));
    m_pictures->setChecked(isSet(record["clean_pic"]));
    m_files->setChecked(isSet(record["clean_file"]));
    m_videos->setChecked(isSet(record["clean_video"]));
    m_pictureCache->setChecked(isSet(record["clean_pic_cache"]));
    for (QWidget *widget : std::initializer_list<QWidget *> {m_user, m_days, m_isClean, m_pictures,
                                                             m_files, m_videos, m_pictureCache})
        widget->setEnabled(true);
}

void ConfigWindow::forgetAccounts()
{
    config = Document();
    const QSignalBlocker blocker(m_user);
    m_user->clear();
    // Nothing can be edited, nor seems set, until a document is on screen again.
    m_days->clear();
    m_shownDays.clear();
    for (QCheckBox *box : {m_isClean, m_pictures, m_files, m_videos, m_pictureCache})
        box->setChecked(false);
    for (QWidget *widget : std::initializer_list<QWidget *> {m_user, m_days, m_isClean, m_pictures,
                                                             m_files, m_videos, m_pictureCache})
        widget->setEnabled(false);
}

bool ConfigWindow::writeConfig(const Document &document)
{
    try {
        ConfigFile::write(m_configPath, document);
        return true;
    } catch (const Error &) {
        setWarninginfo(writeFailedText);
        return false;
    }
}
