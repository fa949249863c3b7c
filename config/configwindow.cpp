// The settings window: its form, the document it read last, and how an
// account's record goes to the screen and back.

#include "configwindow.h"

#include <algorithm>
#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QValidator>

#include "accessibility.h"
#include "accountsettings.h"
#include "error.h"
#include "estimator.h"
#include "programfiles.h"
#include "schedule.h"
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
const char *const writeFailedText = QT_TRANSLATE_NOOP("ConfigWindow", "配置文件写入失败：%1");
const char *const noAccountText
    = QT_TRANSLATE_NOOP("ConfigWindow", "没有找到微信账号：%1 中没有账号，请选择微信数据文件夹");
const char *const dialogTitle = QT_TRANSLATE_NOOP("ConfigWindow", "选择微信数据目录");
const char *const badAgeText
    = QT_TRANSLATE_NOOP("ConfigWindow", "保留天数须是1到36500之间的整数，请修改后再保存");
const char *const discardText
    = QT_TRANSLATE_NOOP("ConfigWindow", "修改还没有保存。放弃这些修改并关闭吗？");
const char *const discardButtonText = QT_TRANSLATE_NOOP("ConfigWindow", "放弃修改");
const char *const keepEditingText = QT_TRANSLATE_NOOP("ConfigWindow", "继续编辑");

// The age limits a user may type; a longer one would outlast any file.
constexpr qint64 fewestDays = 1;
constexpr qint64 mostDays = 36500;

bool acceptableDays(const QString &text)
{
    const std::optional<qint64> days = WholeNumber::fromText(text);
    return days && *days >= fewestDays && *days <= mostDays;
}

// Marks the age field's text as acceptable or not.  Nothing typed is
// refused as it is typed: a "3o" cut to "3" would save an age ten times
// shorter than meant.  The save refuses what is not acceptable instead.
class DaysValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        return acceptableDays(input) ? Acceptable : Intermediate;
    }
};

namespace Key = ConfigFile::Key;

ConfigWindow::FolderDialog &folderDialog()
{
    static ConfigWindow::FolderDialog dialog;
    return dialog;
}

ConfigWindow::DiscardQuestion &discardQuestion()
{
    static ConfigWindow::DiscardQuestion question;
    return question;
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
    , m_workingDir(workingDir)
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
    // Optional: Esc cancels with a form that lacks it too.
    m_cancel = findChild<QAbstractButton *>(QStringLiteral("btn_cancel"));
    m_days->setValidator(new DaysValidator(m_days));
    for (QAbstractButton *button : {m_close, m_pick, m_cancel}) {
        // Enter on a focused button presses it, as Space does: outside a
        // dialog Qt's buttons take Enter only when told to.
        if (auto *push = qobject_cast<QPushButton *>(button))
            push->setAutoDefault(true);
    }
    if (auto *label = findChild<QLabel *>(QStringLiteral("lab_logo")))
        Accessibility::makeImage(label);
    Accessibility::makeChooser(m_user);

    _frame();
    _connect();
    _connectEstimate();
    _connectSchedule();
    doFadeIn();
    create_config();
    show();
}

ConfigWindow::~ConfigWindow() = default;

void ConfigWindow::setFolderDialog(FolderDialog dialog)
{
    folderDialog() = std::move(dialog);
}

QString ConfigWindow::folderDialogStart()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void ConfigWindow::setDiscardQuestion(DiscardQuestion question)
{
    discardQuestion() = std::move(question);
}

void ConfigWindow::_connect()
{
    connect(m_user, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ConfigWindow::refresh_ui);
    connect(m_close, &QAbstractButton::clicked, this, &ConfigWindow::save_config);
    connect(m_pick, &QAbstractButton::clicked, this, &ConfigWindow::open_file);
    if (m_cancel)
        connect(m_cancel, &QAbstractButton::clicked, this, &ConfigWindow::cancel);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &ConfigWindow::cancel);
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
    // A new document: edits of the one before no longer apply.
    m_shownAt.reset();
    m_edits.clear();
    m_user->clear();
    for (int i = 0; i < texts.size(); ++i)
        m_user->addItem(texts[i], i);
    if (config.is_null()) {
        forgetAccounts(); // a re-read failed meanwhile, and has said so
        return;
    }

    try {
        showAt(0);
    } catch (const Error &error) {
        forgetAccounts();
        setWarninginfo(configProblemText(m_configPath, error));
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
    keepEdits();
    // Read again so that changes made elsewhere show, unless that would drop
    // edits kept for a save: their records are those of the copy on hand.
    if (m_edits.empty() && !readConfig())
        return;
    try {
        if (const auto position = shownPosition())
            showAt(*position);
    } catch (const Error &error) {
        forgetAccounts();
        setWarninginfo(configProblemText(m_configPath, error));
    }
}

void ConfigWindow::keepEdits()
{
    if (!m_shownAt || config.is_null() || *m_shownAt >= config[Key::users].size())
        return;
    const Document &record = config[Key::users][*m_shownAt];
    Edits edits;
    if (m_days->text() != m_shownDays) {
        edits.daysEdited = true;
        edits.days = m_days->text();
    }
    for (const auto &[key, box] : m_flags) {
        const auto stored = record.find(key);
        if (stored == record.end() || isSet(*stored) != box->isChecked())
            edits.flags.emplace_back(key, box->isChecked());
    }
    if (edits.daysEdited || !edits.flags.empty())
        m_edits[*m_shownAt] = std::move(edits);
    else
        m_edits.erase(*m_shownAt);
}

void ConfigWindow::showAt(std::size_t position)
{
    showRecord(config[Key::users][position]);
    m_shownAt = position;
    const auto kept = m_edits.find(position);
    if (kept == m_edits.end())
        return;
    if (kept->second.daysEdited)
        m_days->setText(kept->second.days);
    for (const auto &[key, checked] : kept->second.flags)
        box(key)->setChecked(checked);
}

bool ConfigWindow::hasEdits()
{
    keepEdits();
    return !m_edits.empty() || scheduleEdited();
}

bool ConfigWindow::refuseTypedAge()
{
    for (const auto &[position, edits] : m_edits) {
        if (!edits.daysEdited || acceptableDays(edits.days))
            continue;
        if (position != m_shownAt) {
            const int index = m_user->findData(int(position));
            if (index >= 0)
                m_user->setCurrentIndex(index);
        }
        m_days->setFocus(Qt::OtherFocusReason);
        m_days->selectAll();
        setWarninginfo(shown(badAgeText));
        return true;
    }
    return false;
}

bool ConfigWindow::update_config()
{
    // The schedule is the scheduler's, not the file's: it is set without
    // settings too, and a refusal leaves the file unwritten as well.
    if (config.is_null())
        return applySchedule();

    // An age left as shown keeps its stored value, whatever its type or
    // form: only a typed one must be a whole number of days in range, or
    // opening and closing the window would refuse a stored 30.0 or "thirty".
    // A stored 0 is shown and kept likewise; typing one is refused.
    keepEdits();
    if (refuseTypedAge() || !applySchedule())
        return false;
    Document saved = config;
    for (const auto &[position, edits] : m_edits) {
        Document &record = saved[Key::users][position];
        if (edits.daysEdited)
            record[Key::cleanDays] = edits.days.toStdString();
        for (const auto &[key, checked] : edits.flags)
            record[key] = checked;
    }
    // The account on show takes its boxes' states, edited or not.
    if (m_shownAt) {
        Document &record = saved[Key::users][*m_shownAt];
        for (const auto &[key, box] : m_flags)
            record[key] = box->isChecked();
    }
    if (!writeConfig(saved))
        return false;
    config = std::move(saved);
    m_edits.clear();
    m_shownDays = m_days->text();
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

void ConfigWindow::cancel()
{
    if (hasEdits()) {
        const QString text = shown(discardText);
        const DiscardQuestion &question = discardQuestion();
        bool discard = false;
        if (question) {
            discard = question(this, text);
        } else {
            QMessageBox box(QMessageBox::Question, windowTitle(), text, QMessageBox::NoButton,
                            this);
            QPushButton *drop
                = box.addButton(shown(discardButtonText), QMessageBox::DestructiveRole);
            QPushButton *keep = box.addButton(shown(keepEditingText), QMessageBox::RejectRole);
            box.setDefaultButton(keep);
            box.setEscapeButton(keep);
            box.exec();
            discard = box.clickedButton() == drop;
        }
        if (!discard)
            return;
    }
    doFadeOut();
}

void ConfigWindow::open_file()
{
    const FolderDialog &dialog = folderDialog();
    const QString title = shown(dialogTitle);
    const QString folder = dialog
        ? dialog(this, title)
        : QFileDialog::getExistingDirectory(this, title, folderDialogStart());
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
    } catch (const Error &error) {
        // Never replace a file we could not read: the user may want to mend it.
        setWarninginfo(configProblemText(m_configPath, error));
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
            setWarninginfo(shown(noAccountText).arg(QDir::toNativeSeparators(m_configPath)));
            return false;
        }
        config = std::move(document);
        return true;
    } catch (const Error &error) {
        forgetAccounts();
        setWarninginfo(configProblemText(m_configPath, error));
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
    m_shownAt.reset();
    m_edits.clear();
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
        setWarninginfo(shown(writeFailedText).arg(QDir::toNativeSeparators(m_configPath)));
        return false;
    }
}
